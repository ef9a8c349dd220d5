#pragma once
// The Dock-tile menu on a Linux dock (Plank, Ubuntu Dock / Dash to Dock), through
// the launcher API that these docks read on the D-Bus session bus:
//
// - the program's Dock-tile menu (a MenuMBS) is exported as a
//   com.canonical.dbusmenu object; every time the dock reads its layout the
//   program is asked for the menu again (platform::events::dockTileMenuRequested),
//   and a click comes back as the item's command (platform::events::processCommand);
// - after the program's items comes what the Mac Dock adds to every item's
//   menu and Linux docks do not give a program without windows: a separator
//   and a quit item ("終了"), which quits the program the ordinary way (the
//   settings are written, exit status 0);
// - a com.canonical.Unity.LauncherEntry Update signal for
//   application://VanuDock.desktop tells the dock where that menu is; it is sent
//   at start, again whenever a dock takes the name com.canonical.Unity, and
//   again at switches of application (at most once a second), so that a
//   launcher pinned while the program runs gets the menu too;
// - a change of the menu the dock was given (a pause or resume renames an item)
//   reaches the dock at once, without waiting for it to ask.
//
// The dock matches the signal only to a launcher whose VanuDock.desktop is
// installed and pinned, and only a signal that comes after the pinning. The
// launcher API carries no picture, so the paused badge has no place there.

#include "platform/CarbonApplicationEventsMBS.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <string>
#include <vector>

class QDBusServiceWatcher;

namespace platform::launcher {

inline constexpr const char* kApplicationURI = "application://VanuDock.desktop";
inline constexpr const char* kEntryPath = "/org/vanu/VanuDock";
inline constexpr const char* kMenuPath = "/org/vanu/VanuDock/menu";
inline constexpr const char* kDockService = "com.canonical.Unity";
// The quit item that follows the program's items, after a separator.
inline constexpr const char* kQuitLabel = "終了";

// The com.canonical.dbusmenu object: item 0 is the root, items 1..n are the
// Dock-tile menu's items by their numbers, n + 1 a separator and n + 2 the
// quit item.
class DBusMenuExporter : public QDBusVirtualObject {
    Q_OBJECT
  public:
    explicit DBusMenuExporter(QDBusConnection connection, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    struct Item {
        QString label;
        bool separator = false;
        bool operator==(const Item&) const = default;
    };

    // The items of the menu the dock was given last and the quit item after
    // them (empty when there is no menu).
    std::vector<Item> currentItems() const;
    QVariantMap properties(const Item& item, const QStringList& names) const;
    QDBusMessage getLayout(const QDBusMessage& message);
    QDBusMessage getGroupProperties(const QDBusMessage& message) const;
    QDBusMessage getProperty(const QDBusMessage& message) const;
    QDBusMessage event(const QDBusMessage& message);
    QDBusMessage eventGroup(const QDBusMessage& message);
    QDBusMessage menuProperties(const QDBusMessage& message) const;
    // Carries out a click on item `id`, after the reply has gone.
    bool click(int id);
    // After a change of the menu: tells the dock what changed.
    void menuChanged(long handle);
    void publishChanges();

    QDBusConnection connection_;
    long handle_ = 0;            // the menu the dock was given last
    std::vector<Item> exported_; // what the dock holds of it
    unsigned revision_ = 1;
    bool changePending_ = false;
};

// The LauncherEntry side: the Update signal, sent again to every new dock
// and at switches of application.
class LauncherEntry : public QObject {
    Q_OBJECT
  public:
    explicit LauncherEntry(QDBusConnection connection, QObject* parent = nullptr);
    void sendUpdate();
    // A switch of application: the Update again, at once when none went in
    // the last second, else once at the end of that second.
    void applicationSwitched();

    // Least time between two Updates sent at switches.
    static constexpr int kSwitchUpdateIntervalMs = 1000;

  private:
    // Hears of the desktop's switches as every application-event listener
    // does, in both states of the program.
    class SwitchListener : public CarbonApplicationEventsMBS {
      public:
        explicit SwitchListener(LauncherEntry* entry) : entry_(entry) {}
        void ApplicationSwitched(const std::shared_ptr<MemoryBlock>&) override {
            entry_->applicationSwitched();
        }

      private:
        LauncherEntry* entry_;
    };

    QDBusConnection connection_;
    QDBusServiceWatcher* watcher_ = nullptr;
    SwitchListener switches_{this};
    QTimer switchInterval_;
    bool switchPending_ = false;
};

// Offers the Dock-tile menu of the Dock variant on the session bus, for the
// length of the run (the objects live as children of `owner`). Where there is
// no session bus, or no dock on it, says so in one line on stderr; a dock that
// comes later still gets the menu.
void offerDockMenu(const std::string& applicationName, QObject* owner);

} // namespace platform::launcher
