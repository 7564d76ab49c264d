/*
 * Carries out drive access through the operating system's disk devices: it opens a drive by number
 * or letter, moves sectors at byte offsets, and sends SCSI, SAT ATA pass-through, SMART and IDE
 * pass-through requests. Each request first passes the WriteGuard, and the session's flags, sector
 * size and shared transfer buffer drive how sectors are moved. Every SCSI request goes through
 * scsiRequest, which leaves its sense bytes, status, system error and first data bytes in sat_.
 * That record is what the verify, inquiry, capacity and ATA paths read back afterwards, so a later
 * request overwrites what an earlier one left. lastError_ holds the system error code of the last
 * open, transfer or verify.
 */
#include "access/ApiAccess.h"

#include "platform/AtaCommandTable.h"

#include "platform/SystemErrors.h"

#include <algorithm>
#include <cstring>

namespace korvane::access {

using platform::DiskHandle;
using platform::ScsiRequest;

namespace {

// Packs the seven ATA register bytes into a TaskFile, so that guard checks and pass-through calls
// all build registers the same way.
platform::TaskFile taskFile(uint8_t features, uint8_t count, uint8_t lbaLow, uint8_t lbaMid, uint8_t lbaHigh,
                            uint8_t device, uint8_t command) {
    return platform::TaskFile::of(features, count, lbaLow, lbaMid, lbaHigh, device, command);
}

// Strips leading and trailing spaces only: "  AB  " gives "AB", and a string that is empty or all
// spaces gives an empty string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Protocol and flag bytes of the two pass-through forms, by direction.
struct PassThroughBytes {
    // The protocol and flag bytes for the sixteen-byte command form, then for the twelve-byte
    // form.
    uint8_t p16, f16, p12, f12;
};
// Indexed by the integer value of ApiAccess::Direction (None 0, In 1, Out 2, Registers 3), so the
// order of the rows must follow that enum.
constexpr PassThroughBytes kPassThrough[4] = {
    {0x07, 0x0C, 0x06, 0x00}, {0x09, 0x0E, 0x08, 0x0E}, {0x0B, 0x06, 0x0A, 0x00}, {0x1F, 0x0B, 0x1E, 0x00}};

} // namespace

ApiAccess::ApiAccess(platform::DiskDevices& devices, DriveSession& session, WriteGuard& guard,
                     platform::SystemFacts& facts, form::UiThread& ui, LogFn log)
    : devices_(devices), session_(session), guard_(guard), facts_(facts), ui_(ui), log_(std::move(log)) {}

// Pumps events only when called on the UI thread; a call from a worker thread does nothing here.
void ApiAccess::processEvents() {
    if (ui_.isUiThread()) ui_.processEvents();
}

ApiAccess::Handle ApiAccess::openDevice(uint8_t number, char letter, bool exclusive, bool forReading) {
    if (!session_.ntFamily) return nullptr;
    uint32_t error = 0;
    // Number 255 opens the logical drive `letter`. Otherwise exclusive wins over forReading, and
    // neither flag gives a plain physical open.
    Handle h = number == 255 ? devices_.openLogical(letter, error)
               : exclusive   ? devices_.openPhysicalExclusive(number, error)
               : forReading  ? devices_.openPhysicalForReading(number, error)
                             : devices_.openPhysical(number, error);
    // Set after every open attempt, so a caller can read why a null handle came back, for example
    // a sharing violation.
    lastError_ = error;
    return h;
}

// ------------------------------------------------------------------------------------------
// Positioned transfers
// ------------------------------------------------------------------------------------------

namespace {
// An absurd LBA must fail as out of range, not wrap into a small byte offset.
bool byteRangeFits(uint64_t lba, uint32_t count, uint32_t bytesPerSector) {
    // A zero sector size would make the division below divide by zero.
    if (bytesPerSector == 0) return false;
    // The byte length goes out as a 32-bit count, so larger transfers are refused here. For
    // example, 256 sectors of 512 bytes is 131072 bytes and passes.
    if (uint64_t(count) * bytesPerSector > UINT32_MAX) return false;
    // Checks the highest start that keeps lba*bps + count*bps within 64 bits. With bps 512 and
    // count 256, lba may be at most (2^64-1-131072)/512.
    return lba <= (UINT64_MAX - uint64_t(count) * bytesPerSector) / bytesPerSector;
}
} // namespace

uint32_t ApiAccess::apiReadSectors(DiskHandle* h, uint32_t count, uint8_t* buffer, uint32_t bytesPerSector,
                                   uint64_t lba) {
    if (!h) return 0;
    if (!byteRangeFits(lba, count, bytesPerSector)) return 0;
    // Marks the session as reading only for the length of the system call.
    session_.readActive = true;
    uint32_t done = 0;
    uint32_t err = h->read(lba * bytesPerSector, buffer, count * bytesPerSector, done);
    session_.readActive = false;
    lastError_ = err;
    // A failed read returns 0 even if some bytes moved, so callers compare the result with the
    // full byte count they asked for.
    return err == 0 ? done : 0;
}

uint32_t ApiAccess::apiWriteSectors(DiskHandle* h, uint32_t count, const uint8_t* buffer, uint32_t bytesPerSector,
                                    uint64_t lba) {
    if (!h) return 0;
    if (!byteRangeFits(lba, count, bytesPerSector)) return 0;
    // The guard judges the write by sector range before any flag is set or any byte is sent. A
    // refusal looks like a system access-denied error.
    if (!guard_.allowSectorWrite(lba, count)) {
        lastError_ = platform::syserr::AccessDenied;
        return 0;
    }
    session_.writeActive = true;
    uint32_t done = 0;
    uint32_t err = h->write(lba * bytesPerSector, buffer, count * bytesPerSector, done);
    session_.writeActive = false;
    lastError_ = err;
    return err == 0 ? done : 0;
}

bool ApiAccess::apiVerifySectors(DiskHandle* h, uint16_t count, uint64_t lba) {
    // The read route needs the whole span to fit the shared transfer buffer. Its result counts as
    // good only when every requested byte came back.
    if (verifyByReads_) {
        const uint32_t bps = session_.bytesPerSector;
        if (uint64_t(count) * bps > SharedBuffers::kTransferBytes) return false;
        return apiReadSectors(h, count, session_.buffers.transferBuffer(), bps, lba) == uint64_t(count) * bps;
    }
    uint32_t result;
    // Blocks whose end passes 32 bits use the sixteen-byte form with an eight-byte LBA. For
    // example, lba 0xFFFFFFF0 with count 256 takes this branch, and gets a 30-second timeout
    // instead of 5.
    if (lba + count > 0xFFFFFFFFull) {
        uint8_t cdb[16] = {0x8F, 0x00};
        // Writes the LBA big-endian into bytes 2 to 9, most significant byte first.
        for (int i = 0; i < 8; ++i) cdb[2 + i] = uint8_t(lba >> (56 - 8 * i));
        cdb[10] = cdb[11] = 0;
        cdb[12] = uint8_t(count >> 8);
        cdb[13] = uint8_t(count);
        result = scsiRequest(h, cdb, 16, ScsiRequest::Direction::None, nullptr, 0, 30);
    } else {
        // Ten-byte form: a four-byte big-endian LBA in bytes 2-5 and a two-byte count in bytes
        // 7-8.
        uint8_t cdb[10] = {0x2F, 0x08, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba),
                           0x00, uint8_t(count >> 8), uint8_t(count), 0x00};
        result = scsiRequest(h, cdb, 10, ScsiRequest::Direction::None, nullptr, 0, 5);
    }
    // A request the device answered with CHECK CONDITION says why in its sense data.
    if (result == 0) lastError_ = 0;
    else if (sat_.systemError != 0) lastError_ = sat_.systemError;
    else lastError_ = platform::systemErrorFromSense(sat_.senseAndData.data(), 24);
    return result == 0;
}

bool ApiAccess::chooseVerifyRoute(DiskHandle* h, uint64_t lba) {
    // Cleared first, so that the trial below goes out as a real VERIFY and not as reads.
    verifyByReads_ = false;
    if (apiVerifySectors(h, 1, lba)) return true;
    // Refused as a request or as an unknown operation: the device has no VERIFY of its own.
    const uint8_t* sense = sat_.senseAndData.data();
    // Sense key 5 (ILLEGAL REQUEST) with additional sense code 0x20 (invalid operation code)
    // counts only when the system itself carried the request.
    const bool unknownOperation = sat_.systemError == 0 && (sense[2] & 0x0F) == 0x05 && sense[12] == 0x20;
    const bool refused = sat_.systemError == platform::syserr::InvalidFunction ||
                         sat_.systemError == platform::syserr::InvalidParameter ||
                         sat_.systemError == platform::syserr::NotSupported;
    // A VERIFY that fails for any other reason, such as a bad sector at `lba`, keeps the VERIFY
    // route, and the call still returns true.
    verifyByReads_ = unknownOperation || refused;
    return !verifyByReads_;
}

// ------------------------------------------------------------------------------------------
// SMART request and IDE pass-through
// ------------------------------------------------------------------------------------------

bool ApiAccess::smartCommand(uint8_t number, uint32_t dataSize, const platform::TaskFile& regs) {
    // Opens a fresh handle per command, using the session's drive letter when `number` is 255.
    Handle h = openDevice(number, session_.apiDriveLetter);
    if (!h) {
        if (number == 255)
            log_(std::string("Unable to open logical drive ") + session_.apiDriveLetter + ":", 0, 4);
        else
            log_("Unable to open physical drive #" + std::to_string(number), 0, 4);
        return false;
    }
    // Checked after the open, so a refused command still reports an unopenable drive first.
    if (!guard_.allowAta(regs, false)) return false;
    processEvents();
    platform::TaskFile r = regs;
    // The drive/head byte names the device of an IDE pair by the drive number's lowest bit.
    r.device = uint8_t(r.device | ((number & 1) << 4));
    // The buffer is cleared each time, so a short answer never shows bytes left from an earlier
    // command. Its first 16 bytes stay a header, and data starts at offset 16.
    std::fill(smartOut_.begin(), smartOut_.end(), 0);
    // Capped at the buffer size minus that header: 65553 - 16 = 65537 bytes. A 512-byte request
    // passes unchanged.
    uint32_t size = std::min<uint32_t>(dataSize, uint32_t(smartOut_.size() - 16));
    const bool ok = h->smartRequest(r, size ? smartOut_.data() + 16 : nullptr, size) == 0;
    if (ok && size == 0) {
        // A command without data answers in its registers, which land where the data would.
        const uint8_t back[8] = {r.error, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.status, 0};
        std::memcpy(smartOut_.data() + 16, back, sizeof back);
    }
    return ok;
}

bool ApiAccess::apiSmartCommand(uint8_t number, uint32_t dataSize, uint8_t features, uint8_t count, uint8_t lbaLow,
                                uint8_t lbaMid, uint8_t lbaHigh, uint8_t device, uint8_t command) {
    // Both entry points require API mode; only this one also refuses a drive marked non-ATA.
    if (session_.accessMode != AccessMode::Api || nonAtaDrive_) return false;
    return apiSmartCommandAnyDrive(number, dataSize, features, count, lbaLow, lbaMid, lbaHigh, device, command);
}

bool ApiAccess::apiSmartCommandAnyDrive(uint8_t number, uint32_t dataSize, uint8_t features, uint8_t count,
                                        uint8_t lbaLow, uint8_t lbaMid, uint8_t lbaHigh, uint8_t device,
                                        uint8_t command) {
    if (session_.accessMode != AccessMode::Api) return false;
    platform::TaskFile regs = taskFile(features, count, lbaLow, lbaMid, lbaHigh, device, command);
    return smartCommand(number, dataSize, regs);
}

bool ApiAccess::apiIdePassThrough(uint32_t dataSize, uint8_t features, uint8_t count, uint8_t lbaLow,
                                  uint8_t lbaMid, uint8_t lbaHigh, uint8_t device, uint8_t command,
                                  std::array<uint8_t, 8>& registers) {
    platform::TaskFile regs = taskFile(features, count, lbaLow, lbaMid, lbaHigh, device, command);
    if (!guard_.allowAta(regs, false)) return false;
    Handle h = openSelected();
    if (!h) return false;
    // Capped so that the 12-byte header plus data fits idePass_: 65535 - 12 = 65523 bytes at most,
    // which also keeps the fill below in bounds.
    dataSize = std::min<uint32_t>(dataSize, 0xFFFF - 12);
    std::fill(idePass_.begin(), idePass_.begin() + dataSize + 12, 0);
    uint8_t* head = idePass_.data();
    // The header is eight input register bytes followed by the four-byte data size, with data from
    // offset 12.
    const uint8_t in[8] = {features, count, lbaLow, lbaMid, lbaHigh, device, command, 0};
    std::memcpy(head, in, 8);
    std::memcpy(head + 8, &dataSize, 4);
    bool ok = h->idePassThrough(regs, dataSize ? idePassData() : nullptr, dataSize, false) == 0;
    // After the call the header's register bytes are replaced with what the device returned, the
    // same bytes handed back in `registers`.
    const uint8_t out[8] = {regs.error, regs.count, regs.lbaLow, regs.lbaMid, regs.lbaHigh, regs.device, regs.status, 0};
    std::memcpy(head, out, 8);
    std::memcpy(registers.data(), out, 8);
    return ok;
}

// ------------------------------------------------------------------------------------------
// SCSI pass-through and the SAT ATA pass-through
// ------------------------------------------------------------------------------------------

uint32_t ApiAccess::scsiRequest(DiskHandle* h, const uint8_t* cdb, uint8_t cdbLength, ScsiRequest::Direction dir,
                                uint8_t* data, uint32_t length, uint32_t timeout) {
    // A null handle, for example from a failed open, fails at once and leaves sat_ as it was.
    if (!h) return platform::syserr::AccessDenied;
    if (!guard_.allowCdb(cdb, cdbLength)) {
        // A guard refusal still resets the record, so readers of sat_ do not see the previous
        // device's answer.
        sat_.senseAndData.fill(0);
        sat_.systemError = platform::syserr::AccessDenied;
        sat_.dataBytes = 0;
        return platform::syserr::AccessDenied;
    }
    ScsiRequest r;
    // Copies at most the request's CDB capacity, while the declared length is kept as given.
    std::memcpy(r.cdb, cdb, std::min<size_t>(cdbLength, sizeof r.cdb));
    r.cdbLength = cdbLength;
    r.direction = dir;
    r.data = data;
    r.dataLength = length;
    r.timeoutSeconds = timeout;
    uint32_t err = h->scsiPassThrough(r);
    uint32_t result;
    sat_.senseAndData.fill(0);
    if (err == 0) {
        std::memcpy(sat_.senseAndData.data(), r.sense, 24);
        if (data && dir == ScsiRequest::Direction::In)
            std::memcpy(sat_.senseAndData.data() + 32, data, std::min<uint32_t>(r.dataTransferred, 96));
        sat_.scsiStatus = r.scsiStatus;
        sat_.dataBytes = r.dataTransferred;
        sat_.systemError = 0;
        // A non-zero SCSI status counts as failure only when sense data came back (first sense
        // byte non-zero). The result is then 1, not a system code.
        result = (r.scsiStatus == 0 || r.sense[0] == 0) ? 0 : 1;
    } else {
        // Only a request the system carried counts: a refused one is a failure whatever its code.
        sat_.systemError = err;
        // On a system failure the error code itself sits in the first four bytes, where sense
        // would be.
        std::memcpy(sat_.senseAndData.data(), &err, 4);
        sat_.dataBytes = 0;
        result = err;
    }
    // Runs after every request, which keeps the UI responsive when long request sequences run on
    // the UI thread.
    processEvents();
    return result;
}

bool ApiAccess::apiAtaCommand(uint8_t number, uint16_t count, Direction direction, uint8_t features,
                              uint8_t sectorCount, uint8_t lbaLow, uint8_t lbaMid, uint8_t lbaHigh, uint8_t device,
                              uint8_t command) {
    // Asked once here, so that the twelve-byte retry of a refused command is not refused twice.
    if (!guard_.allowAta(taskFile(features, sectorCount, lbaLow, lbaMid, lbaHigh, device, command), false))
        return false;
    Handle h = openDevice(number, session_.apiDriveLetter);
    // A register-return request gets a 16-byte answer buffer. Data directions get 512 bytes per
    // sector; for example, count 8 gives 4096.
    uint32_t length = direction == Direction::Registers ? 16u : uint32_t(count) * 512u;
    // The buffer grows and is never shrunk, so its size reflects the largest request so far.
    if (apiData_.size() < length) apiData_.resize(length);
    ScsiRequest::Direction dir = direction == Direction::None  ? ScsiRequest::Direction::None
                                 : direction == Direction::Out ? ScsiRequest::Direction::Out
                                                               : ScsiRequest::Direction::In;
    // The buffer pointer is taken before the no-data length is zeroed, so a None request can pass
    // a pointer with length 0.
    uint8_t* data = length ? apiData_.data() : nullptr;
    if (direction == Direction::None) length = 0;
    const PassThroughBytes& pt = kPassThrough[int(direction)];
    const uint8_t cdb16[16] = {0x85, pt.p16, pt.f16, 0, features, 0, sectorCount, 0, lbaLow, 0, lbaMid, 0,
                               lbaHigh, device, command, 0};
    // A null handle makes scsiRequest fail at once, and so does the retry.
    uint32_t result = scsiRequest(h.get(), cdb16, 16, dir, data, length, sat_.timeoutSeconds);
    if (result != 0) {
        const uint8_t cdb12[12] = {0xA1, pt.p12, pt.f12, features, sectorCount, lbaLow, lbaMid, lbaHigh,
                                   device, command, 0, 0};
        result = scsiRequest(h.get(), cdb12, 10, dir, data, length, sat_.timeoutSeconds);
    }
    if (direction == Direction::Registers) {
        const uint8_t* d = apiData_.data();
        // The returned registers are read from the 16 answer bytes at offsets 3, 5, 7, 9, 11, 12
        // and 13. This happens whether or not the request succeeded.
        returnedTaskFile_ = {0, d[3], d[5], d[7], d[9], d[11], d[12], d[13]};
    }
    return result == 0;
}

// The unit serial number page (VPD 80h), where SCSI disks keep their serial: the standard
// INQUIRY's bytes 36-55 are vendor-specific. Empty when the device has no such page.
std::string ApiAccess::unitSerialNumber(DiskHandle* h) {
    uint8_t data[255] = {};
    // An INQUIRY with the vital-product-data bit set asks for page 80h, with an allocation length
    // of 255.
    const uint8_t cdb[6] = {0x12, 0x01, 0x80, 0, sizeof data, 0};
    if (scsiRequest(h, cdb, 6, ScsiRequest::Direction::In, data, sizeof data, 5) != 0 || sat_.scsiStatus != 0 ||
        data[1] != 0x80)
        return {};
    // Stops at the shortest of the page's own length, the bytes actually moved and the buffer.
    // Page length 12 with 40 bytes moved gives end 16, so bytes 4 to 15 are read.
    const uint32_t end = std::min<uint32_t>(4u + data[3], std::min<uint32_t>(sat_.dataBytes, sizeof data));
    std::string serial;
    // Bytes outside printable ASCII become spaces and are trimmed away afterwards.
    for (uint32_t i = 4; i < end; ++i) serial.push_back(data[i] < 32 || data[i] > 126 ? ' ' : char(data[i]));
    return trim(serial);
}

bool ApiAccess::apiScsiInquiry(DiskHandle* h) {
    // A failed INQUIRY leaves nothing of the previous device's answer behind.
    scsiModel_.clear();
    scsiRevision_.clear();
    scsiSerial_.clear();
    // Asked first, so the request last recorded stays the standard INQUIRY.
    const std::string unitSerial = unitSerialNumber(h);
    uint8_t data[255] = {};
    // The standard INQUIRY asks for 0x60 (96) bytes into a zeroed 255-byte buffer, so bytes it did
    // not return read as zero.
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 0x60, 0};
    if (scsiRequest(h, cdb, 6, ScsiRequest::Direction::In, data, sizeof data, 5) != 0 || sat_.scsiStatus != 0)
        return false;
    auto text = [&](size_t from, size_t n) {
        std::string s;
        // Control bytes become spaces so that trim can remove them.
        for (size_t i = from; i < from + n; ++i) s.push_back(data[i] < 32 ? ' ' : char(data[i]));
        return s;
    };
    scsiModel_ = trim(text(8, 40));
    scsiRevision_ = trim(text(32, 4));
    std::string serial = text(36, 20);
    // The standard answer's serial is kept only if every byte lies between '0' and 'Z'. The page
    // 80h serial, when there is one, takes precedence, and "not available" is the last resort.
    bool printable = std::all_of(serial.begin(), serial.end(), [](char c) { return c >= '0' && c <= 'Z'; });
    scsiSerial_ = !unitSerial.empty() ? unitSerial : printable ? trim(serial) : "not available";
    return true;
}

bool ApiAccess::apiStartStopUnit(DiskHandle* h) {
    const uint8_t cdb[6] = {0x1B, 0, 0, 0, 0, 0};
    // A six-byte START STOP UNIT with every field zero, given 20 seconds.
    return scsiRequest(h, cdb, 6, ScsiRequest::Direction::None, nullptr, 0, 20) == 0;
}

bool ApiAccess::apiReadCapacity(DiskHandle* h, uint32_t& lastLba, uint32_t& blockLength) {
    uint8_t data[10] = {};
    const uint8_t cdb[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (scsiRequest(h, cdb, 10, ScsiRequest::Direction::In, data, sizeof data, 5) != 0 || sat_.scsiStatus != 0)
        return false;
    // The last LBA is big-endian in bytes 0 to 3. The block length is taken from bytes 6 and 7
    // only.
    lastLba = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    blockLength = uint32_t(data[6]) << 8 | data[7];
    return true;
}

ApiDriveSize ApiAccess::apiGetGeometry(DiskHandle* h) {
    ApiDriveSize size;
    bool haveTotal = false;
    uint32_t last = 0, block = 0;
    if (apiReadCapacity(h, last, block)) {
        size.bytesPerSector = uint16_t(block);
        // An all-ones last LBA means the capacity does not fit the ten-byte answer, so the size is
        // left to the geometry path.
        if (last != 0xFFFFFFFFu) {
            size.totalSectors = uint64_t(last) + 1;
            size.sectorsPerTrack = 63;
            size.tracksPerCylinder = 16;
            // The made-up geometry is 63 sectors by 16 heads, which is 1008 sectors per cylinder.
            // For example, 2016 sectors give 2 cylinders.
            size.cylinders = size.totalSectors / 1008;
            size.mediaType = 0;
            haveTotal = true;
            // With drive typing skipped, capacity alone is enough, and the geometry request is
            // never made.
            if (session_.skipDriveType) {
                if (size.bytesPerSector == 0) size.bytesPerSector = 512;
                return size;
            }
        }
    }
    platform::DiskGeometry g;
    // Without a geometry the shape falls back to 512-byte, 63-sector values, and a total from READ
    // CAPACITY is kept.
    if (!h || h->geometry(g) != 0) {
        size.bytesPerSector = 512;
        size.sectorsPerTrack = 63;
        size.tracksPerCylinder = 0;
        size.cylinders = 0;
        size.mediaType = 0;
        if (!haveTotal) size.totalSectors = 0;
    } else {
        size.bytesPerSector = uint16_t(g.bytesPerSector);
        size.sectorsPerTrack = g.sectorsPerTrack;
        size.mediaType = g.mediaType;
        size.kind = g.kind;
        size.cylinders = g.cylinders;
        size.tracksPerCylinder = g.tracksPerCylinder;
        // The device's own size in bytes is exact; whole cylinders of a made-up geometry cut the
        // tail off (384 sectors of a 3 TiB image).
        uint64_t bytes = 0;
        // A total already taken from READ CAPACITY is never replaced here, even though the sector
        // size and shape come from the geometry.
        if (!haveTotal && g.bytesPerSector != 0 && h->size(bytes) == 0) size.totalSectors = bytes / g.bytesPerSector;
        else if (!haveTotal) size.totalSectors = g.cylinders * g.tracksPerCylinder * g.sectorsPerTrack;
    }
    // Guards every path against a reported sector size of zero.
    if (size.bytesPerSector == 0) size.bytesPerSector = 512;
    return size;
}

// ------------------------------------------------------------------------------------------
// The API branch of the sector commands
// ------------------------------------------------------------------------------------------

void ApiAccess::stampBlock(uint8_t* buffer, uint16_t count, uint64_t lba) {
    // Each field is padded with spaces or cut to exactly 16 bytes.
    auto field = [](std::string text, uint8_t* at) {
        text.resize(16, ' ');
        std::memcpy(at, text.data(), 16);
    };
    // Time and date once per block, the LBA per sector.
    std::string t = facts_.timeText(), d = facts_.dateText();
    for (uint16_t i = 0; i < count; ++i) {
        // Sectors are stamped at a 512-byte stride whatever the session's sector size, in the
        // first 48 bytes of each.
        uint8_t* sector = buffer + size_t(512) * i;
        field("LBA " + std::to_string(lba + i) + "           ", sector);
        field("Time " + t + "       ", sector + 16);
        field("Date " + d + "       ", sector + 32);
    }
}

bool ApiAccess::issueSectorCommand(DiskHandle* handle, uint16_t count, uint8_t command, uint64_t lba) {
    uint32_t bps = session_.bytesPerSector;
    uint8_t* buffer = session_.buffers.transferBuffer();
    uint64_t bytes = uint64_t(count) * bps;
    switch (command) {
    case 0x20:
        if (bytes > SharedBuffers::kTransferBytes) return false;
        // The block must fit the transfer buffer. Success means every byte of every sector came
        // back.
        return apiReadSectors(handle, count, buffer, bps, lba) == bytes;
    case 0x30:
        if (bytes > SharedBuffers::kTransferBytes) return false;
        // Stamping changes the buffer before the write, so what reaches the disk carries the
        // stamps.
        if (session_.stampWrites) stampBlock(buffer, count, lba);
        return apiWriteSectors(handle, count, buffer, bps, lba) == bytes;
    case 0x40: return apiVerifySectors(handle, count, lba);
    // Reads exactly one sector into the transfer buffer, whatever `count` says.
    case 0x70: return apiReadSectors(handle, 1, buffer, bps, lba) == bps;
    default: {
        // A command without address or data has nothing to carry in API mode; anything else this
        // route cannot send is refused rather than reported done.
        const platform::AtaCommandInfo& info = platform::ataCommand(command);
        // Such commands are reported as done without anything being sent to the device.
        return info.known() && !info.addressed && info.data == platform::AtaCommandInfo::Data::None;
    }
    }
}

bool ApiAccess::readOneSector(uint8_t* buffer, uint64_t lba) {
    Handle h = openSelected();
    if (!h) return false;
    uint32_t bps = session_.bytesPerSector;
    // The caller's buffer must hold a whole sector of up to 512 bytes.
    if (bps <= 512) return apiReadSectors(h.get(), 1, buffer, bps, lba) == bps;
    // A larger sector goes through the transfer buffer; the caller's buffer holds its first 512 bytes.
    uint8_t* big = session_.buffers.transferBuffer();
    if (apiReadSectors(h.get(), 1, big, bps, lba) != bps) return false;
    std::memcpy(buffer, big, 512);
    return true;
}

bool ApiAccess::writeOneSector(const uint8_t* buffer, uint64_t lba) {
    // Opened as a write scan opens: refused while the system or another program holds the disk.
    Handle h = openDevice(session_.apiDeviceNumber, session_.apiDriveLetter, true);
    if (!h) {
        if (lastError_ == platform::syserr::SharingViolation)
            log_("[API] The disk is in use by the system (mounted, swap or held by another device): "
                 "a sector is not written to it",
                 0, 4);
        return false;
    }
    uint32_t bps = session_.bytesPerSector;
    if (bps <= 512) return apiWriteSectors(h.get(), 1, buffer, bps, lba) == bps;
    // Read, patch the first 512 bytes, write back: the rest of a large sector stays as it was.
    uint8_t* big = session_.buffers.transferBuffer();
    if (apiReadSectors(h.get(), 1, big, bps, lba) != bps) return false;
    std::memcpy(big, buffer, 512);
    // Writes the whole large sector back, with only its first 512 bytes replaced by the caller's
    // data.
    return apiWriteSectors(h.get(), 1, big, bps, lba) == bps;
}

} // namespace korvane::access
