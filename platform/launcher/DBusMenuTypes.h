#pragma once
// The structures of the com.canonical.dbusmenu protocol as Qt D-Bus types;
// the menu's exporter and the tests that play the dock both use them.

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace platform::launcher {

// (ia{sv}av): an item, its properties and its children (each a variant
// holding another layout item).
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// (ia{sv}): an item's properties.
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};

// (ias): names of an item's properties.
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};

// (isvu): one event of an EventGroup call.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event);

// Registers these types with Qt D-Bus (once is enough; repeating is harmless).
void registerDBusMenuTypes();

} // namespace platform::launcher

Q_DECLARE_METATYPE(platform::launcher::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(platform::launcher::DBusMenuItem)
Q_DECLARE_METATYPE(platform::launcher::DBusMenuItemKeys)
Q_DECLARE_METATYPE(platform::launcher::DBusMenuEvent)
