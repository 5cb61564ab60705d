// kestrovane-layout DIR SCHEMA [PICTURES]: lays out a program directory.
#include "base/CommandLine.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/FileSchema.h"
#include "store/ProgramLayout.h"
#include "store/SqliteStore.h"
#include "store/StoreBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    const QString db =
        QDir(QString::fromStdString(dir)).filePath(QStringLiteral("DB/Kestrovane.db"));
    const bool made = !QFileInfo::exists(db);
    const QString error =
        LayoutProgramDir(QString::fromStdString(dir), QString::fromStdString(schema),
                         QString::fromStdString(pictures));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "kestrovane-layout: %s\n", qPrintable(error));
        return 1;
    }
    // A database made now goes through every step of the schema here, so the
    // program's first start finds it complete. One that was there is left as
    // it is: the program brings it up to date when it opens it.
    if (made) {
        try {
            CSqliteStore::OpenFile(db);
            CloseStore();
            CppSQLite3DB check;
            check.Open(db);
            if (CFileSchema::Recorded(check) != CFileSchema::Steps()) {
                std::fprintf(stderr, "kestrovane-layout: %s: a schema step failed\n",
                             qPrintable(db));
                QFile::remove(db);
                return 1;
            }
        } catch (const CppSQLite3Exception& e) {
            std::fprintf(stderr, "kestrovane-layout: %s: %s\n", qPrintable(db),
                         qPrintable(e.GetText()));
            QFile::remove(db);
            return 1;
        }
    }
    return 0;
}
