#pragma once
// A byte buffer of the application framework: a block of bytes of a fixed
// size, with typed reads and writes at byte offsets (little endian).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class MemoryBlock {
  public:
    explicit MemoryBlock(std::size_t size = 0) : bytes_(size, 0) {}
    explicit MemoryBlock(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // A block holding exactly the bytes of a String.
    static MemoryBlock FromString(std::string_view s) {
        return MemoryBlock(std::vector<std::uint8_t>(s.begin(), s.end()));
    }

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    // All of the block's bytes as a String.
    std::string StringValue() const { return std::string(bytes_.begin(), bytes_.end()); }

    // Reads past the end give 0; writes past the end are dropped.
    std::uint64_t UInt64Value(std::size_t offset) const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i)
            if (offset + i < bytes_.size())
                v |= std::uint64_t(bytes_[offset + i]) << (8 * i);
        return v;
    }
    void SetUInt64Value(std::size_t offset, std::uint64_t v) {
        for (std::size_t i = 0; i < 8; ++i)
            if (offset + i < bytes_.size())
                bytes_[offset + i] = std::uint8_t(v >> (8 * i));
    }

    bool operator==(const MemoryBlock& o) const { return bytes_ == o.bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};
