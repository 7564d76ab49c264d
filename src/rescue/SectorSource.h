#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::rescue {

// One read of the source: good, bad (with the scan's error code; 0 is a time-out), the drive gone,
// or cut short by Break.
struct ReadOutcome {
    enum class Kind { Good, Bad, Gone, Stopped } kind = Kind::Good;
    uint16_t error = 0;
    uint32_t ms = 0;
};

// The drive being rescued, only ever read.
class SectorSource {
public:
    virtual ~SectorSource() = default;
    virtual uint32_t bytesPerSector() const = 0;
    virtual uint64_t sectors() const = 0;
    // Reads `count` sectors from `lba` into `into` (count * bytesPerSector bytes).
    virtual ReadOutcome read(uint64_t lba, uint32_t count, uint8_t* into) = 0;
};

// Where the rescued bytes go, at the source's own byte offsets.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    // False with the reason when the bytes did not all arrive.
    virtual bool write(uint64_t offset, const uint8_t* data, size_t bytes, std::string& error) = 0;
};

} // namespace korvane::rescue
