// Process start and process end.

#include "core/App.h"
#include "core/ProcessLifecycle.h"
#include "platform/Backend.h"
#include "platform/x11/X11InstanceLock.h"
#include "settings/forPrefs.h"
#include "windows/MenuBar1.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[0], &c, 1);
}

// SIGTERM, SIGINT and SIGHUP quit like any other quit: through App's Close,
// so that the settings are written.
void installQuitSignals(App& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier] {
        char buf[16];
        [[maybe_unused]] auto n = ::read(g_signalPipe[1], buf, sizeof buf);
        notifier->setEnabled(false);
        // What the desktop sent before the signal (a hotkey press just
        // before a logout, say) is handled first: one pass, so that no flood
        // holds the quit.
        QCoreApplication::processEvents();
        app.Quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// Qt ends the process with exit() when its X connection breaks (the
// server has gone), without returning to the event loop: the settings are
// written on the way out all the same, unless Close has written them.
void writeSettingsOnExit() {
    App* app = App::instance();
    if (app && !app->HasClosed())
        forPrefs::PrefsWrite();
}

// The name the application runs under: the executable's own file name as
// started (Vanu and VanuDock are one binary under two names).
std::string applicationName(const char* argv0) {
    std::string s = argv0 ? argv0 : "Vanu";
    auto slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    const std::string name = applicationName(argc > 0 ? argv[0] : nullptr);
    const char* kindEnv = std::getenv("VANU_DESKTOP");
    const std::string kind = kindEnv && *kindEnv ? kindEnv : "x11";

    // Held until the process ends.
    platform::x11::InstanceLock instanceLock;
    if (kind == "x11") {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            std::fprintf(
                stderr, "%s: no X11 display (DISPLAY is not set%s); %s needs an X11 desktop.\n",
                name.c_str(), wayland && *wayland ? " in this Wayland session" : "", name.c_str());
            return 1;
        }
        // A display that does not answer: say so before Qt tries it. The
        // check's connection stays open past the lock's (to the end of this
        // block): the first client of a new X server that let go of it in
        // between could meet the server resetting and be refused.
        std::string why;
        std::shared_ptr<void> checked;
        if (!platform::canRun(kind, &why, &checked)) {
            std::fprintf(stderr, "%s: %s; %s needs an X11 desktop.\n", name.c_str(), why.c_str(),
                         name.c_str());
            return 1;
        }
        // One copy per user and display, either variant: a second start
        // leaves the running copy and its settings alone. The lock is taken
        // before the settings are read.
        switch (instanceLock.Acquire(display, &why)) {
        case platform::x11::InstanceLock::Result::Acquired:
            break;
        case platform::x11::InstanceLock::Result::HeldElsewhere:
            std::fprintf(stderr, "%s: Vanu is already running on display %s.\n", name.c_str(),
                         display);
            return 0;
        case platform::x11::InstanceLock::Result::Unavailable:
            std::fprintf(stderr, "%s: cannot tell whether Vanu already runs (%s); starting.\n",
                         name.c_str(), why.c_str());
            break;
        }
    }

    platform::keepToTheSessionBusOfTheEnvironment();
    QApplication qapp(argc, argv);
    platform::sessionBusSettled();
    QApplication::setQuitOnLastWindowClosed(false);
    // What other clients ask of the lock's selection is answered as it comes.
    if (instanceLock.Descriptor() >= 0) {
        auto* lockEvents =
            new QSocketNotifier(instanceLock.Descriptor(), QSocketNotifier::Read, &qapp);
        QObject::connect(lockEvents, &QSocketNotifier::activated, &qapp,
                         [&instanceLock, lockEvents] {
                             if (!instanceLock.HandleEvents())
                                 lockEvents->setEnabled(false);
                         });
        instanceLock.HandleEvents();
    }
    QCoreApplication::setApplicationName(QString::fromStdString(name));
    QCoreApplication::setApplicationVersion(VANU_VERSION_SHORT);

    ResetModuleProperties();

    std::string error;
    auto desktop = platform::makeDesktop(kind, name, &error);
    if (!desktop) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    platform::setDesktop(desktop.get());

    int rc = 0;
    {
        App app;
        // The application's menu bar.
        app.MenuBar = MenuBar1::instance();
        installQuitSignals(app);
        std::atexit(writeSettingsOnExit);
        // The program's activation: from the back end, which sees the active
        // window change; else from Qt's application state.
        AppEvents events;
        desktop->setEvents(&events);
        if (!desktop->reportsActivation())
            QObject::connect(&qapp, &QGuiApplication::applicationStateChanged, &app,
                             [&app](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive)
                                     app.Event_Activate();
                             });
        QObject::connect(&qapp, &QCoreApplication::aboutToQuit, &app, [&app] { app.CloseOnce(); });

        // Without a system tray the status-bar variant has no menu to show:
        // say so once, after Open chose the variant. The hotkey still works,
        // and the icon shows as soon as a tray starts.
        QTimer::singleShot(0, &app, [&name] {
            if (forPrefs::gMenuPosition == 0 && !QSystemTrayIcon::isSystemTrayAvailable())
                std::fprintf(stderr,
                             "%s: no system tray on this desktop, so no menu for now; the hotkey "
                             "pauses and resumes, and the icon appears when a tray starts.\n",
                             name.c_str());
        });
        rc = app.Run();

        ReleaseModuleProperties();
        desktop->setEvents(nullptr);
    }
    platform::setDesktop(nullptr);
    return rc;
}
