/*
 * Keeps a byte range as a sorted list of contiguous areas, each with a one-character state, and
 * reads and writes it as mapfile text. Marking a range rewrites the list while keeping it merged.
 * Queries find states, areas and byte counts, and text renders the list under the current
 * position, phase and pass. Parsing checks the text line by line, loading also requires the map to
 * cover exactly the source's bytes from 0, and saving replaces the file through a synced
 * temporary.
 */
#include "rescue/RescueMap.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace korvane::rescue {

RescueMap RescueMap::fresh(uint64_t bytes) {
    RescueMap m;
    // A zero-byte source gets no areas rather than one of size 0, and stateAt then answers
    // NonTried for every position.
    if (bytes) m.areas_.push_back({0, bytes, AreaState::NonTried});
    return m;
}

void RescueMap::mark(uint64_t pos, uint64_t size, AreaState state) {
    // The marked range is clipped to the map's span, so a mark wholly outside it does nothing and
    // one partly outside shrinks. Nothing is ever added past either end.
    const uint64_t lo = std::max(pos, areas_.empty() ? 0 : areas_.front().pos);
    const uint64_t hi = std::min(pos + size, extent());
    if (lo >= hi) return;
    // The rebuilt list goes into the member scratch buffer and is swapped in at the end. The old
    // list's storage then becomes the next call's scratch, so repeated marks reuse allocations.
    std::vector<Area>& out = scratch_;
    out.clear();
    out.reserve(areas_.size() + 2);
    // add drops empty pieces and merges a piece into the previous one when their states match and
    // they touch, so the list never holds two neighbours of one state.
    auto add = [&out](Area a) {
        if (!a.size) return;
        if (!out.empty() && out.back().state == a.state && out.back().end() == a.pos) {
            out.back().size += a.size;
            return;
        }
        out.push_back(a);
    };
    bool placed = false;
    // Example: one area {0,100,NonTried} marked 40..60 becomes {0,40}, the new {40,20} and
    // {60,40}. Areas wholly before or after the range are copied, and the new area is placed once,
    // before the first area that starts at or past hi.
    for (const Area& a : areas_) {
        if (a.end() <= lo || a.pos >= hi) {
            if (a.pos >= hi && !placed) add({lo, hi - lo, state}), placed = true;
            add(a);
            continue;
        }
        if (a.pos < lo) add({a.pos, lo - a.pos, a.state});
        if (!placed) add({lo, hi - lo, state}), placed = true;
        if (a.end() > hi) add({hi, a.end() - hi, a.state});
    }
    if (!placed) add({lo, hi - lo, state});
    areas_.swap(out);
}

AreaState RescueMap::stateAt(uint64_t pos) const {
    // upper_bound finds the first area ending after pos, which is the one that contains it because
    // areas are sorted and contiguous. With areas [0,100) and [100,150), pos 100 lands in the
    // second. Past the end the answer is NonTried.
    auto it = std::upper_bound(areas_.begin(), areas_.end(), pos, [](uint64_t p, const Area& a) { return p < a.end(); });
    return it == areas_.end() ? AreaState::NonTried : it->state;
}

std::optional<Area> RescueMap::nextArea(AreaState state, uint64_t from, uint64_t to, bool descending) const {
    auto clip = [&](const Area& a) -> std::optional<Area> {
        // Each candidate is cut to [from,to), so the result may be only a piece of an area.
        // Descending returns the last matching piece, ascending the first.
        const uint64_t lo = std::max(a.pos, from), hi = std::min(a.end(), to);
        if (a.state != state || lo >= hi) return std::nullopt;
        return Area{lo, hi - lo, state};
    };
    if (descending) {
        for (auto it = areas_.rbegin(); it != areas_.rend(); ++it)
            if (auto a = clip(*it)) return a;
    } else {
        for (const Area& a : areas_)
            if (auto c = clip(a)) return c;
    }
    return std::nullopt;
}

uint64_t RescueMap::bytesIn(AreaState state, uint64_t from, uint64_t to) const {
    uint64_t n = 0;
    for (const Area& a : areas_) {
        const uint64_t lo = std::max(a.pos, from), hi = std::min(a.end(), to);
        if (a.state == state && lo < hi) n += hi - lo;
    }
    return n;
}

size_t RescueMap::areasIn(AreaState state) const {
    return size_t(std::count_if(areas_.begin(), areas_.end(), [state](const Area& a) { return a.state == state; }));
}

std::string RescueMap::text(const std::string& header) const {
    std::string out = header;
    char line[96];
    std::snprintf(line, sizeof line, "# current_pos  current_status  current_pass\n0x%08" PRIX64 "     %c               %d\n",
                  currentPos, char(phase), pass);
    out += line;
    out += "#      pos        size  status\n";
    for (const Area& a : areas_) {
        std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", a.pos, a.size, char(a.state));
        out += line;
    }
    return out;
}

namespace {

// strchr also finds the string's terminating zero, so the && c keeps a NUL character from counting
// as a state.
bool isAreaState(char c) { return std::strchr("?*/-+", c) != nullptr && c; }
bool isPhase(char c) { return std::strchr("?*/-FG+", c) != nullptr && c; }

// A number as the format allows it: decimal, 0x hexadecimal or 0 octal, nothing after it.
std::optional<uint64_t> number(const std::string& word) {
    // Signs are refused because strtoull would accept them and negate a leading minus. Base 0
    // gives the decimal, 0x and leading-0 octal forms, and *end catches trailing text.
    if (word.empty() || word[0] == '-' || word[0] == '+') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
    if (errno || *end) return std::nullopt;
    return uint64_t(v);
}

} // namespace

std::optional<RescueMap> parseRescueMap(const std::string& text, std::string& error) {
    RescueMap map;
    std::istringstream in(text);
    std::string line;
    bool statusSeen = false;
    int lineNo = 0;
    auto bad = [&](const std::string& why) -> std::optional<RescueMap> {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // The first line that is neither blank nor a comment must be the status line; every later
        // one must be an area.
        if (!statusSeen) {
            // The status line: position, status and (since ddrescue 1.21) the pass.
            if (w.size() < 2 || w.size() > 3) return bad("expected the current position, status and pass");
            const auto pos = number(w[0]);
            if (!pos) return bad("the current position is not a number");
            if (w[1].size() != 1 || !isPhase(w[1][0])) return bad("unknown current status '" + w[1] + "'");
            map.currentPos = *pos;
            map.phase = CopyPhase(w[1][0]);
            if (w.size() == 3) {
                const auto pass = number(w[2]);
                if (!pass || *pass < 1 || *pass > 1000000) return bad("the current pass is not a number from 1");
                map.pass = int(*pass);
            }
            statusSeen = true;
            continue;
        }
        if (w.size() != 3) return bad("expected position, size and status");
        const auto pos = number(w[0]), size = number(w[1]);
        if (!pos || !size) return bad("position and size are numbers");
        if (*size == 0) return bad("an area of size 0");
        if (*pos + *size < *pos) return bad("the area runs past the end of the address space");
        if (w[2].size() != 1 || !isAreaState(w[2][0])) return bad("unknown area status '" + w[2] + "'");
        auto& areas = map.rawAreas();
        // Areas must follow one another with no gap or overlap. Example: after 0x0 0x200, an area
        // at 0x300 is a gap and one at 0x100 an overlap.
        if (!areas.empty() && areas.back().end() != *pos)
            return bad(areas.back().end() < *pos ? "a gap before this area" : "this area overlaps the one before");
        areas.push_back({*pos, *size, AreaState(w[2][0])});
    }
    if (!statusSeen) return lineNo = 0, bad("no status line: not a mapfile");
    if (map.areas().empty()) return lineNo = 0, bad("no areas: not a mapfile");
    // Neighbours of one state merged, as this map keeps them.
    std::vector<Area> merged;
    for (const Area& a : map.areas()) {
        if (!merged.empty() && merged.back().state == a.state) merged.back().size += a.size;
        else merged.push_back(a);
    }
    map.rawAreas().swap(merged);
    return map;
}

std::optional<RescueMap> loadRescueMap(const std::string& path, uint64_t bytes, std::string& error) {
    error.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // A missing map returns nullopt with error left empty, unlike every other failure, so a
        // caller can tell absence from a fault.
        if (errno == ENOENT) return std::nullopt;
        error = "the map " + path + " cannot be read: " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    const bool readError = std::ferror(f);
    std::fclose(f);
    if (readError) return error = "the map " + path + " cannot be read", std::nullopt;
    std::string why;
    auto map = parseRescueMap(text, why);
    if (!map) return error = "the map " + path + " is not a rescue map (" + why + ")", std::nullopt;
    // The map must start at 0 and end at the source's size, so a map of 1000 bytes for a source of
    // 2000 is refused.
    if (map->areas().front().pos != 0 || map->extent() != bytes)
        return error = "the map " + path + " describes " + std::to_string(map->extent()) +
                       " bytes, the source has " + std::to_string(bytes) + ": it belongs to another drive",
               std::nullopt;
    return map;
}

bool saveRescueMap(const std::string& path, const RescueMap& map, const std::string& header, std::string& error) {
    const std::string temp = path + ".tmp";
    const std::string text = map.text(header);
    // The text goes to path.tmp first and replaces the old map only by rename, so a reader sees
    // either the whole old map or the whole new one.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return error = "the map cannot be written to " + temp + ": " + std::strerror(errno), false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "the map cannot be written to " + temp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += size_t(n);
    }
    // On disk before the rename, or a power cut could leave an empty map under the old name.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // Any failure removes the temporary and leaves the old map untouched.
    if (!synced || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "the map cannot be saved as " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace korvane::rescue
