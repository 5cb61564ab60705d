// kestrovane-layout DIR SCHEMA [PICTURES]: lays out a program directory.
#include "base/CommandLine.h"
#include "store/ProgramLayout.h"

#include <cstdio>

int main(int argc, char** argv)
{
    CLI::App options{"Lays out a program directory: DB/Kestrovane.db made from SCHEMA unless one "
                     "is there, config/, Devices/UpdateTo/, Devices/UpdateFrom/ and Resources/UI/ "
                     "with the pictures copied from PICTURES.",
                     "kestrovane-layout"};
    std::string dir, schema, pictures;
    options.add_option("DIR", dir, "Program directory")->required();
    options.add_option("SCHEMA", schema, "File of SQL statements that makes the database")
        ->required();
    options.add_option("PICTURES", pictures, "Folder of the pictures of the windows");
    if (const auto status = ParseCommandLine(options, argc, argv))
        return *status;
    const QString error =
        LayoutProgramDir(QString::fromStdString(dir), QString::fromStdString(schema),
                         QString::fromStdString(pictures));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "kestrovane-layout: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
