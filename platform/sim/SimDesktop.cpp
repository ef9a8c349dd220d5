/*
 * Simulates a desktop in memory, keeping lists of processes, window stacking and hot-key
 * registrations. Driver calls such as switchTo, pressHotKey, requestDockMenu and chooseDockCommand
 * pass events on through events(). The platform-facing calls, such as setFrontProcess,
 * sendAppleEvent, hideApplication and overlayDockTile, change that state and record each call in
 * public fields (raised, appleEvents, hides, dockOverlays) that a caller can inspect afterwards.
 */
#include "platform/sim/SimDesktop.h"

#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/Functions.h"
#include "platform/ProcessMBS.h"

#include <algorithm>

namespace platform::sim {

SimDesktop::SimDesktop(std::string applicationName) : appName_(std::move(applicationName)) {}

SerialNumber SimDesktop::addProcess(std::int32_t pid, std::string name, std::string creator,
                                    bool visible) {
    Proc p;
    // Serials come from nextSerial_, which only ever increases, so a removed process's serial is
    // not handed out again.
    p.info.serial = nextSerial_++;
    p.info.pid = pid;
    p.info.name = std::move(name);
    p.info.creator = std::move(creator);
    p.visible = visible;
    procs_.push_back(p);
    return p.info.serial;
}

SerialNumber SimDesktop::addOwnProcess(std::int32_t pid, std::string name, std::string creator) {
    // own_ is the serial that currentProcess reports and that hideApplication acts on.
    own_ = addProcess(pid, std::move(name), std::move(creator));
    return own_;
}

// Removes the process together with every window it owns; if it was in front, front_ falls back to
// 0.
void SimDesktop::removeProcess(SerialNumber serial) {
    procs_.erase(std::remove_if(procs_.begin(), procs_.end(),
                                [&](const Proc& p) { return p.info.serial == serial; }),
                 procs_.end());
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](const SimWindow& w) { return w.owner == serial; }),
                   windows_.end());
    if (front_ == serial)
        front_ = 0;
}

int SimDesktop::addWindow(SerialNumber owner, bool minimised) {
    SimWindow w;
    w.id = nextWindow_++;
    w.owner = owner;
    w.minimised = minimised;
    windows_.push_back(w);
    return w.id;
}

void SimDesktop::switchTo(SerialNumber serial) {
    front_ = serial;
    // switchTo moves front_ before reporting; switchWithoutSerial reports a switch without
    // touching front_.
    events().applicationSwitched(serial);
}

void SimDesktop::switchWithoutSerial() {
    events().applicationSwitched(std::nullopt);
}

void SimDesktop::pressHotKey(int registration) {
    // Registration 0 presses the first entry of hotKeys_. With no registrations, or an unknown
    // number, nothing happens.
    auto it = registration ? hotKeys_.find(registration) : hotKeys_.begin();
    if (it == hotKeys_.end())
        return;
    events().hotKeyPressed(it->second.signature, it->second.id);
}

long SimDesktop::requestDockMenu() {
    return events().dockTileMenuRequested();
}

bool SimDesktop::chooseDockCommand(std::uint32_t commandID) {
    return events().processCommand(commandID);
}

// The end of windows_ is the top of the stack, because setFrontProcess appends raised windows
// there.
std::vector<int> SimDesktop::stacking() const {
    std::vector<int> ids;
    for (const auto& w : windows_)
        ids.push_back(w.id);
    return ids;
}

std::vector<SerialNumber> SimDesktop::stackingOwners() const {
    std::vector<SerialNumber> owners;
    for (const auto& w : windows_)
        owners.push_back(w.owner);
    return owners;
}

std::vector<HotKeyRegistration> SimDesktop::hotKeys() const {
    std::vector<HotKeyRegistration> v;
    for (const auto& [_, r] : hotKeys_)
        v.push_back(r);
    return v;
}

const SimDesktop::Proc* SimDesktop::find(SerialNumber serial) const {
    for (const auto& p : procs_)
        if (p.info.serial == serial)
            return &p;
    return nullptr;
}

std::vector<ProcessInfo> SimDesktop::processes() const {
    std::vector<ProcessInfo> v;
    for (const auto& p : procs_)
        v.push_back(p.info);
    return v;
}

std::optional<ProcessInfo> SimDesktop::processBySerial(SerialNumber serial) const {
    if (const Proc* p = find(serial))
        return p->info;
    return std::nullopt;
}

std::optional<ProcessInfo> SimDesktop::frontProcess() const {
    return processBySerial(front_);
}

std::optional<ProcessInfo> SimDesktop::currentProcess() const {
    return processBySerial(own_);
}

bool SimDesktop::setFrontProcess(SerialNumber serial, std::uint32_t options) {
    // onRaise and raised record every call, even one for an unknown serial, before the serial is
    // checked.
    if (onRaise)
        onRaise(serial);
    raised.emplace_back(serial, options);
    if (!find(serial))
        return false;
    front_ = serial;
    // All of the process's visible windows go on top, in their order (the
    // program always asks for all windows; other options are only recorded).
    std::vector<SimWindow> rest, mine;
    // Stable split. Example: [A1, B1, A2 minimised], raising A, gives [B1, A2, A1].
    for (const auto& w : windows_)
        (w.owner == serial && !w.minimised ? mine : rest).push_back(w);
    windows_ = std::move(rest);
    windows_.insert(windows_.end(), mine.begin(), mine.end());
    return true;
}

bool SimDesktop::sendAppleEvent(const std::string& eventClass, const std::string& eventID,
                                const std::string& targetCreator) {
    // Always succeeds; the event is only recorded.
    appleEvents.push_back({eventClass, eventID, targetCreator});
    return true;
}

bool SimDesktop::hideApplication() {
    ++hides;
    // Minimises the program's own windows in place, without reordering the stack.
    for (auto& w : windows_)
        if (w.owner == own_)
            w.minimised = true;
    return true;
}

int SimDesktop::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                               std::uint32_t signature, std::uint32_t id) {
    // Registration numbers come from nextHotKey_, so each registerHotKey call gets a new number.
    int r = nextHotKey_++;
    hotKeys_[r] = {r, keyCode, modifiers, signature, id};
    return r;
}

void SimDesktop::unregisterHotKey(int registration) {
    hotKeys_.erase(registration);
}

bool SimDesktop::overlayDockTile(const QImage& image) {
    dockOverlay = image;
    ++dockOverlays;
    return true;
}

bool SimDesktop::restoreDockTile() {
    // Clears the overlay and counts the restore, even when no overlay was set.
    dockOverlay.reset();
    ++dockRestores;
    return true;
}

std::optional<std::vector<std::string>> SimDesktop::visibleProcessNames() {
    // queryFails_ makes the query fail (nullopt), which a caller can tell apart from an empty list
    // of names.
    if (queryFails_)
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& p : procs_)
        if (p.visible)
            names.push_back(p.info.name);
    return names;
}

} // namespace platform::sim
