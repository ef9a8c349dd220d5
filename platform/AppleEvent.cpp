/*
 * Holds an Apple event's three codes and sends them through the installed desktop.
 */
#include "platform/AppleEvent.h"

#include "platform/Desktop.h"

bool AppleEvent::Send() {
    return platform::desktop()->sendAppleEvent(eventClass_, eventID_, target_);
}

std::unique_ptr<AppleEvent> NewAppleEvent(const std::string& eventClass, const std::string& eventID,
                                          const std::string& targetCreator) {
    // The caller owns the new event.
    return std::make_unique<AppleEvent>(eventClass, eventID, targetCreator);
}
