/*
 * Serves the program's Dock-tile menu to a dock over the D-Bus session bus and announces where to
 * find it. DBusMenuExporter answers com.canonical.dbusmenu and Properties calls itself in
 * handleMessage. It numbers the live MenuMBS items 1..n and appends a separator and kQuitLabel.
 * Each GetLayout asks the program for the menu again and stores the list in exported_; later edits
 * reported by the MenuMBS change observer are compared against it and signalled. Clicks become
 * queued command or quit calls that run after the reply. LauncherEntry sends the Update signal
 * that points at kMenuPath, and offerDockMenu creates both objects once a session bus is found.
 */
#include "platform/launcher/LauncherDockMenu.h"

#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/Functions.h"
#include "platform/MenuMBS.h"
#include "platform/launcher/DBusMenuTypes.h"
#include "platform/launcher/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <cstdio>

namespace platform::launcher {

namespace {

constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kEntryInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// Every handler whose signature check fails replies with this; the text names the signature
// received, e.g. "unexpected arguments (ii)".
QDBusMessage invalidArgs(const QDBusMessage& message) {
    return message.createErrorReply(QDBusError::InvalidArgs,
                                    "unexpected arguments (" + message.signature() + ")");
}

// dbusmenu labels mark a mnemonic with "_"; a title's own "_" is doubled.
QString label(const QString& title) {
    QString s = title;
    return s.replace('_', "__");
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QObject* parent)
    : QDBusVirtualObject(parent), connection_(std::move(connection)) {
    // The observer captures this, so the destructor clears it; otherwise a later menu change would
    // call into a destroyed exporter.
    MenuMBS::SetChangeObserver([this](long handle) { menuChanged(handle); });
}

DBusMenuExporter::~DBusMenuExporter() {
    MenuMBS::SetChangeObserver(nullptr);
}

// The same XML is returned for any path and covers only the menu interface; Properties calls are
// still answered in handleMessage.
QString DBusMenuExporter::introspect(const QString&) const {
    return QStringLiteral(R"XML(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" name="parentId" direction="in"/>
    <arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="u" name="revision" direction="out"/>
    <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/>
    <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
    <arg type="a(isvu)" name="events" direction="in"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/>
    <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg type="a(ia{sv})" name="updatedProps"/>
    <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
    <arg type="u" name="revision"/>
    <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
    <arg type="i" name="id"/>
    <arg type="u" name="timestamp"/>
  </signal>
</interface>
)XML");
}

bool DBusMenuExporter::handleMessage(const QDBusMessage& message,
                                     const QDBusConnection& connection) {
    // Signals and replies are not claimed.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString iface = message.interface();
    const QString member = message.member();
    QDBusMessage reply;
    if (iface == kPropertiesInterface) {
        // Only Get and GetAll are served; Set and any other member are left unclaimed.
        if (member != "Get" && member != "GetAll")
            return false;
        reply = menuProperties(message);
    } else if (iface.isEmpty() || iface == kMenuInterface) {
        // A call with no interface is treated as a menu call. An unknown member or a wrong
        // AboutToShow signature returns false, so the call is not claimed.
        if (member == "GetLayout")
            reply = getLayout(message);
        else if (member == "GetGroupProperties")
            reply = getGroupProperties(message);
        else if (member == "GetProperty")
            reply = getProperty(message);
        else if (member == "Event")
            reply = event(message);
        else if (member == "EventGroup")
            reply = eventGroup(message);
        else if (member == "AboutToShow" && message.signature() == "i")
            // The menu is built when the dock reads the layout, never here.
            reply = message.createReply(QVariant(false));
        else if (member == "AboutToShowGroup" && message.signature() == "ai")
            reply = message.createReply(
                QVariantList{QVariant::fromValue(QList<int>()), QVariant::fromValue(QList<int>())});
        else
            return false;
    } else {
        return false;
    }
    // A caller that wants no reply gets none, but the handler has still run, so a click still
    // takes effect.
    if (message.isReplyRequired())
        connection.send(reply);
    return true;
}

// Rebuilt from the live MenuMBS on every call. Example with three program items: ids 1..3 are the
// items, id 4 is the separator and id 5 is the quit item. A separator's label is stored empty, so
// two lists compare equal by position, type and label only.
std::vector<DBusMenuExporter::Item> DBusMenuExporter::currentItems() const {
    std::vector<Item> items;
    const MenuMBS* menu = MenuMBS::FromHandle(handle_);
    if (!menu)
        return items;
    for (int i = 1; i <= menu->CountItems(); ++i)
        items.push_back({QString::fromStdString(menu->IsSeparator(i) ? "" : menu->ItemText(i)),
                         menu->IsSeparator(i)});
    items.push_back({QString(), true});
    items.push_back({QString::fromUtf8(kQuitLabel), false});
    return items;
}

QVariantMap DBusMenuExporter::properties(const Item& item, const QStringList& names) const {
    QVariantMap p;
    // An item carries exactly one property: "type" for a separator, "label" otherwise.
    if (item.separator)
        p.insert("type", QStringLiteral("separator"));
    else
        p.insert("label", label(item.label));
    // Empty names means all properties. Otherwise, keys that are not named are erased in place,
    // and erase returns the next iterator. Example: names {"label"} on a separator leaves an empty
    // map.
    if (!names.isEmpty())
        for (auto it = p.begin(); it != p.end();)
            it = names.contains(it.key()) ? std::next(it) : p.erase(it);
    return p;
}

QDBusMessage DBusMenuExporter::getLayout(const QDBusMessage& message) {
    if (message.signature() != "iias")
        return invalidArgs(message);
    const auto args = message.arguments();
    const int parentId = args[0].toInt();
    const int depth = args[1].toInt();
    const QStringList names = args[2].toStringList();

    // The dock reading the layout is its request for the Dock-tile menu: the
    // program builds it anew. No menu (0): the one given before stays.
    if (long handle = platform::events::dockTileMenuRequested())
        handle_ = handle;
    // The revision rises only when a list that was already exported has changed. The first
    // GetLayout therefore keeps revision_ at 1, and repeated reads of an unchanged menu keep their
    // revision.
    const auto items = currentItems();
    if (items != exported_ && !exported_.empty())
        ++revision_;
    exported_ = items;

    DBusMenuLayoutItem layout;
    // Root request: child ids are index + 1. A depth of 0 asks for the root alone; any other
    // depth, including -1, gives the whole flat list, since no item has a submenu.
    if (parentId == 0) {
        layout.properties.insert("children-display", QStringLiteral("submenu"));
        if (depth != 0)
            for (std::size_t i = 0; i < items.size(); ++i)
                layout.children.append({int(i) + 1, properties(items[i], names), {}});
    } else if (parentId >= 1 && std::size_t(parentId) <= items.size()) {
        // A non-root parent comes back alone, with no children.
        layout.id = parentId;
        layout.properties = properties(items[std::size_t(parentId) - 1], names);
    } else {
        // Example: parentId 6 with five items (three program items, separator, quit) gets "no item
        // 6".
        return message.createErrorReply(QDBusError::InvalidArgs,
                                        QStringLiteral("no item %1").arg(parentId));
    }
    return message.createReply(
        QVariantList{QVariant::fromValue(revision_), QVariant::fromValue(layout)});
}

QDBusMessage DBusMenuExporter::getGroupProperties(const QDBusMessage& message) const {
    if (message.signature() != "aias")
        return invalidArgs(message);
    const auto args = message.arguments();
    const auto ids = qdbus_cast<QList<int>>(args[0]);
    const QStringList names = args[1].toStringList();
    const auto items = currentItems();
    QList<DBusMenuItem> result;
    auto add = [&](int id) {
        if (id == 0)
            result.append({0, {{"children-display", QStringLiteral("submenu")}}});
        else if (id >= 1 && std::size_t(id) <= items.size())
            result.append({id, properties(items[std::size_t(id) - 1], names)});
    };
    // An empty id list asks for every item, root included: with five items, ids 0..5. Unknown ids
    // are skipped rather than reported.
    if (ids.isEmpty())
        for (int id = 0; id <= int(items.size()); ++id)
            add(id);
    for (int id : ids)
        add(id);
    return message.createReply(QVariant::fromValue(result));
}

QDBusMessage DBusMenuExporter::getProperty(const QDBusMessage& message) const {
    if (message.signature() != "is")
        return invalidArgs(message);
    const int id = message.arguments()[0].toInt();
    const QString name = message.arguments()[1].toString();
    const auto items = currentItems();
    QVariantMap p;
    // Id 0 and out-of-range ids leave p empty, so they get the same error as a name the item
    // lacks, e.g. "label" on a separator.
    if (id >= 1 && std::size_t(id) <= items.size())
        p = properties(items[std::size_t(id) - 1], {name});
    if (!p.contains(name))
        return message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("no property %1 of item %2").arg(name).arg(id));
    return message.createReply(QVariant::fromValue(QDBusVariant(p.value(name))));
}

QDBusMessage DBusMenuExporter::event(const QDBusMessage& message) {
    if (message.signature() != "isvu")
        return invalidArgs(message);
    const int id = message.arguments()[0].toInt();
    // Only "clicked" acts; other event ids get an empty reply. A click that click() refuses
    // becomes an error reply.
    if (message.arguments()[1].toString() == "clicked" && !click(id))
        return message.createErrorReply(QDBusError::InvalidArgs,
                                        QStringLiteral("no item %1").arg(id));
    return message.createReply();
}

QDBusMessage DBusMenuExporter::eventGroup(const QDBusMessage& message) {
    if (message.signature() != "a(isvu)")
        return invalidArgs(message);
    const auto events = qdbus_cast<QList<DBusMenuEvent>>(message.arguments()[0]);
    QList<int> idErrors;
    // Unlike Event, a refused id does not fail the call. It is listed in idErrors, and the
    // remaining events still run.
    for (const auto& e : events)
        if (e.eventId == "clicked" && !click(e.id))
            idErrors.append(e.id);
    return message.createReply(QVariant::fromValue(idErrors));
}

bool DBusMenuExporter::click(int id) {
    const MenuMBS* menu = MenuMBS::FromHandle(handle_);
    // The quit item is n + 2. Without a live menu even quit is refused, matching currentItems,
    // which then lists no items.
    if (menu && id == menu->CountItems() + 2) {
        // The quit a system delivers: the event loop ends, and the program
        // closes as at every quit (the settings are written, exit status 0).
        QMetaObject::invokeMethod(
            this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return true;
    }
    // Refused: the separator at n + 1, separators inside the menu, id 0 and ids out of range.
    if (!menu || id < 1 || id > menu->CountItems() || menu->IsSeparator(id))
        return false;
    // The command ID is read now and captured by value, so the queued call does not consult the
    // menu again.
    const int commandID = int(menu->CommandID(id));
    // The command may open windows: it runs once the dock has its reply.
    QMetaObject::invokeMethod(
        this, [commandID] { platform::events::processCommand(0, commandID, 0, 0); },
        Qt::QueuedConnection);
    return true;
}

QDBusMessage DBusMenuExporter::menuProperties(const QDBusMessage& message) const {
    const auto args = message.arguments();
    // Fixed values for the four read-only properties declared in the introspection XML.
    const QVariantMap all{{"Version", QVariant::fromValue(3u)},
                          {"TextDirection", QStringLiteral("ltr")},
                          {"Status", QStringLiteral("normal")},
                          {"IconThemePath", QStringList()}};
    if (message.member() == "GetAll" && message.signature() == "s") {
        // GetAll for another interface gets an empty map, not an error.
        if (args[0].toString() != kMenuInterface)
            return message.createReply(QVariant::fromValue(QVariantMap()));
        return message.createReply(QVariant::fromValue(all));
    }
    if (message.member() == "Get" && message.signature() == "ss" &&
        args[0].toString() == kMenuInterface && all.contains(args[1].toString()))
        return message.createReply(
            QVariant::fromValue(QDBusVariant(all.value(args[1].toString()))));
    // Any other Get, and a Get or GetAll with the wrong signature, ends here.
    return message.createErrorReply(QDBusError::InvalidArgs, "no such property");
}

void DBusMenuExporter::menuChanged(long handle) {
    // A pause or resume edits the menu in a few steps (item removed, item
    // appended, command ID set): the dock hears of the result once.
    if (handle != handle_ || changePending_)
        return;
    // changePending_ stays true until publishChanges runs, so all observer calls of one sequence
    // of edits queue a single publish. Changes to any menu other than handle_ are ignored, because
    // that menu was never read by the dock.
    changePending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { publishChanges(); }, Qt::QueuedConnection);
}

void DBusMenuExporter::publishChanges() {
    // Cleared first, so that a change made after this point can queue another publish.
    changePending_ = false;
    const auto items = currentItems();
    // Example: a rename followed by a rename back, both before the queued call runs, sends
    // nothing.
    if (items == exported_)
        return;
    // Same shape means the same count and separators at the same positions; then only labels can
    // differ.
    bool sameShape = items.size() == exported_.size();
    for (std::size_t i = 0; sameShape && i < items.size(); ++i)
        sameShape = items[i].separator == exported_[i].separator;
    if (sameShape) {
        QList<DBusMenuItem> updated;
        // Example: a pause that renames item 2 sends updated [{2, {label}}] with an empty
        // removedProps list.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].label != exported_[i].label)
                updated.append({int(i) + 1, {{"label", label(items[i].label)}}});
        auto signal =
            QDBusMessage::createSignal(kMenuPath, kMenuInterface, "ItemsPropertiesUpdated");
        signal << QVariant::fromValue(updated) << QVariant::fromValue(QList<DBusMenuItemKeys>());
        connection_.send(signal);
    } else {
        // An item was added or removed, or a separator moved. The revision rises and root 0 is
        // named as the changed parent, so the dock reads GetLayout again.
        auto signal = QDBusMessage::createSignal(kMenuPath, kMenuInterface, "LayoutUpdated");
        signal << ++revision_ << 0;
        connection_.send(signal);
    }
    // exported_ now matches what the signal told the dock, and the next comparison in GetLayout or
    // here starts from it.
    exported_ = items;
}

LauncherEntry::LauncherEntry(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // A dock that starts (or restarts, or takes the name over from another)
    // knows nothing of us until the next Update.
    watcher_ = new QDBusServiceWatcher(kDockService, connection_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    // Only a new owner triggers an Update; a dock leaving (empty new owner) sends nothing.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (!newOwner.isEmpty())
                    sendUpdate();
            });
    // A dock matches only an Update that comes after its launcher was pinned:
    // a switch of application is a moment that costs nothing while the
    // desktop is idle, and a user who pins the launcher switches soon after.
    switchInterval_.setSingleShot(true);
    switchInterval_.setInterval(kSwitchUpdateIntervalMs);
    // The timer fires once per interval. If a switch came during the interval, the Update is sent
    // and the interval restarts, so Updates from switches stay at least kSwitchUpdateIntervalMs
    // apart. With nothing pending, the timer simply stops.
    connect(&switchInterval_, &QTimer::timeout, this, [this] {
        if (!switchPending_)
            return;
        switchPending_ = false;
        sendUpdate();
        switchInterval_.start();
    });
    switches_.Listen();
}

// Example: switches at 0, 0.3 and 0.6 s send Updates at 0 and at 1.0 s. A switch at 1.5 s is held
// pending and sent at 2.0 s, which restarts the timer again.
void LauncherEntry::applicationSwitched() {
    if (switchInterval_.isActive()) {
        switchPending_ = true;
        return;
    }
    sendUpdate();
    switchInterval_.start();
}

void LauncherEntry::sendUpdate() {
    auto signal = QDBusMessage::createSignal(kEntryPath, kEntryInterface, "Update");
    // Arguments: the application URI, and a properties map whose "quicklist" entry is the menu
    // object's path.
    signal << QString(kApplicationURI) << QVariantMap{{"quicklist", QString(kMenuPath)}};
    connection_.send(signal);
}

void offerDockMenu(const std::string& applicationName, QObject* owner) {
    // Any name other than this one returns without touching the bus.
    if (!TextEquals(applicationName, "VanuDock"))
        return;
    // Registered before the exporter exists, so that EventGroup's a(isvu) argument can be
    // demarshalled into DBusMenuEvent.
    registerDBusMenuTypes();
    auto noBus = [&](const std::string& why) {
        std::fprintf(stderr, "%s: no dock offers its menu: no D-Bus session bus (%s)\n",
                     applicationName.c_str(), why.c_str());
    };
    // No session bus in the environment is none: nothing asks for one that
    // the D-Bus library would start.
    if (std::string why; !sessionBusInEnvironment(&why))
        return noBus(why);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A bus named in the environment that cannot be reached is reported with Qt's error message.
    if (!bus.isConnected())
        return noBus(bus.lastError().message().toStdString());
    // Owned by owner from here on. If the export fails it is deleted at once, and its destructor
    // clears the change observer.
    auto* menu = new DBusMenuExporter(bus, owner);
    if (!bus.registerVirtualObject(kMenuPath, menu)) {
        std::fprintf(stderr, "%s: no dock offers its menu: cannot export it on the session bus\n",
                     applicationName.c_str());
        delete menu;
        return;
    }
    // The entry is created even with no dock present; its watcher sends the Update when a dock
    // later takes the name.
    auto* entry = new LauncherEntry(bus, owner);
    if (!bus.interface()->isServiceRegistered(kDockService))
        std::fprintf(stderr,
                     "%s: no dock offers its menu: no dock on the session bus (it gets the menu "
                     "when one starts)\n",
                     applicationName.c_str());
    // Sent from the event loop, once the program has started up.
    QMetaObject::invokeMethod(
        entry, [entry] { entry->sendUpdate(); }, Qt::QueuedConnection);
}

} // namespace platform::launcher
