#pragma once
#include "rescue/SectorSource.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace korvane::rescue {

// What the destination path is before anything is opened for writing.
struct DestinationFacts {
    bool exists = false;
    bool blockDevice = false;
    uint64_t size = 0;  // bytes: the file's length, or the device's capacity
    dev_t device = 0;   // a block device's number
};
// False with the reason when the path can be neither inspected nor created.
bool inspectDestination(const std::string& path, DestinationFacts& facts, std::string& error);

// The image file: created when missing, kept (and continued) when there, and lengthened to the
// source's size without writing (sparse), so unread stretches take no space and a continued run
// finds every rescued byte at its own offset.
class ImageFile final : public ImageSink {
public:
    static std::unique_ptr<ImageFile> open(const std::string& path, uint64_t bytes, std::string& error);
    ~ImageFile() override;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool write(uint64_t offset, const uint8_t* data, size_t bytes, std::string& error) override;
    // Flushed to the medium: the map saved after it names only bytes that are really there.
    bool sync(std::string& error);

private:
    explicit ImageFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

} // namespace korvane::rescue
