#pragma once
// The Dock-tile menu on a Linux dock (Plank, Ubuntu Dock / Dash to Dock), through
// the launcher API that these docks read on the D-Bus session bus:
//
// - the program's Dock-tile menu (a MenuMBS) is exported as a
//   com.canonical.dbusmenu object; every time the dock reads its layout the
//   program is asked for the menu again (platform::events::dockTileMenuRequested),
//   and a click comes back as the item's command (platform::events::processCommand);
// - a com.canonical.Unity.LauncherEntry Update signal for
//   application://VanuDock.desktop tells the dock where that menu is; it is sent
//   at start and again whenever a dock takes the name com.canonical.Unity;
// - a change of the menu the dock was given (a pause or resume renames an item)
//   reaches the dock at once, without waiting for it to ask.
//
// The dock matches the signal only to a launcher whose VanuDock.desktop is
// installed and pinned. The launcher API carries no picture, so the paused
// badge has no place there.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QDBusServiceWatcher;

namespace platform::launcher {

inline constexpr const char* kApplicationURI = "application://VanuDock.desktop";
inline constexpr const char* kEntryPath = "/org/vanu/VanuDock";
inline constexpr const char* kMenuPath = "/org/vanu/VanuDock/menu";
inline constexpr const char* kDockService = "com.canonical.Unity";

// The com.canonical.dbusmenu object: item 0 is the root, items 1..n are the
// Dock-tile menu's items by their numbers.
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

    // The items of the menu the dock was given last (empty when none).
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

// The LauncherEntry side: the Update signal, sent again to every new dock.
class LauncherEntry : public QObject {
    Q_OBJECT
  public:
    explicit LauncherEntry(QDBusConnection connection, QObject* parent = nullptr);
    void sendUpdate();

  private:
    QDBusConnection connection_;
    QDBusServiceWatcher* watcher_ = nullptr;
};

// Offers the Dock-tile menu of the Dock variant on the session bus, for the
// length of the run (the objects live as children of `owner`). Where there is
// no session bus, or no dock on it, says so in one line on stderr; a dock that
// comes later still gets the menu.
void offerDockMenu(const std::string& applicationName, QObject* owner);

} // namespace platform::launcher
