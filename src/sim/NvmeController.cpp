/*
 * Presents a lab ATA drive as an NVMe controller with one namespace. Admin commands dispatch by
 * opcode to Identify, for the controller or namespace 1, and to Get Log Page, which serves only
 * the SMART/health page. Each fills a zeroed buffer with little-endian fields through the put
 * helpers. Reads and writes go through transfer, which checks the range against the drive's
 * current maximum, calls the drive's media route, turns its system error into an NVMe status, and
 * moves the health counters. Power-on hours are a stored total plus the time since
 * poweredSinceNs_. powerCycle folds the running time into the total, and keptState and
 * restoreKeptState carry the counters between runs.
 */
#include "sim/NvmeController.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace korvane::sim {

namespace nvme = platform::nvme;
namespace syserr = platform::syserr;

namespace {
constexpr uint64_t kNsPerHour = 3600ull * 1000000000ull;
constexpr uint64_t kNsPerMinute = 60ull * 1000000000ull;
// The log and Identify report temperatures in Kelvin, so 36 °C is reported as 309.
constexpr int kKelvin = 273;

// Pads with spaces and truncates to width, with no terminator: "AB" at width 4 becomes "AB  ".
void putText(uint8_t* d, const std::string& text, size_t width) {
    std::memset(d, ' ', width);
    std::memcpy(d, text.data(), std::min(width, text.size()));
}
// Little-endian: put16(d, 0x1234) stores 34 12. Each wider helper is built from two halves of the
// narrower one.
void put16(uint8_t* d, uint16_t v) { d[0] = uint8_t(v), d[1] = uint8_t(v >> 8); }
void put32(uint8_t* d, uint32_t v) { put16(d, uint16_t(v)), put16(d + 2, uint16_t(v >> 16)); }
void put64(uint8_t* d, uint64_t v) { put32(d, uint32_t(v)), put32(d + 4, uint32_t(v >> 32)); }
// A 128-bit counter of which the lab fills the low half.
void put128(uint8_t* d, uint64_t v) { put64(d, v), put64(d + 8, 0); }
// Rounds up to whole thousands: 0 gives 0, 1000 gives 1, 1001 gives 2.
uint64_t thousandsRoundedUp(uint64_t units) { return (units + 999) / 1000; }
} // namespace

NvmeController::NvmeController(std::shared_ptr<AtaDevice> media, LabTime& time)
    : model(media->profile().model), serial(media->profile().serial), firmware(media->profile().firmware),
      media_(std::move(media)), time_(time), poweredSinceNs_(time.nowNs()) {}

uint64_t NvmeController::powerOnHours() const {
    // Integer division drops a partial hour: 1310 stored hours plus 90 minutes of running gives
    // 1311.
    return health.powerOnHours + (time_.nowNs() - poweredSinceNs_) / kNsPerHour;
}

// Work warms the controller: a degree for every 2000 commands, up to 25 above its idle warmth.
int NvmeController::temperatureC() const {
    // For example, 5000 commands add 2 degrees, giving 38 °C. 60000 commands would add 30, which
    // is capped at 25, giving 61 °C.
    return health.temperatureC + int(std::min<uint64_t>(25, (health.hostReads + health.hostWrites) / 2000));
}

uint16_t NvmeController::admin(platform::NvmeCommand& c) {
    // result is cleared on every command. The status is both stored in the command and returned.
    c.result = 0;
    switch (c.opcode) {
    case nvme::AdminIdentify: return c.status = identify(c);
    case nvme::AdminGetLogPage: return c.status = getLogPage(c);
    default: return c.status = nvme::InvalidOpcode | nvme::DoNotRetry;
    }
}

uint16_t NvmeController::identify(platform::NvmeCommand& c) {
    // The buffer is checked before the memset, so a buffer that is too short is never written.
    if (!c.data || c.dataLength < nvme::IdentifyBytes) return nvme::InvalidField | nvme::DoNotRetry;
    std::memset(c.data, 0, nvme::IdentifyBytes);
    // The low byte of cdw10 selects which structure to return.
    switch (c.cdw10 & 0xFF) {
    case nvme::CnsController: identifyController(c.data); return nvme::Success;
    case nvme::CnsNamespace:
        // Namespace 1 is the only namespace.
        if (c.nsid != 1) return nvme::InvalidNamespace | nvme::DoNotRetry;
        identifyNamespace(c.data);
        return nvme::Success;
    default: return nvme::InvalidField | nvme::DoNotRetry;
    }
}

uint16_t NvmeController::getLogPage(platform::NvmeCommand& c) {
    // The upper half of cdw10 counts dwords minus one: 0x7F gives 128 dwords, which is 512 bytes.
    const uint32_t bytes = ((c.cdw10 >> 16) + 1) * 4;
    if ((c.cdw10 & 0xFF) != nvme::LogSmartHealth) return nvme::InvalidLogPage | nvme::DoNotRetry;
    // A request longer than the page is refused. A shorter one gets a prefix: 0x0F asks for 64
    // bytes, and only those 64 are copied.
    if (!c.data || c.dataLength < bytes || bytes > nvme::SmartLogBytes) return nvme::InvalidField | nvme::DoNotRetry;
    uint8_t page[nvme::SmartLogBytes];
    healthLog(page);
    std::memcpy(c.data, page, bytes);
    return nvme::Success;
}

void NvmeController::identifyController(uint8_t* d) const {
    put16(d, vendorId);
    put16(d + 2, vendorId);
    putText(d + 4, serial, 20);
    putText(d + 24, model, 40);
    putText(d + 64, firmware, 8);
    d[77] = 5; // MDTS: 128 KiB transfers
    put16(d + 78, 1);
    put32(d + 80, version);
    put16(d + 256, 0x0002 | 0x0010); // OACS: Format NVM, Device Self-test
    d[261] = 0x02;                    // LPA: command effects log
    d[262] = 63;                      // ELPE: 64 error log entries
    // The thresholds are given in Kelvin: 80 becomes 353.
    put16(d + 266, uint16_t(warningTempC + kKelvin));
    put16(d + 268, uint16_t(criticalTempC + kKelvin));
    // Capacity is the drive's current maximum in blocks times its sector size: 1000000 × 512 gives
    // 512000000 bytes.
    const uint64_t bytes = media_->currentMax() * uint64_t(media_->store().sectorSize());
    put128(d + 280, bytes); // TNVMCAP
    put16(d + 316, 10);     // EDSTT: extended self-test in minutes
    put32(d + 328, 0x3);    // SANICAP: crypto and block erase
    d[512] = 0x66, d[513] = 0x44;
    put32(d + 516, 1);                 // one namespace
    put16(d + 520, 0x0004 | 0x0008);   // ONCS: Dataset Management, Write Zeroes
    d[524] = 0x04;                     // FNA: cryptographic erase in Format NVM
    d[525] = volatileWriteCache ? 1 : 0;
}

void NvmeController::identifyNamespace(uint8_t* d) const {
    const uint64_t blocks = media_->currentMax();
    // Size, capacity and utilization all equal the drive's current block count.
    put64(d, blocks);
    put64(d + 8, blocks);
    put64(d + 16, blocks);
    d[25] = 1; // two LBA formats
    const bool large = media_->store().sectorSize() == 4096;
    // Selects LBA format 1 (4096 bytes) when the media has 4096-byte sectors, otherwise format 0
    // (512 bytes).
    d[26] = large ? 1 : 0;
    d[128 + 2] = 9, d[128 + 3] = 2;  // 512 bytes, good performance
    d[132 + 2] = 12, d[132 + 3] = 0; // 4096 bytes, best performance
    put64(d + 120, 0x0025385A91B00001ull); // EUI-64
}

void NvmeController::healthLog(uint8_t* d) const {
    std::memset(d, 0, nvme::SmartLogBytes);
    const int temp = temperatureC();
    // The stored warning bits are kept, and two more are derived. Spare 8 against threshold 10
    // sets bit 0, and a temperature of 80 °C or more sets bit 1.
    uint8_t warning = health.criticalWarning;
    if (health.availableSpare < health.spareThreshold) warning |= 0x01;
    if (temp >= warningTempC) warning |= 0x02;
    d[0] = warning;
    put16(d + 1, uint16_t(temp + kKelvin));
    d[3] = health.availableSpare;
    d[4] = health.spareThreshold;
    d[5] = health.percentageUsed;
    // The counters are kept in 512-byte units and reported in thousands, rounded up.
    put128(d + 32, thousandsRoundedUp(health.unitsRead));
    put128(d + 48, thousandsRoundedUp(health.unitsWritten));
    put128(d + 64, health.hostReads);
    put128(d + 80, health.hostWrites);
    // Busy time is reported in whole minutes: 90 seconds gives 1.
    put128(d + 96, health.busyNs / kNsPerMinute);
    put128(d + 112, health.powerCycles);
    put128(d + 128, powerOnHours());
    put128(d + 144, health.unsafeShutdowns);
    put128(d + 160, health.mediaErrors);
    put128(d + 176, health.errorLogEntries);
    put32(d + 192, health.warningTempMinutes);
    put32(d + 196, health.criticalTempMinutes);
    // Two further temperatures follow, the second 4 °C below the first: at 38 °C they are 311 and
    // 307.
    put16(d + 200, uint16_t(temp + kKelvin));
    put16(d + 202, uint16_t(temp - 4 + kKelvin));
}

// What the block route's system error is as an NVMe completion; a media error is counted and
// logged, as the controller's error log and health page would show it.
uint16_t NvmeController::mediaStatus(uint32_t systemError, bool writing) {
    // The listed errors are not media errors and are not counted. Every other system error falls
    // through to the counted path below.
    switch (systemError) {
    case syserr::Success: return nvme::Success;
    case syserr::SectorNotFound: return nvme::LbaOutOfRange | nvme::DoNotRetry;
    case syserr::WriteProtect: return nvme::NamespaceWriteProtected | nvme::DoNotRetry;
    case syserr::DeviceNotAvailable:
    case syserr::NotReady: return nvme::NamespaceNotReady;
    default: break;
    }
    ++health.mediaErrors;
    ++health.errorLogEntries;
    return (writing ? nvme::WriteFault : nvme::UnrecoveredReadError) | nvme::DoNotRetry;
}

// One Read or Write: counted as a host command, its data units counted when it succeeds, its
// time counted as the controller's busy time.
template <class Fn> uint16_t NvmeController::transfer(uint64_t lba, uint32_t count, bool writing, Fn&& media) {
    const uint64_t start = time_.nowNs();
    // The range check comes before any counting. An out-of-range request is neither counted as a
    // host command nor adds busy time.
    if (lba + count > media_->currentMax()) return nvme::LbaOutOfRange | nvme::DoNotRetry;
    // The command is counted even when the media then fails.
    ++(writing ? health.hostWrites : health.hostReads);
    const uint16_t status = mediaStatus(media(), writing);
    if (status == nvme::Success)
        (writing ? health.unitsWritten : health.unitsRead) += uint64_t(count) * media_->store().sectorSize() / 512;
    // Busy time includes failed transfers and whatever lab time the media route took.
    health.busyNs += time_.nowNs() - start;
    return status;
}

uint16_t NvmeController::read(uint64_t lba, uint32_t count, uint8_t* out) {
    // The lambda runs the media call only after transfer's range check.
    return transfer(lba, count, false, [&] { return media_->mediaRead(lba, count, out); });
}

uint16_t NvmeController::write(uint64_t lba, uint32_t count, const uint8_t* in) {
    return transfer(lba, count, true, [&] { return media_->mediaWrite(lba, count, in); });
}

void NvmeController::powerCycle(bool clean) {
    // The elapsed hours are folded into the total before the start time resets, so no time is lost
    // or counted twice. 1310 hours plus 2.5 hours stores 1312.
    health.powerOnHours = powerOnHours();
    poweredSinceNs_ = time_.nowNs();
    ++health.powerCycles;
    if (!clean) ++health.unsafeShutdowns;
}

std::string NvmeController::keptState() const {
    std::ostringstream out;
    // The field order must match what restoreKeptState reads. Temperature, spare, wear, warning
    // bits and temperature minutes are not written, so they come back as built.
    out << "nvme-health " << health.unitsRead << " " << health.unitsWritten << " " << health.hostReads << " "
        << health.hostWrites << " " << health.busyNs << " " << health.powerCycles << " " << powerOnHours() << " "
        << health.unsafeShutdowns << " " << health.mediaErrors << " " << health.errorLogEntries << "\n";
    return out.str();
}

// A lab restarted from its kept state has had its power removed and restored.
bool NvmeController::restoreKeptState(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string word;
    // The text is parsed into a copy, so a line that breaks off halfway leaves health as it was.
    NvmeHealth h = health;
    if (!(in >> word) || word != "nvme-health" ||
        !(in >> h.unitsRead >> h.unitsWritten >> h.hostReads >> h.hostWrites >> h.busyNs >> h.powerCycles >>
          h.powerOnHours >> h.unsafeShutdowns >> h.mediaErrors >> h.errorLogEntries))
        return error = "the NVMe health line is missing or damaged", false;
    health = h;
    // Resetting the start time drops any time before the restore. The clean power cycle then adds
    // one cycle and no unsafe shutdown, so a saved count of 42 reloads as 43.
    poweredSinceNs_ = time_.nowNs();
    powerCycle(true);
    return true;
}

} // namespace korvane::sim
