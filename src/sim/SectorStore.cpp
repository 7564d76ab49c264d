/*
 * Keeps a lab drive's sectors either in memory, as zero-filled chunks allocated on first write, or
 * in an image file opened by attachImage. Every read and store checks imageFd_ first, so once an
 * image is attached the chunk map is never used again. write stores through store and then logs
 * the sectors that landed, merging runs that continue the last one. preload stores without
 * logging, and eraseAll logs a single write over the whole drive. The log answers the range
 * queries tests use to prove which sectors changed.
 */
#include "sim/SectorStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::sim {

SectorStore::SectorStore(uint64_t sectors, uint32_t sectorSize) : sectors_(sectors), sectorSize_(sectorSize) {}

// The image descriptor is owned by the store and released with it; in-memory chunks free
// themselves through their unique_ptrs.
SectorStore::~SectorStore() {
    if (imageFd_ >= 0) close(imageFd_);
}

bool SectorStore::attachImage(const std::string& path) {
    // Checked before open, because O_CREAT makes the path exist either way; only an image that did
    // not exist before is seeded from memory.
    const bool existed = access(path.c_str(), F_OK) == 0;
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return false;
    // A device as the image (a spare disk, a loop device) keeps its own size.
    struct stat info {};
    const bool file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Only a regular file is sized to sectors_ * sectorSize_; on failure the new descriptor is
    // closed and any previously attached image stays in use.
    if (file && ftruncate(fd, off_t(sectors_ * sectorSize_)) != 0) {
        close(fd);
        return false;
    }
    // A new image starts with what the store already holds (a lab drive's built contents).
    if (!existed)
        for (auto& [chunk, data] : chunks_) {
            const size_t bytes = size_t(kChunkSectors) * sectorSize_;
            const off_t at = off_t(chunk * kChunkSectors * sectorSize_);
            // The last chunk can run past the drive's end, so it is cut to the sectors that
            // remain. Example: with 1000 sectors, chunk 3 starts at sector 768 and writes 232 *
            // 512 bytes, not 256 * 512.
            const size_t n = std::min<uint64_t>(bytes, (sectors_ - chunk * kChunkSectors) * sectorSize_);
            if (pwrite(fd, data.get(), n, at) != ssize_t(n)) {
                close(fd);
                return false;
            }
        }
    // The old descriptor is swapped out only after the new one is ready. Clearing chunks_
    // afterwards drops the memory copy, so an image that already existed wins over anything held
    // in memory.
    if (imageFd_ >= 0) close(imageFd_);
    imageFd_ = fd;
    chunks_.clear();
    return true;
}

// This is const, but it may insert into the mutable chunk map. read passes create = false, so
// reading never allocates and a missing chunk means zeros.
uint8_t* SectorStore::chunkFor(uint64_t chunk, bool create) const {
    auto it = chunks_.find(chunk);
    if (it != chunks_.end()) return it->second.get();
    if (!create) return nullptr;
    auto mem = std::make_unique<uint8_t[]>(size_t(kChunkSectors) * sectorSize_);
    // A new chunk starts zeroed, so the sectors around the one being stored still read as
    // unwritten.
    std::memset(mem.get(), 0, size_t(kChunkSectors) * sectorSize_);
    uint8_t* p = mem.get();
    chunks_.emplace(chunk, std::move(mem));
    return p;
}

void SectorStore::read(uint64_t lba, uint32_t count, uint8_t* out) const {
    if (imageFd_ >= 0) {
        size_t len = size_t(count) * sectorSize_;
        ssize_t got = pread(imageFd_, out, len, off_t(lba * sectorSize_));
        // A short read, past the file's end or on an error (got = -1), leaves the rest of the
        // buffer zeroed instead of stale.
        if (got < ssize_t(len)) std::memset(out + std::max<ssize_t>(got, 0), 0, len - std::max<ssize_t>(got, 0));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t s = lba + i;
        const uint8_t* chunk = chunkFor(s / kChunkSectors, false);
        uint8_t* dst = out + size_t(i) * sectorSize_;
        if (chunk)
            std::memcpy(dst, chunk + size_t(s % kChunkSectors) * sectorSize_, sectorSize_);
        else
            std::memset(dst, 0, sectorSize_);
    }
}

uint32_t SectorStore::store(uint64_t lba, uint32_t count, const uint8_t* in) {
    if (imageFd_ >= 0) {
        const size_t bytes = size_t(count) * sectorSize_;
        size_t put = 0;
        // A short write goes on with the rest: the next call names the error (no room, a size limit).
        while (put < bytes) {
            const ssize_t n = pwrite(imageFd_, in + put, bytes - put, off_t(lba * sectorSize_ + put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            put += size_t(n);
        }
        // Only whole sectors count. Example: 1000 of 1024 bytes written at sector 10 returns 1, so
        // only sector 10 is logged.
        return uint32_t(put / sectorSize_);
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t s = lba + i;
        uint8_t* chunk = chunkFor(s / kChunkSectors, true);
        std::memcpy(chunk + size_t(s % kChunkSectors) * sectorSize_, in + size_t(i) * sectorSize_, sectorSize_);
    }
    return count;
}

bool SectorStore::write(uint64_t lba, uint32_t count, const uint8_t* in) {
    const uint32_t stored = store(lba, count, in);
    // A store that took nothing is not logged. It still succeeds when nothing was asked for.
    if (stored == 0) return count == 0;
    // A write that starts where the last record ends extends that record. Example: {10, 10}
    // followed by a write of 5 sectors at 20 becomes {10, 15}. Merging happens only while the
    // record's count is below 0x80000000.
    if (!writes_.empty() && writes_.back().lba + writes_.back().count == lba && writes_.back().count < 0x80000000u)
        writes_.back().count += stored;
    else
        writes_.push_back({lba, stored});
    return stored == count;
}

void SectorStore::preload(uint64_t lba, const uint8_t* in, uint32_t count) { store(lba, count, in); }

bool SectorStore::eraseAll() {
    // Truncating to zero and back leaves the file full of holes, so every sector reads as zeros.
    if (imageFd_ >= 0 && (ftruncate(imageFd_, 0) != 0 || ftruncate(imageFd_, off_t(sectors_ * sectorSize_)) != 0))
        return false;
    chunks_.clear();
    // The erase is logged as one write from sector 0. Its count is capped at FFFFFFFFh, the
    // largest a record can hold.
    writes_.push_back({0, uint32_t(std::min<uint64_t>(sectors_, 0xFFFFFFFFu))});
    return true;
}

// Half-open overlap test: a record {10, 5} touches [12, 13) but not [15, 20).
bool SectorStore::writtenWithin(uint64_t lba, uint64_t count) const {
    return std::any_of(writes_.begin(), writes_.end(),
                       [&](const WriteRecord& w) { return w.lba < lba + count && lba < w.lba + w.count; });
}

// True as soon as any record starts before lba or ends past lba + count, even if part of it lies
// inside the range.
bool SectorStore::writtenOutside(uint64_t lba, uint64_t count) const {
    return std::any_of(writes_.begin(), writes_.end(),
                       [&](const WriteRecord& w) { return w.lba < lba || w.lba + w.count > lba + count; });
}

} // namespace korvane::sim
