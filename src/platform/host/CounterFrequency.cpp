/*
 * Converts the kernel's tsc_freq_khz text to MHz and keeps a measured figure in a per-boot file
 * under the user's cache folder. keptCounterFile picks the path, and an empty path turns keeping
 * off. readKeptCounterMHz accepts a figure only for a matching boot id, and keepCounterMHz writes
 * a side file and then renames it over the kept one.
 */
#include "platform/host/CounterFrequency.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {

std::optional<double> counterMHzFromKhzText(const std::string& text) {
    std::istringstream in(text);
    unsigned long long khz = 0;
    std::string rest;
    // Any trailing token fails the parse: "2400000\n" gives 2400.0 MHz, but "2400000 kHz" gives
    // nullopt.
    if (!(in >> khz) || khz == 0 || (in >> rest)) return std::nullopt;
    return double(khz) / 1000.0;
}

std::optional<double> readKeptCounterMHz(const std::string& file, const std::string& bootId) {
    std::ifstream in(file);
    std::string boot;
    double mhz = 0;
    // !(mhz > 0) also rejects a NaN figure.
    if (!(in >> boot >> mhz) || boot != bootId || bootId.empty() || !(mhz > 0)) return std::nullopt;
    return mhz;
}

bool keepCounterMHz(const std::string& file, const std::string& bootId, double mhz) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    // Written aside and renamed, so a run that reads it meanwhile never sees half a figure.
    const std::string aside = file + ".new";
    {
        std::ofstream out(aside, std::ios::trunc);
        out.precision(12);
        out << bootId << " " << mhz << "\n";
        // A failed write returns before the rename, so the kept file is left as it was.
        if (!out) return false;
    }
    std::filesystem::rename(aside, file, ec);
    return !ec;
}

std::string keptCounterFile() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const bool ownCache = cache && *cache == '/';
    // Each variable counts only when it holds an absolute path; a relative one is ignored.
    const std::string base = ownCache ? cache : home && *home == '/' ? home : "";
    // A root run that kept the user's home (sudo) must leave no root-owned file there.
    struct stat st {};
    if (base.empty() || ::stat(base.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return {};
    // With only HOME=/home/u this gives /home/u/.cache/korvane/counter-mhz.
    return base + (ownCache ? "" : "/.cache") + "/korvane/counter-mhz";
}

} // namespace korvane::platform
