#pragma once

#include <functional>
#include <memory>
#include <string>

namespace korvane::sim {

// One process at a time on a kept lab's folder: its state file and media images are read at the
// start and written at the end of a run, so two runs side by side would interleave their writes
// and the later save would undo the earlier one's changes. The lock is the kernel's (flock), so
// a process that dies lets it go; its file names the holder for whoever waits.
class LabFolderLock {
public:
    static constexpr const char* kLockFile = "lab.lock";

    // Takes the folder (made if missing). When another process holds it, `busy` is told who, and
    // then the call waits for it if `wait`, else fails naming the holder. Null, with the reason,
    // when the folder cannot be locked.
    static std::unique_ptr<LabFolderLock> take(const std::string& dir, bool wait,
                                               const std::function<void(const std::string& holder)>& busy,
                                               std::string& error);
    ~LabFolderLock();
    LabFolderLock(const LabFolderLock&) = delete;
    LabFolderLock& operator=(const LabFolderLock&) = delete;

private:
    explicit LabFolderLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace korvane::sim
