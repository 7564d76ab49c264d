#pragma once
#include "app/cli/CliCommands.h"

namespace korvane::cli {

// `image --to DEST [--map MAPFILE] ...`: copies the selected drive into an image file, pass by
// pass, keeping a rescue map that this tool or ddrescue can continue.
int runImage(CliContext& c);

} // namespace korvane::cli
