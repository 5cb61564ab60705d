// kestrovane-cli: the devices and cards of the program directory from the
// command line. Parses and prints; the core does the work.
#include "base/CommandLine.h"
#include "base/HistorySource.h"
#include "base/PrivateFiles.h"
#include "base/Translations.h"
#include "cli/AgentsCommands.h"
#include "cli/CardReadCommand.h"
#include "cli/CardsCommands.h"
#include "cli/CliContext.h"
#include "cli/DevicesCommands.h"
#include "cli/HistoryCommands.h"
#include "cli/PeopleCommands.h"
#include "cli/SettingsCommands.h"
#include "cli/SiteCardsCommands.h"
#include "cli/StoreCommands.h"
#include "cli/SyncCommands.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <clocale>

// Registers every command group on one parser and parses. It then sets up Qt, translations and the
// history labels before running the queued action.
int main(int argc, char** argv)
{
    // Runs first, before any command can create a file.
    KeepNewFilesPrivate();
    CCliContext context;
    CLI::App app("Manage the door phones' devices and cards of a Kestrovane program directory.",
                 "kestrovane-cli");
    app.add_option("--dir", context.dir,
                   "Program directory to work in; default: the program's own folder when it "
                   "holds DB/, else $XDG_DATA_HOME/Kestrovane (made on first start), as for "
                   "kestrovane")
        ->option_text("DIR");
    app.add_option("--store", context.store,
                   "Store to work on: \"sqlite\" (the program directory's database file) or "
                   "postgresql://HOST/DATABASE (a server shared by several workstations); "
                   "default: [Store] URL of the settings file, else the file")
        ->option_text("URL");
    app.add_flag("--json", context.json, "Machine-readable output on standard output");
    // Accepts 1 to CSiteTransfers::kMaxJobs; the help shows the current default.
    app.add_option("--jobs", context.jobs, "Devices handled at once")
        ->capture_default_str()
        ->check(CLI::Range(1, CSiteTransfers::kMaxJobs));
    app.add_flag("-q,--quiet", context.quiet, "No notes or progress on standard error");
    // Exactly one top-level command must be given.
    app.require_subcommand(1);

    RegisterDevicesCommands(app, context);
    // The card read command is added under the cards command that RegisterCardsCommands returns.
    RegisterCardReadCommand(*RegisterCardsCommands(app, context), context);
    RegisterSyncCommands(app, context);
    RegisterSiteCardsCommands(app, context);
    RegisterSettingsCommands(app, context);
    RegisterStoreCommands(app, context);
    RegisterHistoryCommands(app, context);
    RegisterPeopleCommands(app, context);
    RegisterAgentsCommands(app, context);

    // A status from parsing ends the run here, before the Qt application is built; callbacks have
    // only queued actions so far.
    if (const auto status = ParseCommandLine(app, argc, argv))
        return *status;
    // Messages in the desktop's language; numbers are still read and written as in C.
    QCoreApplication application(argc, argv);
    // QCoreApplication takes the locale from the environment on Unix, so LC_NUMERIC is set back to
    // C afterwards to keep the C number format.
    std::setlocale(LC_NUMERIC, "C");
    CTranslations::Install();
    // The history names what this run changed by its command: "cards import".
    QString command;
    // Follows the first parsed subcommand at each level: "pull" gives "pull", "cards import" gives
    // "cards import".
    for (const CLI::App* c = &app; !c->get_subcommands().empty();) {
        c = c->get_subcommands().front();
        command += (command.isEmpty() ? QString() : QStringLiteral(" ")) +
                   QString::fromStdString(c->get_name());
    }
    CHistorySource::SetProgram(QStringLiteral("kestrovane-cli"));
    CHistorySource::SetProcessLabel(command);
    // Runs the action queued by the chosen command's callback and returns its status.
    return context.Run();
}
