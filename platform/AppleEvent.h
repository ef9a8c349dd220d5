#pragma once
// An Apple event: an event class, an event ID and a target application
// given by its creator code, each as four-character text.

#include <memory>
#include <string>

class AppleEvent {
  public:
    AppleEvent(std::string eventClass, std::string eventID, std::string targetCreator)
        : eventClass_(std::move(eventClass)), eventID_(std::move(eventID)),
          target_(std::move(targetCreator)) {}

    // Sends the event to its target; True when it was delivered.
    bool Send();

    const std::string& EventClass() const { return eventClass_; }
    const std::string& EventID() const { return eventID_; }
    const std::string& Target() const { return target_; }

  private:
    std::string eventClass_, eventID_, target_;
};

std::unique_ptr<AppleEvent> NewAppleEvent(const std::string& eventClass, const std::string& eventID,
                                          const std::string& targetCreator);
