/*
 * Marshals the DBusMenu structures to and from Qt D-Bus arguments. registerDBusMenuTypes makes
 * them and their lists known to Qt's D-Bus type system and has to run before any of them is sent
 * or received. Each type is one D-Bus structure whose fields stream in the same order in both
 * directions. A layout item nests its children as an array of variants, each holding another
 * layout item.
 */
#include "platform/launcher/DBusMenuTypes.h"

#include <QDBusMetaType>

namespace platform::launcher {

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayoutItem& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    // The element type is given explicitly because an empty children list has nothing to infer it
    // from; each child goes in as a variant, so the tree recurses through this same operator.
    arg.beginArray(qMetaTypeId<QDBusVariant>());
    for (const auto& child : item.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayoutItem& item) {
    // Children are appended below, so resetting first keeps a reused item from holding children of
    // an earlier read.
    item = {};
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant v;
        arg >> v;
        DBusMenuLayoutItem child;
        const QVariant inner = v.variant();
        // A variant that is not a QDBusArgument still adds an empty child, so the siblings keep
        // their positions.
        if (inner.canConvert<QDBusArgument>())
            inner.value<QDBusArgument>() >> child;
        item.children.append(child);
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItem& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItem& item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemKeys& keys) {
    arg.beginStructure();
    arg << keys.id << keys.names;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemKeys& keys) {
    arg.beginStructure();
    arg >> keys.id >> keys.names;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event) {
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event) {
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

void registerDBusMenuTypes() {
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    // Each QList<T> is a meta type of its own and is registered separately; no list of layout
    // items is registered, since children travel as variants.
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
}

} // namespace platform::launcher
