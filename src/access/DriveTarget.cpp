/*
 * Builds a route from the session's current access fields, compares routes only by the fields
 * their mode uses, and renders routes and targets as the one-line text the confirmations show.
 */
#include "access/DriveTarget.h"

#include "access/DeviceSelection.h"

namespace korvane::access {

DriveRoute DriveRoute::of(const DriveSession& session) {
    DriveRoute r;
    r.mode = session.accessMode;
    if (r.mode == AccessMode::Pio) {
        r.pioBase = session.pioBasePort;
        r.slave = session.deviceSelectBit != 0;
    } else {
        r.apiNumber = session.apiDeviceNumber;
        // Device number 255 selects a logical drive by its letter; for any other number the letter
        // is stored as 0, so two routes to the same physical drive compare equal whatever letter
        // the session last held.
        r.apiLetter = session.apiDeviceNumber == 255 ? session.apiDriveLetter : 0;
    }
    return r;
}

bool DriveRoute::operator==(const DriveRoute& o) const {
    if (mode != o.mode) return false;
    if (mode == AccessMode::Pio) return pioBase == o.pioBase && slave == o.slave;
    return apiNumber == o.apiNumber && apiLetter == o.apiLetter;
}

std::string DriveRoute::text() const {
    if (mode == AccessMode::Pio)
        return "PIO " + DeviceSelection::hex(pioBase, 3) + "h " + (slave ? "slave" : "master");
    if (apiNumber == 255) return std::string("API logical drive ") + apiLetter + ":";
    return "API physical drive #" + std::to_string(apiNumber);
}

std::string DriveTarget::text() const {
    std::string t = model.empty() ? "unidentified drive" : model;
    if (!serial.empty()) t += ", SN " + serial;
    if (sectors) t += ", " + std::to_string(sectors) + " LBA";
    return t + ", " + route.text();
}

} // namespace korvane::access
