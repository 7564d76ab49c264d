#pragma once
#include "access/DriveTarget.h"

#include <cstdint>
#include <string>

namespace korvane::access {

// What a confirmation allows to change on one drive, and what for. Only a confirmation that
// showed `text()` grants one (WriteGuard::grant).
struct WritePermit {
    enum class Scope : uint8_t { Sectors, Size, Security, Erase };
    DriveTarget target;
    Scope scope = Scope::Sectors;
    uint64_t first = 0, last = 0; // Sectors: the inclusive LBA range
    std::string purpose;

    static WritePermit sectors(DriveTarget t, uint64_t first, uint64_t last, std::string purpose) {
        return {std::move(t), Scope::Sectors, first, last, std::move(purpose)};
    }
    // Sector 0, for its boot signature (bytes 510-511).
    static WritePermit signature(DriveTarget t, std::string purpose) {
        return {std::move(t), Scope::Sectors, 0, 0, std::move(purpose)};
    }
    static WritePermit size(DriveTarget t, std::string purpose) {
        return {std::move(t), Scope::Size, 0, 0, std::move(purpose)};
    }
    static WritePermit security(DriveTarget t, std::string purpose) {
        return {std::move(t), Scope::Security, 0, 0, std::move(purpose)};
    }
    static WritePermit erase(DriveTarget t, std::string purpose) {
        return {std::move(t), Scope::Erase, 0, 0, std::move(purpose)};
    }
    bool covers(uint64_t lba, uint64_t count) const {
        return scope == Scope::Sectors && count != 0 && lba >= first && lba <= last && count - 1 <= last - lba;
    }
    // What will change, for the confirmation: "LBA 1000-2000 of <drive>" and the like.
    std::string text() const {
        switch (scope) {
        case Scope::Sectors:
            return (first == last ? "LBA " + std::to_string(first)
                                  : "LBA " + std::to_string(first) + "-" + std::to_string(last)) +
                   " of " + target.text();
        case Scope::Size: return "the size of " + target.text();
        case Scope::Security: return "the security state of " + target.text();
        case Scope::Erase: return "all user data of " + target.text();
        }
        return {};
    }
};

} // namespace korvane::access
