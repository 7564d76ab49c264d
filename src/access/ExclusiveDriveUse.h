#pragma once
#include "access/DriveSession.h"

namespace korvane::access {

// The drive belongs to one operation for as long as this lives: the features that would send it
// a command of their own in between (the SMART timer and button, the passport, the seek test)
// refuse while it is held.
class ExclusiveDriveUse {
public:
    explicit ExclusiveDriveUse(DriveSession& session) : session_(session) { ++session_.exclusiveUse; }
    ~ExclusiveDriveUse() { --session_.exclusiveUse; }
    ExclusiveDriveUse(const ExclusiveDriveUse&) = delete;
    ExclusiveDriveUse& operator=(const ExclusiveDriveUse&) = delete;

    static bool held(const DriveSession& session) { return session.exclusiveUse.load() > 0; }

private:
    DriveSession& session_;
};

} // namespace korvane::access
