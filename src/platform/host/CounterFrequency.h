#pragma once
#include <optional>
#include <string>

namespace korvane::platform {

// The counter's frequency without the half-second calibration: the kernel measures it at boot,
// and a figure once measured holds until the machine starts again.

// The kernel's figure: the contents of a tsc_freq_khz file (kHz) in MHz; nullopt for anything
// but a positive whole number.
std::optional<double> counterMHzFromKhzText(const std::string& text);

// A figure kept per boot: the file names the boot (the kernel's boot id) and the figure.
// nullopt when the file is missing, unreadable, from another boot or not a positive figure.
std::optional<double> readKeptCounterMHz(const std::string& file, const std::string& bootId);
// False when the file cannot be written (the figure is then measured again next time).
bool keepCounterMHz(const std::string& file, const std::string& bootId, double mhz);

// Where the kept figure lives: the user's cache folder (XDG_CACHE_HOME, else ~/.cache); empty
// without either, or when that folder (or the home) belongs to another user than the one running.
std::string keptCounterFile();

} // namespace korvane::platform
