#include "sim/LabFolderLock.h"

#include "platform/SmallFile.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::sim {

namespace {

// "process 1234 (korvane-cli)", from what the holder wrote into the lock file.
std::string holderOf(const std::string& lockPath) {
    auto text = platform::readRegularFile(lockPath, 256);
    if (!text || text->empty()) return "another process";
    while (!text->empty() && (text->back() == '\n' || text->back() == '\0')) text->pop_back();
    return *text;
}

void nameMyself(int fd) {
    std::string me = "process " + std::to_string(::getpid()) + " (" + program_invocation_short_name + ")\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, me.data(), me.size(), 0) != ssize_t(me.size())) (void)::ftruncate(fd, 0);
}

bool lock(int fd, int how) {
    int r;
    do r = ::flock(fd, how);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

} // namespace

std::unique_ptr<LabFolderLock> LabFolderLock::take(const std::string& dir, bool wait,
                                                   const std::function<void(const std::string&)>& busy,
                                                   std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = (std::filesystem::path(dir) / kLockFile).string();
    // Never a FIFO or a device in its place: opened without blocking, and only a regular file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        error = "the lab state folder " + dir + " cannot be locked (" + path + " is not a file of its own)";
        return nullptr;
    }
    if (!lock(fd, LOCK_EX | LOCK_NB)) {
        const bool held = errno == EWOULDBLOCK;
        const std::string holder = holderOf(path);
        if (held && busy) busy(holder);
        if (!held || !wait || !lock(fd, LOCK_EX)) {
            ::close(fd);
            error = "the lab state folder " + dir + " is in use by " + holder;
            return nullptr;
        }
    }
    nameMyself(fd);
    return std::unique_ptr<LabFolderLock>(new LabFolderLock(fd));
}

LabFolderLock::~LabFolderLock() {
    // The name goes first, so a later reader never sees a holder that has gone; the lock itself
    // goes with the descriptor whatever happens to the name.
    [[maybe_unused]] const int cleared = ::ftruncate(fd_, 0);
    ::close(fd_);
}

} // namespace korvane::sim
