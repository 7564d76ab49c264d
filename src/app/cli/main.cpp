#include "app/cli/CliRunner.h"

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both streams end in the same place: one terminal, or a file or pipe both were sent to.
bool streamsMeet() {
    struct stat out {}, err {};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const korvane::cli::CliStreams streams{streamsMeet(), isatty(STDERR_FILENO) == 1};
    return korvane::cli::runCommandLine(args, std::cout, std::cerr, {}, streams);
}
