#pragma once
#include <optional>
#include <string>

namespace korvane::cli {

// A command's own help: how it is called, what it does and what each exit status means; nullopt
// for a name that is no command.
std::optional<std::string> commandHelp(const std::string& command);

} // namespace korvane::cli
