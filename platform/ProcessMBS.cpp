/*
 * Fills a single ProcessInfo record from the desktop's process queries. Every look-up passes
 * through fill, which resets the record to a default-constructed one when the desktop finds
 * nothing. Serial numbers travel to and from events as an 8-byte memory block holding one 64-bit
 * value at offset 0. GetNextProcess needs an already filled record, since it searches a fresh list
 * for the current serial.
 */
#include "platform/ProcessMBS.h"

namespace {
platform::Desktop& d() {
    return *platform::desktop();
}
} // namespace

std::shared_ptr<MemoryBlock> ProcessMBS::MakeSerialBuffer(platform::SerialNumber serial) {
    auto mb = std::make_shared<MemoryBlock>(8);
    mb->SetUInt64Value(0, serial);
    return mb;
}

platform::SerialNumber ProcessMBS::SerialFromBuffer(const MemoryBlock& buffer) {
    return buffer.UInt64Value(0);
}

std::shared_ptr<MemoryBlock> ProcessMBS::SerialNumber() const {
    return MakeSerialBuffer(info_.serial);
}

void ProcessMBS::fill(const std::optional<platform::ProcessInfo>& info) {
    info_ = info ? *info : platform::ProcessInfo{};
}

void ProcessMBS::GetProcess(const MemoryBlock& serialNumber) {
    fill(d().processBySerial(SerialFromBuffer(serialNumber)));
}

void ProcessMBS::Update() {
    // A serial of 0 is taken as an empty record and not looked up.
    if (info_.serial != 0)
        fill(d().processBySerial(info_.serial));
}

void ProcessMBS::GetFrontProcess() {
    fill(d().frontProcess());
}

void ProcessMBS::GetCurrentProcess() {
    fill(d().currentProcess());
}

void ProcessMBS::GetFirstProcess() {
    auto all = d().processes();
    fill(all.empty() ? std::nullopt : std::optional(all.front()));
}

bool ProcessMBS::GetNextProcess() {
    auto all = d().processes();
    // The list is fetched anew on each call; if the current serial is missing or is last, the
    // record stays as it is and the answer is false.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].serial == info_.serial) {
            if (i + 1 < all.size()) {
                info_ = all[i + 1];
                return true;
            }
            return false;
        }
    }
    return false;
}

bool ProcessMBS::SetFrontProcessWithOptions(std::uint32_t options) {
    if (info_.serial == 0)
        return false;
    return d().setFrontProcess(info_.serial, options);
}
