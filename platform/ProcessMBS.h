#pragma once
// One running process as the Process Manager sees it. A new record is empty
// until one of its look-up operations fills it.

#include "platform/Desktop.h"
#include "settings/MemoryBlock.h"

#include <cstdint>
#include <memory>
#include <string>

class ProcessMBS {
  public:
    ProcessMBS() = default;

    // Look-ups. GetProcess takes the serial-number buffer of an event; a
    // serial number that no process has leaves the record empty.
    void GetProcess(const MemoryBlock& serialNumber);
    void Update();
    void GetFrontProcess();
    void GetCurrentProcess();
    void GetFirstProcess();
    // Moves to the next process of the system's list; False after the last.
    bool GetNextProcess();

    std::int32_t ProcessID() const { return info_.pid; }
    std::string Name() const { return info_.name; }
    std::string MacCreator() const { return info_.creator; }
    platform::SerialNumber Serial() const { return info_.serial; }
    // The serial-number buffer that the application events carry.
    std::shared_ptr<MemoryBlock> SerialNumber() const;

    // Brings the record's process forward; options 0: with all its windows.
    bool SetFrontProcessWithOptions(std::uint32_t options);

    static std::shared_ptr<MemoryBlock> MakeSerialBuffer(platform::SerialNumber serial);
    static platform::SerialNumber SerialFromBuffer(const MemoryBlock& buffer);

  private:
    void fill(const std::optional<platform::ProcessInfo>& info);

    platform::ProcessInfo info_;
};
