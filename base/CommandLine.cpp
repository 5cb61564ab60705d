/*
 * Reads the command line with CLI11 and answers help and version itself, so the caller gets a
 * status only when the program should end.
 */
#include "base/CommandLine.h"

#include "base/Version.h"

#include <iostream>

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv)
{
    app.set_version_flag("--version", KvVersion(), "Print the version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << app.get_name() << ' ' << KvVersion() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        // The fault is shown before the full usage, separated by a blank line.
        std::cerr << app.get_name() << ": " << e.what() << "\n\n" << app.help();
        return 2;
    }
    return std::nullopt;
}
