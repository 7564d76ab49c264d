/*
 * Runs the image command. It checks the command's flags, reads the drive's passport and works out
 * the LBA range. Before opening anything for writing, it refuses a destination that is a --device
 * path or a block device. It then loads or starts a rescue map, opens the image file, builds an
 * API or PIO sector source and hands both to a Rescuer, whose callbacks poll for interrupts, save
 * the map every few seconds and draw a progress line. The map is saved once before any read and
 * once after the run.
 */
#include "app/cli/CliImage.h"
#include "app/cli/CliJson.h"

#include "access/SizeParse.h"
#include "app/cli/CliInterrupts.h"
#include "app/cli/CliRunner.h"
#include "app/cli/CliSupport.h"
#include "rescue/DriveSource.h"
#include "rescue/ImageFile.h"
#include "rescue/Rescuer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::cli {

namespace {

// Ticks between periodic map saves, compared with differences of app.timing.tickCount().
constexpr uint64_t kMapSaveMs = 5000;

// Flag values as parsed, before the drive is known: start, end and cluster stay text until the
// drive's size and access mode can check them.
struct ImageRequest {
    std::string to;
    std::optional<std::string> map, start, end, cluster;
    rescue::RescueOptions options;
    bool json = false;
};

// On the first bad flag it prints the reason on c.err and returns nullopt, which runImage turns
// into exit status 2.
std::optional<ImageRequest> parseImageRequest(CliContext& c) {
    ImageRequest r;
    auto bad = [&](const std::string& why) -> std::optional<ImageRequest> {
        c.err << "korvane-cli: image: " << why << "\n";
        return std::nullopt;
    };
    auto to = flagValue(c, "--to");
    if (!to || to->empty()) return bad("--to names the image file to write");
    r.to = *to;
    r.map = flagValue(c, "--map");
    if (r.map && *r.map == r.to) return bad("the map and the image must be two files");
    r.options.reverse = hasFlag(c, "--reverse");
    if (auto v = flagValue(c, "--retries")) {
        // The three-digit cap keeps stoi in range and gives the 0 to 999 limit the message names.
        if (!allDigits(*v) || v->size() > 3) return bad("--retries takes 0 to 999 passes");
        r.options.retries = std::stoi(*v);
    }
    // At most five digits keeps stoul in range before the 1 to 65535 check; runImage parses the
    // value again against the drive's own limit.
    if ((r.cluster = flagValue(c, "--cluster")) &&
        (!allDigits(*r.cluster) || r.cluster->size() > 5 || std::stoul(*r.cluster) == 0 ||
         std::stoul(*r.cluster) > 65535))
        return bad("--cluster takes a number of sectors, 1 to 65535");
    if (auto v = flagValue(c, "--skip-slow")) {
        if (!allDigits(*v) || v->size() > 9 || std::stoul(*v) == 0) return bad("--skip-slow takes milliseconds, from 1");
        r.options.skipSlowMs = uint32_t(std::stoul(*v));
    }
    r.start = flagValue(c, "--start");
    r.end = flagValue(c, "--end");
    // Both edges must pass exactSizeText here; their LBAs are worked out only in imageRange, once
    // the drive's size is known.
    for (const auto* edge : {&r.start, &r.end})
        if (*edge && !exactSizeText(**edge)) return bad(inexactSizeError(**edge));
    r.json = hasFlag(c, "--json");
    return r;
}

// The scan's time-out as the Tests page has it; -1: never.
int32_t scanTimeoutMs(const CliContext& c) {
    const std::string& text = c.app.form.tests.ScanTimeEdit.text();
    if (text.find("never") != std::string::npos) return -1;
    std::string digits;
    // Every digit is kept wherever it stands, so "1,500" gives 1500; more than nine digits could
    // overflow stoi and counts as no time-out, and 0 becomes 1.
    for (char ch : text)
        if (ch >= '0' && ch <= '9') digits += ch;
    if (digits.empty() || digits.size() > 9) return -1;
    return std::max(1, std::stoi(digits));
}

// The range from the request and the drive's size; nullopt with the reason.
std::optional<std::pair<uint64_t, uint64_t>> imageRange(const CliContext& c, const ImageRequest& r, std::string& why) {
    const auto& s = c.app.session;
    // Precondition: maxLba is nonzero, which runImage checks before calling this.
    const uint64_t last = s.maxLba - 1;
    uint64_t first = 0, end = last;
    if (r.start) {
        const auto v = access::parseSizeValue(*r.start, s.maxLba, s.sectorsPerMiB);
        // The comma operator sets why and then returns nullopt. A start past the last LBA is
        // refused, while an end past it is clamped below.
        if (!v || uint64_t(*v) > last) return why = "--start " + *r.start + " lies past the drive's last LBA " + std::to_string(last), std::nullopt;
        first = uint64_t(*v);
    }
    if (r.end) {
        const auto v = access::parseSizeValue(*r.end, s.maxLba, s.sectorsPerMiB);
        if (!v) return why = "--end " + *r.end + " is no LBA", std::nullopt;
        // Example: with maxLba 1000 the last LBA is 999, so --end 5000 copies up to 999.
        end = std::min<uint64_t>(uint64_t(*v), last);
    }
    if (end < first)
        return why = "the end (LBA " + std::to_string(end) + ") lies before the start (LBA " + std::to_string(first) + ")",
               std::nullopt;
    return std::make_pair(first, end);
}

// Two paths name one file when both can be stat'ed and share device and inode numbers; a path that
// does not exist yet never matches.
bool samePlace(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string mapHeader(const CliContext& c) {
    return "# Rescue map. Created by Korvane\n# Source: " + driveNamed(c) + "\n";
}

std::string progressLine(const rescue::RescueProgress& p) {
    char line[160];
    // readBytes over elapsedMs is bytes per millisecond, and dividing by 1000 gives MB/s:
    // 50,000,000 bytes in 1000 ms shows 50.0. Before any time passes the rate is 0.
    const double rate = p.elapsedMs ? double(p.readBytes) / 1000.0 / double(p.elapsedMs) : 0.0;
    // Never 100% while a sector is missing.
    const double percent = std::floor(p.percent() * 100.0) / 100.0;
    std::snprintf(line, sizeof line, "%.2f%%  rescued %llu B  bad areas %zu  bad sectors %llu  %.1f MB/s  last good %.1f s ago",
                  percent, (unsigned long long)p.rescuedBytes, p.badAreas, (unsigned long long)p.badSectors, rate,
                  double(p.sinceGoodMs) / 1000.0);
    return line;
}

Json summaryJson(const CliContext& c, const ImageRequest& r, const rescue::RescueMap& map,
                 const rescue::RescueProgress& p, uint64_t first, uint64_t last, uint32_t bps, const std::string& result) {
    Json bad = Json::array();
    for (const rescue::Area& a : map.areas()) {
        // Areas are in bytes; only bad areas overlapping the copied sectors first..last are
        // listed, each as its starting LBA and sector count.
        if (a.state != rescue::AreaState::Bad || a.end() <= first * bps || a.pos > last * bps) continue;
        bad.push_back({{"lba", a.pos / bps}, {"sectors", a.size / bps}});
    }
    Json doc = jsonDocument("image");
    doc["drive"] = driveJson(c);
    doc["image"] = r.to;
    doc["map"] = r.map ? Json(*r.map) : Json(nullptr);
    doc["start_lba"] = first;
    doc["end_lba"] = last;
    doc["bytes"] = p.domainBytes;
    doc["rescued_bytes"] = p.rescuedBytes;
    doc["percent"] = p.percent();
    doc["bad_areas"] = p.badAreas;
    doc["bad_sectors"] = p.badSectors;
    doc["bad"] = bad;
    doc["duration_ms"] = p.elapsedMs;
    doc["result"] = result;
    return doc;
}

} // namespace

int runImage(CliContext& c) {
    auto request = parseImageRequest(c);
    if (!request) return 2;
    auto& app = c.app;
    if (!prepareDrive(c)) return 1;
    app.form.commands.PasspBtn.click();
    // The passport click fills session.maxLba; a drive that reports none leaves it 0 and cannot be
    // imaged.
    if (app.session.maxLba == 0) return fail(c, "image: the drive gives no passport"), 1;
    std::string why;
    const auto range = imageRange(c, *request, why);
    if (!range) return fail(c, "image: " + why), 2;
    const auto [first, last] = *range;
    const bool api = app.session.accessMode == access::AccessMode::Api;
    // PIO always uses 512-byte sectors; only API mode takes the session's sector size. Example:
    // maxLba 1000 with bps 512 gives a 512,000-byte map domain.
    const uint32_t bps = api ? app.session.bytesPerSector : 512;
    const uint64_t sourceBytes = app.session.maxLba * uint64_t(bps);

    rescue::DestinationFacts dest;
    if (!rescue::inspectDestination(request->to, dest, why)) return fail(c, "image: " + why), 2;
    // A drive given by its path may be the source itself: its file is never opened for writing.
    for (const std::string& device : c.options.devices)
        for (const std::string* path : {&request->to, request->map ? &*request->map : nullptr})
            if (path && samePlace(device, *path))
                return fail(c, "image: " + *path + " is a drive given with --device (the source, or a drive beside it); nothing is written"), 2;
    if (dest.blockDevice)
        return fail(c, "image: " + request->to +
                           " is a block device: this version writes images to files only; nothing is written"),
               2;

    // The map spans the whole drive in bytes, whatever range this run copies.
    rescue::RescueMap map = rescue::RescueMap::fresh(sourceBytes);
    if (request->map) {
        auto loaded = rescue::loadRescueMap(*request->map, sourceBytes, why);
        // A load that returns nothing and leaves why empty keeps the fresh map; a load that fails
        // with a reason stops before anything is read.
        if (!loaded && !why.empty()) return fail(c, "image: " + why + "; nothing is read, the map is left as it is"), 2;
        if (loaded) {
            // Loaded areas must start and end on this run's sector boundaries, since areas are
            // later reported as LBAs and sector counts.
            for (const rescue::Area& a : loaded->areas())
                if (a.pos % bps || a.size % bps)
                    return fail(c, "image: the map " + *request->map + " has an area at byte " + std::to_string(a.pos) +
                                       " that is not whole sectors of " + std::to_string(bps) +
                                       " bytes; nothing is read, the map is left as it is"),
                           2;
            map = *loaded;
            app.eventLog.logEvent("Continuing the rescue map " + *request->map);
        }
    }

    // The size counts from LBA 0, not from first: with last 999 and bps 512 it is 512,000 bytes
    // whatever --start says.
    auto image = rescue::ImageFile::open(request->to, (last + 1) * bps, why);
    if (!image) return fail(c, "image: " + why), 1;

    rescue::RescueOptions options = request->options;
    options.startLba = first;
    options.endLba = last;
    // A 28-bit READ carries at most 256 sectors; the copier reads into its own buffer, not the session's.
    const uint32_t maxCluster = api || app.session.lba48 ? 65535 : 256;
    // The default of 128 fits both limits, so the message below, which dereferences the cluster
    // text, is reached only when --cluster was given.
    options.clusterSectors = request->cluster ? uint32_t(std::stoul(*request->cluster)) : 128;
    if (options.clusterSectors > maxCluster)
        return fail(c, "image: --cluster " + *request->cluster + ": clusters here are at most " +
                           std::to_string(maxCluster) + " sectors"),
               2;

    // Both live until runImage returns; only interrupts received after interruptsBefore was taken
    // stop the copy.
    InterruptsAsBreak breakOnInterrupt;
    const int interruptsBefore = interruptsReceived();
    std::unique_ptr<rescue::SectorSource> source;
    if (api) {
        auto handle = app.api.openDevice(app.session.apiDeviceNumber, app.session.apiDriveLetter, false, true);
        if (!handle) return fail(c, "image: the drive cannot be opened for reading"), 1;
        source = std::make_unique<rescue::ApiDriveSource>(app.api, app.timing, std::move(handle), bps,
                                                          app.session.maxLba.load());
    } else {
        auto pio = std::make_unique<rescue::PioDriveSource>(app.commands, app.pio, app.timing, app.session,
                                                            app.session.maxLba.load(), scanTimeoutMs(c));
        pio->stopRequested = [interruptsBefore] { return interruptsReceived() != interruptsBefore; };
        source = std::move(pio);
    }

    c.err << "korvane-cli: image: copying LBA " << first << ".." << last << " of " << driveNamed(c) << " to "
          << request->to << "\n";
    // Without --map there is nothing to save. The image is synced before the map is written; a
    // failed sync or save is logged as a level-4 line and returns false.
    auto saveMap = [&] {
        if (!request->map) return true;
        std::string error;
        if (image->sync(error) && rescue::saveRescueMap(*request->map, map, mapHeader(c), error)) return true;
        app.eventLog.logEvent(error, 0, 4);
        return false;
    };
    // This save comes before any sector is copied, so a map file that cannot be written ends the
    // run with status 1 before the copy starts.
    if (!saveMap()) return fail(c, "image: the map cannot be kept, so nothing is read"), 1;

    if (request->json) {
        // Standard output carries the one object; a script still sees why on standard error.
        app.eventLog.flush();
        // Only level-4 lines now reach c.err and no other log line is printed; the flush runs
        // before the handler is replaced.
        app.eventLog.onLineFinal = [&c](const std::string& line, const std::string& mark) {
            if (mark == "4") c.err << cliLogLine(line, mark) << "\n";
        };
    }
    const bool showProgress = isatty(STDERR_FILENO) && !c.options.quiet && !request->json;
    uint64_t lastSaveMs = app.timing.tickCount();
    auto lastShown = std::chrono::steady_clock::now();
    bool mapSaveFailed = false;
    rescue::Rescuer rescuer(
        *source, *image, map, options,
        {[&] {
             // A new interrupt requests a break once, the breakRequested test keeping it from
             // repeating; the copy stops on a break or when the session is closing.
             if (interruptsReceived() != interruptsBefore && !app.session.breakRequested) app.commands.requestBreak();
             return app.session.breakRequested || app.session.closing;
         },
         [&] { return app.timing.tickCount(); },
         [&](const std::string& line) { app.eventLog.logEvent(line); },
         [&](const rescue::RescueMap&, const rescue::RescueProgress& p) {
             // A failed periodic save stays recorded in mapSaveFailed, so the final result counts
             // it even when later saves succeed.
             if (app.timing.tickCount() - lastSaveMs >= kMapSaveMs) {
                 lastSaveMs = app.timing.tickCount();
                 mapSaveFailed |= !saveMap();
             }
             // Redrawn at most every 200 ms; the carriage return and the erase-to-end escape
             // redraw one line in place.
             if (showProgress && std::chrono::steady_clock::now() - lastShown > std::chrono::milliseconds(200)) {
                 lastShown = std::chrono::steady_clock::now();
                 c.err << "\r" << progressLine(p) << "\x1b[K" << std::flush;
             }
         }});
    // A break left set before the run would stop it at once, so it is cleared first.
    app.commands.clearBreak();
    rescue::Rescuer::Result result;
    {
        auto bracket = app.commands.bracket();
        result = rescuer.run();
    }
    if (showProgress) c.err << "\r\x1b[K" << std::flush;
    const bool saved = saveMap() && !mapSaveFailed;
    const rescue::RescueProgress p = rescuer.progress();
    // The text is picked by int(result), so these entries must follow Result's enumerator order.
    static const char* results[] = {"done", "broken off", "the drive went away", "the image cannot be written"};
    const std::string resultText = results[int(result)];
    // A destination failure logs the Rescuer's own message; other results log the result and final
    // progress, with mark 4 unless Done.
    app.eventLog.logEvent(result == rescue::Rescuer::Result::DestinationFailed ? rescuer.failure()
                                                                               : "Image " + resultText + ": " + progressLine(p),
                          0, result == rescue::Rescuer::Result::Done ? 0 : 4);
    if (!saved) app.eventLog.logEvent("The rescue map was not saved: a continued run would read everything again", 0, 4);
    app.eventLog.flush();
    if (request->json) printJson(c, summaryJson(c, *request, map, p, first, last, bps, resultText));
    else {
        char line[160];
        std::snprintf(line, sizeof line, "Rescued %llu of %llu bytes (%.2f%%); %zu bad areas, %llu bad sectors\n",
                      (unsigned long long)p.rescuedBytes, (unsigned long long)p.domainBytes,
                      std::floor(p.percent() * 100.0) / 100.0, p.badAreas,
                      (unsigned long long)p.badSectors);
        c.out << line;
    }
    // Example: a Done run with its map saved that rescued 511,488 of 512,000 bytes returns 3; any
    // other result or an unsaved map returns 1.
    if (result != rescue::Rescuer::Result::Done || !saved) return 1;
    return p.rescuedBytes == p.domainBytes ? 0 : 3;
}

} // namespace korvane::cli
