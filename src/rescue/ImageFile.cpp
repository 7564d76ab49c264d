/*
 * Inspects a destination path and opens it as a rescue image written at absolute offsets.
 * inspectDestination sorts the path into missing, regular file or block device and finds its size
 * before anything is opened for writing. ImageFile::open then creates or reuses a regular file,
 * lengthening it when it is short. write and sync then work on the one descriptor the object owns
 * until its destructor closes it.
 */
#include "rescue/ImageFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::rescue {

bool inspectDestination(const std::string& path, DestinationFacts& facts, std::string& error) {
    facts = {};
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing path is not an error: facts stay at their defaults, with exists false.
        if (errno == ENOENT) return true;
        return error = path + ": " + std::strerror(errno), false;
    }
    facts.exists = true;
    if (S_ISREG(st.st_mode)) {
        facts.size = uint64_t(st.st_size);
        return true;
    }
    if (!S_ISBLK(st.st_mode)) return error = path + " is neither a file nor a block device", false;
    facts.blockDevice = true;
    facts.device = st.st_rdev;
    // The capacity is asked of the device itself with BLKGETSIZE64, through a descriptor opened
    // read-only and closed straight after the query.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error = path + ": " + std::strerror(errno), false;
    uint64_t bytes = 0;
    const bool sized = ::ioctl(fd, BLKGETSIZE64, &bytes) == 0;
    ::close(fd);
    if (!sized) return error = path + ": its size cannot be read", false;
    facts.size = bytes;
    return true;
}

std::unique_ptr<ImageFile> ImageFile::open(const std::string& path, uint64_t bytes, std::string& error) {
    // There is no O_TRUNC, so an existing image keeps its contents, and the ftruncate below only
    // ever lengthens it, never shortens it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return error = "the image " + path + " cannot be opened: " + std::strerror(errno), nullptr;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return error = "the image " + path + " is not a regular file", nullptr;
    }
    if (uint64_t(st.st_size) < bytes && ::ftruncate(fd, off_t(bytes)) != 0) {
        error = "the image " + path + " cannot be made " + std::to_string(bytes) + " bytes long: " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ImageFile>(new ImageFile(fd, path));
}

ImageFile::~ImageFile() { ::close(fd_); }

bool ImageFile::write(uint64_t offset, const uint8_t* data, size_t bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes) {
        // pwrite may write less than asked, so the loop continues at the advanced offset. EINTR
        // retries, and a write of zero bytes is reported as ENOSPC because errno says nothing
        // then.
        const ssize_t n = ::pwrite(fd_, data + done, bytes - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return error = "the image " + path_ + " cannot be written: " + std::strerror(n < 0 ? errno : ENOSPC), false;
        done += size_t(n);
    }
    return true;
}

bool ImageFile::sync(std::string& error) {
    if (::fdatasync(fd_) == 0) return true;
    return error = "the image " + path_ + " cannot be flushed: " + std::strerror(errno), false;
}

} // namespace korvane::rescue
