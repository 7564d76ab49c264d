/*
 * Names each disk variant for listings and works out the geometry the operating system would
 * report for a lab disk. The variant alone picks the media type, drive kind, heads and sectors per
 * track. The sector size and the cylinder count come from the attached drive, the latter from its
 * current maximum LBA.
 */
#include "sim/LabDisk.h"

namespace korvane::sim {

const char* variantName(DiskVariant v) {
    switch (v) {
    case DiskVariant::InternalSata: return "internal disk: SMART, IDE pass-through, SAT, SCSI";
    case DiskVariant::UsbBridge: return "USB bridge: SAT and SCSI";
    case DiskVariant::NonAta: return "non-ATA disk: SCSI only";
    case DiskVariant::RemovableFlash: return "removable flash: SCSI only";
    case DiskVariant::VirtualDisk: return "virtual disk: transfers only";
    case DiskVariant::Nvme: return "NVMe: admin commands and transfers";
    }
    // Reached only for a value outside the enumerators, since every named variant returns above.
    return "";
}

platform::DiskGeometry LabDisk::geometry() const {
    platform::DiskGeometry g;
    g.bytesPerSector = sectorSize();
    switch (variant) {
    case DiskVariant::RemovableFlash:
        g.mediaType = 11;
        g.kind = platform::DriveKind::Removable;
        g.tracksPerCylinder = 255;
        g.sectorsPerTrack = 63;
        break;
    case DiskVariant::VirtualDisk:
        // An image-backed disk whose geometry no physical drive would have.
        g.mediaType = 12;
        g.kind = platform::DriveKind::Virtual;
        g.tracksPerCylinder = 16;
        g.sectorsPerTrack = 47;
        break;
    case DiskVariant::Nvme:
        // The system's made-up geometry of a disk that has none.
        g.mediaType = 12;
        g.kind = platform::DriveKind::Nvme;
        g.tracksPerCylinder = 64;
        g.sectorsPerTrack = 32;
        break;
    default:
        g.mediaType = 12;
        g.kind = platform::DriveKind::HardDisk;
        g.tracksPerCylinder = 255;
        g.sectorsPerTrack = 63;
    }
    // Only whole cylinders count: 976000000 sectors over 255 × 63 = 16065 give 60753 cylinders,
    // and the last 3055 sectors go uncounted.
    g.cylinders = sectors() / (uint64_t(g.tracksPerCylinder) * g.sectorsPerTrack);
    return g;
}

} // namespace korvane::sim
