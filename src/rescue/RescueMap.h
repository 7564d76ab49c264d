#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::rescue {

// The state of a stretch of the source, with the characters of the ddrescue mapfile format, so a
// copy can be continued by either tool and drawn by the usual map viewers.
enum class AreaState : char {
    NonTried = '?',
    NonTrimmed = '*',
    NonScraped = '/',
    Bad = '-',
    Finished = '+',
};

// What the copier was doing when the map was written (the status of the map's current position).
enum class CopyPhase : char {
    Copying = '?',
    Trimming = '*',
    Scraping = '/',
    Retrying = '-',
    Filling = 'F',
    Generating = 'G',
    Finished = '+',
};

struct Area {
    uint64_t pos = 0;
    uint64_t size = 0;
    AreaState state = AreaState::NonTried;
    uint64_t end() const { return pos + size; }
    bool operator==(const Area&) const = default;
};

// The rescue map: sorted, contiguous, non-overlapping areas in bytes of the source, neighbours
// of one state always merged, so two maps of the same knowledge compare equal.
class RescueMap {
public:
    RescueMap() = default;
    // One non-tried area over `bytes`.
    static RescueMap fresh(uint64_t bytes);

    uint64_t currentPos = 0;
    CopyPhase phase = CopyPhase::Copying;
    int pass = 1;

    const std::vector<Area>& areas() const { return areas_; }
    // The byte after the last area: the size of the source the map describes.
    uint64_t extent() const { return areas_.empty() ? 0 : areas_.back().end(); }
    // Sets [pos, pos+size) to `state` (clipped to the map), splitting and merging areas.
    void mark(uint64_t pos, uint64_t size, AreaState state);
    AreaState stateAt(uint64_t pos) const;
    // The first area at or after `pos` (ascending) or ending at or before `end` (descending)
    // in `state`, clipped to [from, to); nullopt when none is left.
    std::optional<Area> nextArea(AreaState state, uint64_t from, uint64_t to, bool descending) const;
    uint64_t bytesIn(AreaState state, uint64_t from = 0, uint64_t to = UINT64_MAX) const;
    size_t areasIn(AreaState state) const;

    // The mapfile text, with `header` lines (each already starting with "# ") first.
    std::string text(const std::string& header = {}) const;
    bool operator==(const RescueMap& o) const {
        return currentPos == o.currentPos && phase == o.phase && pass == o.pass && areas_ == o.areas_;
    }

    // For the parser: areas as read, checked by it.
    std::vector<Area>& rawAreas() { return areas_; }

private:
    std::vector<Area> areas_;
    // The areas of the last mark, kept so marking in a copy loop reuses their memory.
    std::vector<Area> scratch_;
};

// Reads a mapfile's text; nullopt with the reason (line number and what is wrong) when it is not one.
std::optional<RescueMap> parseRescueMap(const std::string& text, std::string& error);

// The map of `path` for a source of `bytes`. nullopt with `error` empty: there is no such file.
// nullopt with `error` set: a file that is not a map, or the map of a source of another size.
std::optional<RescueMap> loadRescueMap(const std::string& path, uint64_t bytes, std::string& error);

// Writes the map through a temporary file beside it and a rename, so a crash or a power cut
// leaves the old map or the new one, never half of one. False with the reason.
bool saveRescueMap(const std::string& path, const RescueMap& map, const std::string& header, std::string& error);

} // namespace korvane::rescue
