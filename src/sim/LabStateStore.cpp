/*
 * Keeps a lab in a folder between runs. open reads the one state file and checks its header, its
 * profile line and each "drive i" and "nvme i" section against the built lab. It test-restores
 * every section on a throwaway copy of its device, then attaches each drive's media image, and
 * only after that applies the state to the real devices. save writes the same layout to a
 * temporary file, syncs it, and renames it over the old file. Every check that fails returns false
 * with a reason, and no saved state has been applied by then.
 */
#include "sim/LabStateStore.h"

#include "platform/SmallFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace korvane::sim {

namespace fs = std::filesystem;

namespace {
// Drive i's media is the file "drive-i.img" in the folder, so drive 2 of "lab" uses
// "lab/drive-2.img". The index is the drive's position in lab.drives().
std::string imagePath(const std::string& dir, size_t i) { return (fs::path(dir) / ("drive-" + std::to_string(i) + ".img")).string(); }
// The identity is model and serial joined by '|'. save writes it after the index on each section
// line, and open compares it there.
std::string identity(const AtaDevice& d) { return d.profile().model + "|" + d.profile().serial; }
std::string identity(const NvmeController& c) { return c.model + "|" + c.serial; }
} // namespace

bool LabStateStore::open(Lab& lab, const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The result of create_directories is not checked on its own. This test catches both a failure
    // to make the folder and a non-folder at that path. The comma expression sets error and then
    // yields false.
    if (!fs::is_directory(dir, ec)) return error = "the lab state folder " + dir + " cannot be made", false;
    const auto& drives = lab.drives();
    // The saved state, read and checked whole before any drive is touched.
    std::vector<std::string> states(drives.size());
    auto& disks = lab.disks();
    std::vector<std::string> nvmeStates(disks.size());
    const fs::path file = fs::path(dir) / kStateFile;
    // symlink_status counts a link at the file's name as present even when it dangles. The link is
    // then handled by the reading step instead of being taken as "no saved state".
    const bool haveState = fs::exists(fs::symlink_status(file, ec));
    if (haveState) {
        // Never a FIFO or a device that never ends in its place, and never more than a lab can hold.
        bool tooLarge = false;
        auto text = platform::readRegularFile(file.string(), kMaxStateBytes, &tooLarge);
        if (!text || tooLarge)
            return error = "the lab state " + file.string() + " is not a regular file of at most " +
                           std::to_string(kMaxStateBytes >> 20) + " MiB, or cannot be read",
                   false;
        std::istringstream in(*text);
        std::string line;
        if (!std::getline(in, line) || line != kHeader)
            return error = "the lab state in " + dir + " is of another version or damaged; delete the folder to start afresh", false;
        // The profile line must name the lab profile this lab was built from. A state file from
        // another profile is refused whole.
        if (!std::getline(in, line) || line != "profile " + lab.profileName)
            return error = "the lab state in " + dir + " is of another lab profile (" + line + ")", false;
        // Points at the text of the section opened last. A line that comes before any section
        // header is treated as damage.
        std::string* section = nullptr;
        while (std::getline(in, line)) {
            // rfind(prefix, 0) == 0 tests for a prefix. For "nvme 3 M|S", index becomes 3 and who
            // becomes "M|S". std::ws drops the space, so an identity containing spaces is read
            // whole by getline.
            if (line.rfind("nvme ", 0) == 0) {
                std::istringstream head(line.substr(5));
                size_t index = 0;
                std::string who;
                head >> index;
                std::getline(head >> std::ws, who);
                // An index beyond the lab's disks, a disk with no NVMe controller, or a different
                // model or serial refuses the whole file.
                if (index >= disks.size() || !disks[index].nvme || who != identity(*disks[index].nvme))
                    return error = "the lab state in " + dir + " names another NVMe controller: " + line, false;
                section = &nvmeStates[index];
            } else if (line.rfind("drive ", 0) == 0) {
                std::istringstream head(line.substr(6));
                size_t index = 0;
                std::string who;
                head >> index;
                std::getline(head >> std::ws, who);
                if (index >= drives.size() || who != identity(*drives[index]))
                    return error = "the lab state in " + dir + " names another drive: " + line, false;
                // A second header for the same drive index keeps appending to the same section.
                section = &states[index];
            } else if (section) {
                *section += line + "\n";
            } else {
                return error = "the lab state in " + dir + " is damaged near: " + line, false;
            }
        }
        for (size_t i = 0; i < drives.size(); ++i)
            if (states[i].empty()) return error = "the lab state in " + dir + " lacks drive " + std::to_string(i), false;
        // No check for emptiness is needed for NVMe sections. An empty section fails
        // restoreKeptState on the probe, because it lacks the "nvme-health" word.
        for (size_t i = 0; i < disks.size(); ++i)
            if (disks[i].nvme) {
                // The probe is a copy of the controller. Restoring it changes only the copy's
                // health and power time.
                NvmeController probe(*disks[i].nvme);
                std::string why;
                if (!probe.restoreKeptState(nvmeStates[i], why))
                    return error = "the lab state of disk " + std::to_string(i) + " is damaged: " + why, false;
            }
        // Each drive's lines must read before any is applied.
        for (size_t i = 0; i < drives.size(); ++i) {
            // The probe is a fresh device built from the drive's profile. A section that does not
            // parse leaves the real drive untouched.
            AtaDevice probe(drives[i]->profile(), lab.time());
            std::string why;
            if (!probe.restoreKeptState(states[i], why))
                return error = "the lab state of drive " + std::to_string(i) + " is damaged: " + why, false;
        }
    }
    // Images are attached only after every section has passed its probe, and before any state is
    // applied.
    for (size_t i = 0; i < drives.size(); ++i)
        if (!drives[i]->store().attachImage(imagePath(dir, i)))
            return error = "the media image " + imagePath(dir, i) + " cannot be opened", false;
    if (haveState)
        for (size_t i = 0; i < drives.size(); ++i) {
            std::string why;
            // The result is not checked here, because the same text was already restored on a
            // probe without error.
            drives[i]->restoreKeptState(states[i], why);
        }
    if (haveState)
        for (size_t i = 0; i < disks.size(); ++i) {
            std::string why;
            if (disks[i].nvme) disks[i].nvme->restoreKeptState(nvmeStates[i], why);
        }
    return true;
}

namespace {
// Writes the whole text, looping over partial writes and retrying after EINTR. A write of zero
// bytes counts as failure. fsync then puts the data on disk before save renames the file.
bool writeAll(int fd, const std::string& text) {
    for (size_t put = 0; put < text.size();) {
        const ssize_t n = ::write(fd, text.data() + put, text.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += size_t(n);
    }
    return ::fsync(fd) == 0;
}
} // namespace

bool LabStateStore::save(const Lab& lab, const std::string& dir, std::string& error) {
    const fs::path file = fs::path(dir) / kStateFile;
    const fs::path tmp = fs::path(dir) / (std::string(kStateFile) + ".new");
    std::ostringstream out;
    // The layout open expects: header, profile line, then a header line per drive followed by its
    // kept lines, then the NVMe sections.
    out << kHeader << "\n" << "profile " << lab.profileName << "\n";
    const auto& drives = lab.drives();
    for (size_t i = 0; i < drives.size(); ++i)
        out << "drive " << i << " " << identity(*drives[i]) << "\n" << drives[i]->keptState();
    for (size_t i = 0; i < lab.disks().size(); ++i)
        if (auto& c = lab.disks()[i].nvme) out << "nvme " << i << " " << identity(*c) << "\n" << c->keptState();
    // A file of our own: whatever lies at the temporary name (a leftover, a FIFO) goes first.
    ::unlink(tmp.c_str());
    // O_EXCL and O_NOFOLLOW make the open fail if anything reappears at the name or it is a link.
    // The code never writes through such an entry.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return error = "the lab state cannot be written to " + dir, false;
    const bool written = writeAll(fd, out.str());
    const bool closed = ::close(fd) == 0;
    std::error_code ec;
    // rename within one folder replaces the file in a single step. A reader sees either the old
    // complete file or the new one.
    if (written && closed) fs::rename(tmp, file, ec);
    // On any failure the temporary file is removed, and the previous state file stays as it was.
    if (!written || !closed || ec) {
        ::unlink(tmp.c_str());
        return error = "the lab state cannot be written to " + dir, false;
    }
    return true;
}

} // namespace korvane::sim
