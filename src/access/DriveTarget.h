#pragma once
#include "access/AccessMode.h"
#include "access/DriveSession.h"

#include <cstdint>
#include <string>

namespace korvane::access {

// How the selected drive is reached: an API device (physical number, or logical letter) or a
// PIO channel and its master or slave.
struct DriveRoute {
    AccessMode mode = AccessMode::Pio;
    uint16_t pioBase = 0;
    bool slave = false;
    uint8_t apiNumber = 0;
    char apiLetter = 0;

    static DriveRoute of(const DriveSession& session);
    bool operator==(const DriveRoute& other) const;
    // "PIO 170h master", "API physical drive #2", "API logical drive E:".
    std::string text() const;
};

// The drive as the user chose it: its route and the identity its last passport gave. A passport
// opened from a file never names a target.
struct DriveTarget {
    DriveRoute route;
    std::string model, serial;
    uint64_t sectors = 0; // capacity in sectors; 0: no passport read from this drive
    bool identified() const { return sectors != 0 || !model.empty(); }
    // The text every confirmation shows: model, serial, size and route.
    std::string text() const;
};

} // namespace korvane::access
