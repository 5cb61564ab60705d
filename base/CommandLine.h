#pragma once
#include <CLI/CLI.hpp>
#include <optional>

// The command line of every executable, read the same way: --version is added,
// --help and --version are answered on standard output with status 0, and a
// fault in the options is shown with the usage on standard error with status 2.
// Returns the status to end with, or nothing when the program should go on.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);
