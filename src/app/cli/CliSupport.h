#pragma once
#include "app/cli/CliCommands.h"

#include <optional>
#include <string>

namespace korvane::cli {

// What the commands share: a failure message, the command's own options, the drive's readiness
// and the confirmation of a write.
bool fail(CliContext& c, const std::string& why);
// A word of digits only (a count, a level, milliseconds).
bool allDigits(const std::string& s);
// A sector or size text exactly as documented: digits, then at most a unit (K, M, G or T, with or
// without a following b or B, or %), a space allowed before it, fitting in 64 bits. The fields
// read every digit of any text ("1e6" as 16, "-5G" as 5G); on a command line that is a slip.
bool exactSizeText(const std::string& s);
// Why a text is not one.
std::string inexactSizeError(const std::string& s);
// The LBA a sector or size text names when it lies past the selected drive's last one (its
// passport read); nullopt when it lies on the drive.
std::optional<uint64_t> lbaPastTheDrive(const CliContext& c, const std::string& text);
// The selected drive as an announcement names it: model, serial, size and route.
std::string driveNamed(const CliContext& c);
bool hasFlag(const CliContext& c, const std::string& flag);

// A command worked when the drive took it and nothing it relies on afterwards (the passport read
// that shows the new state, the walk over the tables) logged an error line.
class ErrorWatch {
public:
    explicit ErrorWatch(CliContext& c) : c_(c), before_(c.app.eventLog.errorLines()) {}
    int status(bool ok) const { return ok && c_.app.eventLog.errorLines() == before_ ? 0 : 1; }

private:
    CliContext& c_;
    uint64_t before_;
};
std::optional<std::string> flagValue(const CliContext& c, const std::string& flag);
// In PIO mode the ports must be granted.
bool prepareDrive(CliContext& c);
// A command that writes to the drive goes ahead only with --yes.
bool confirmedWrite(CliContext& c, const std::string& what);

} // namespace korvane::cli
