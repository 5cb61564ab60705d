// The program: read the command line, find the program directory, then show the
// main window until it is closed.
#include "app/KestrovaneApp.h"
#include "base/CommandLine.h"
#include "base/PrivateFiles.h"
#include "store/ProgramLayout.h"
#include "store/StoreBackend.h"
#include "transfer/HttpAuthSettings.h"

int main(int argc, char** argv)
{
    KeepNewFilesPrivate();
    CLI::App options{"Manages the RF access cards of the door phones on a LAN.", "kestrovane"};
    std::string dir;
    options
        .add_option("--dir", dir,
                    "Program directory to work in; default: the program's own folder when it "
                    "holds DB/, else $XDG_DATA_HOME/Kestrovane (made on first start)")
        ->option_text("DIR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string store;
    options
        .add_option("--store", store,
                    "Store to work on: \"sqlite\" (the program directory's database file) or "
                    "postgresql://HOST/DATABASE (a server shared by several workstations); "
                    "default: [Store] URL of the settings file, else the file")
        ->option_text("URL")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    if (const auto status = ParseCommandLine(options, argc, argv))
        return *status;
    if (!store.empty())
        SetStoreOverride(QString::fromStdString(store));

    // Found before the application exists, so its pictures come from the right folder.
    const QString error = ResolveProgramDir(QString::fromStdString(dir));
    CKestrovaneApp app(argc, argv);
    if (!error.isEmpty())
        return app.ReportStartFailure(error);
    MovePasswordsToKeyring();
    return app.InitInstance();
}
