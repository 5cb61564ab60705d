#include "store/FileSchema.h"

#include "base/Log.h"
#include "store/AgentStore.h"
#include "store/CardMarks.h"
#include "store/CardPages.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/DbAccess.h"
#include "store/FoldedText.h"
#include "store/HistoryLog.h"
#include "store/PeopleStore.h"
#include "store/RowVersions.h"
#include "store/SchemaSteps.h"
#include "store/SqliteStore.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>

namespace {

void Run(CppSQLite3DB& db, std::initializer_list<const char*> statements)
{
    for (const char* sql : statements)
        db.Execute(QString::fromLatin1(sql));
}

// Every step of the file, in order. Steps 1 to 5 were made on every opening by
// earlier programs, which recorded nothing: each looks for what it makes and
// adds only what is missing, so a file they left is recognised by running
// them once.
const std::vector<std::pair<int, std::function<void(CppSQLite3DB&)>>>& FileSteps()
{
    static const std::vector<std::pair<int, std::function<void(CppSQLite3DB&)>>> steps{
        // store/schema.sql as shipped: the file is made from it.
        {0, [](CppSQLite3DB&) {}},
        {1, CCardPages::Install},
        {2, CRowVersions::Install},
        {3, CDbAccess::InstallDeviceHttps},
        {4, CCardMarks::Install},
        {5, CHistoryLog::InstallFile},
        {SchemaStep::kFoldedText,
         [](CppSQLite3DB& db) {
             Run(db, {
                         "ALTER TABLE RfcardInfo ADD COLUMN NameFolded TEXT",
                         "ALTER TABLE Devices ADD COLUMN MACFolded TEXT",
                         "ALTER TABLE Devices ADD COLUMN IPFolded TEXT",
                         "ALTER TABLE Devices ADD COLUMN FirmwareFolded TEXT",
                         "ALTER TABLE Devices ADD COLUMN LocalNameFolded TEXT",
                         // The name search reads this index alone, as it read the one on Name.
                         "DROP INDEX IF EXISTS RfcardInfoByName",
                         "CREATE INDEX RfcardInfoByFoldedName ON RfcardInfo(NameFolded)",
                         // The rows to refold, found without reading the table.
                         "CREATE INDEX RfcardInfoUnfolded ON RfcardInfo(ID) WHERE NameFolded IS "
                         "NULL",
                         // A text changed without its folded text (by another client) leaves
                         // that null, for the next refold.
                         "CREATE TRIGGER RfcardInfoUnfold AFTER UPDATE OF Name ON RfcardInfo"
                         " WHEN new.Name IS NOT old.Name AND new.NameFolded IS old.NameFolded"
                         " BEGIN UPDATE RfcardInfo SET NameFolded = NULL WHERE ID = new.ID; END",
                         "CREATE TRIGGER DevicesUnfold AFTER UPDATE OF MAC, IP, Firmware, LocalName"
                         " ON Devices WHEN (new.MAC IS NOT old.MAC AND new.MACFolded IS"
                         " old.MACFolded) OR (new.IP IS NOT old.IP AND new.IPFolded IS"
                         " old.IPFolded) OR (new.Firmware IS NOT old.Firmware AND"
                         " new.FirmwareFolded IS old.FirmwareFolded) OR (new.LocalName IS NOT"
                         " old.LocalName AND new.LocalNameFolded IS old.LocalNameFolded)"
                         " BEGIN UPDATE Devices SET MACFolded = NULL, IPFolded = NULL,"
                         " FirmwareFolded = NULL, LocalNameFolded = NULL WHERE ID = new.ID; END",
                     });
             if (RefoldRows(CSqliteStore::GetInstance()) != 0)
                 throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError,
                                           QCoreApplication::translate(
                                               "FileSchema", "the folded texts cannot be written"));
         }},
        {SchemaStep::kUnfoldInRowVersion, CRowVersions::FoldIntoCardTrigger},
        {SchemaStep::kHistoryEndsAndPins,
         [](CppSQLite3DB&) {
             // The rows stored before the history covered them are its start.
             if (!CHistoryLog::RecordUnrecorded(CSqliteStore::GetInstance()))
                 throw CppSQLite3Exception(
                     CppSQLite3Exception::kWrapperError,
                     QCoreApplication::translate("FileSchema", "the history cannot be written"));
         }},
        {SchemaStep::kHistoryOutside, CHistoryLog::InstallFileNotes},
        {SchemaStep::kStoreIdentity, CHistoryLog::InstallFileIdentity},
        {SchemaStep::kPeople, CPeopleStore::InstallFile},
        {SchemaStep::kAgents, CAgentStore::InstallFile},
    };
    return steps;
}

bool HasTable(CppSQLite3DB& db, const char* name)
{
    return !db.Query(QStringLiteral("select 1 from sqlite_master where type='table' and name=?1"),
                     {QString::fromLatin1(name)})
                .AtEnd();
}

bool IsRecorded(CppSQLite3DB& db, int step)
{
    return HasTable(db, "StoreSchema") &&
           !db.Query(QStringLiteral("select 1 from StoreSchema where Version=?1"), {step}).AtEnd();
}

} // namespace

std::vector<int> CFileSchema::Steps()
{
    std::vector<int> numbers;
    for (const auto& step : FileSteps())
        numbers.push_back(step.first);
    return numbers;
}

std::vector<int> CFileSchema::Recorded(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    std::vector<int> found;
    if (!HasTable(db, "StoreSchema"))
        return found;
    for (CppSQLite3Query q = db.Query(QStringLiteral("select Version from StoreSchema order by "
                                                     "Version"));
         !q.AtEnd(); q.MoveNext())
        found.push_back(q.IntField(0));
    return found;
}

void CFileSchema::MigrateUpTo(CppSQLite3DB& db, int upTo)
{
    std::lock_guard guard(db.Lock());
    const std::vector<int> known = Steps();
    for (int step : Recorded(db))
        if (std::find(known.begin(), known.end(), step) == known.end())
            throw CppSQLite3Exception(
                kLaterSchema,
                QCoreApplication::translate(
                    "FileSchema", "The database was written by a later Kestrovane (its schema has "
                                  "step %1, which this one does not know).")
                    .arg(step));
    for (const auto& [number, run] : FileSteps()) {
        if (number > upTo || IsRecorded(db, number))
            continue;
        db.Execute(QStringLiteral("begin immediate"));
        try {
            // Another process may have made it while this one waited for the lock.
            if (!IsRecorded(db, number)) {
                run(db);
                db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS StoreSchema (Version "
                                          "INTEGER PRIMARY KEY)"));
                db.Execute(QStringLiteral("insert into StoreSchema(Version) values(?1)"), {number});
            }
            db.Execute(QStringLiteral("commit"));
        } catch (const CppSQLite3Exception&) {
            db.Execute(QStringLiteral("rollback"));
            throw;
        }
    }
}

void CFileSchema::Migrate(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    if (!HasTable(db, "Devices") || !HasTable(db, "RfcardInfo"))
        return;
    try {
        MigrateUpTo(db, Steps().back());
    } catch (const CppSQLite3Exception& e) {
        if (e.GetCode() == kLaterSchema)
            throw;
        // A read-only file, say: it is used as it is.
        LogError(QStringLiteral("%s: the database file's schema cannot be brought on: %s"),
                 "CFileSchema::Migrate", e.GetText());
    }
    try {
        CHistoryLog::ConnectFile(db);
    } catch (const CppSQLite3Exception&) {
        // A read-only file takes no change, so there is no history to write.
    }
    // What other clients changed since the file was last open.
    CHistoryLog::TakeFileNotes(CSqliteStore::GetInstance());
    // Rows another client wrote since get their folded texts; a file that
    // takes no change is searched as it is.
    RefoldRows(CSqliteStore::GetInstance());
}
