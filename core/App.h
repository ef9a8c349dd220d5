#pragma once
// The single application object: start-up, activation and quit.

#include "platform/CarbonApplicationEventsMBS.h"

#include <QObject>

#include <cstdint>

class QMenuBar;

class App : public QObject {
    Q_OBJECT
  public:
    App();
    ~App() override;

    // The application object of the process (null before it is made).
    static App* instance();

    // The program's own process ID, recorded at Open.
    std::int32_t myPID = 0;
    // The application's menu bar, set at process start.
    QMenuBar* MenuBar = nullptr;

    // Raised once when the application has started.
    virtual void Event_Open();
    // Raised each time the program becomes the active application.
    virtual void Event_Activate();
    // Raised once when the application quits, whatever asked for it.
    virtual void Event_Close();
    virtual void Constructor() {}

    // Raises Open, then runs the event loop until the application quits;
    // returns the exit status. A quit that came while Open ran (from a modal
    // message's own event loop) ends the run at once.
    int Run();

    // Quits the application: Close runs once, then the event loop ends with
    // exit status 0. Any later quit request does nothing more.
    void Quit();
    // Runs Close unless it has run already (a quit the system delivers
    // while the event loop ends on its own).
    void CloseOnce();
    bool HasClosed() const { return closed_; }

  private:
    bool closed_ = false;
};

// The desktop's events as the program takes them: to the application-event
// listeners, and the program's own activation to the application object's
// Activate.
class AppEvents : public platform::ListenerEvents {
  public:
    void applicationActivated() override;
};
