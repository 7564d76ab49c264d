#pragma once
#include "app/cli/CliCommands.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>

namespace korvane::form {
class ListView;
}

namespace korvane::cli {

// Keys keep the order they are written in, so a document reads as its description does.
using Json = nlohmann::ordered_json;

// Raised when a document's keys change meaning or go away; new keys leave it as it is.
constexpr int kJsonSchemaVersion = 1;

// A document's head: the schema version and the command that printed it.
Json jsonDocument(const std::string& command);
// The drive a command worked on, with the same keys in every document: model, serial, firmware,
// capacity in sectors and bytes, the sector size; null before any passport named one.
Json driveJson(const CliContext& c);
// The one document on standard output.
void printJson(CliContext& c, const Json& document);
// A list's rows as objects, one key a column (from column 1 on; an empty key skips a column).
// Columns named in `numeric` become numbers when they hold digits only, null when they hold none.
Json listRowsJson(const form::ListView& list, std::initializer_list<const char*> keys,
                  std::initializer_list<const char*> numeric = {});
// A cell as a number where it holds a decimal (or, with base 16, hexadecimal) number; null otherwise.
Json numberOrNull(const std::string& text, int base = 10);
// Text without its surrounding blanks: the list pads cells for their columns.
std::string trimmed(const std::string& text);

// The documents of the commands that report through the window's lists.
Json passportJson(const CliContext& c, bool ok, bool extended);
Json devicesJson(const CliContext& c);
Json pciJson(const CliContext& c);
Json partitionsJson(const CliContext& c, bool ok);
Json labJson(CliContext& c);

} // namespace korvane::cli
