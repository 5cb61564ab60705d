/*
 * Adds the RowVersion column to Devices and RfcardInfo of a database file and writes their version
 * triggers as SQL text. Install returns early when either table is missing or both columns and
 * both triggers exist; otherwise it adds missing columns and recreates both triggers.
 */
#include "store/RowVersions.h"

#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"

#include <QStringList>

namespace {

// A trigger that moves the row's version on when one of `fields` changes, and
// then runs `also` (statements ending in ';'), if any.
QString VersionTrigger(const char* table, const QStringList& fields,
                       const QString& also = QString())
{
    QStringList changed;
    for (const QString& f : fields)
        changed << QStringLiteral("old.%1 IS NOT new.%1").arg(f);
    // For Devices with fields IP and MAC: AFTER UPDATE OF IP, MAC ... WHEN old.IP IS NOT new.IP OR
    // old.MAC IS NOT new.MAC; setting RowVersion, outside that list, does not fire the trigger
    // again.
    return QStringLiteral("CREATE TRIGGER %1RowVersion AFTER UPDATE OF %2 ON %1 WHEN %3 BEGIN "
                          "UPDATE %1 SET RowVersion = old.RowVersion + 1 WHERE ID = new.ID;%4 END")
        .arg(QLatin1String(table), fields.join(QStringLiteral(", ")),
             changed.join(QStringLiteral(" OR ")), also);
}

// Looks only for a column named RowVersion.
bool HasColumn(CppSQLite3DB& db, const char* table)
{
    CppSQLite3Query q = db.Query(
        QStringLiteral("select count(*) from pragma_table_info(?1) where name='RowVersion'"),
        {QString::fromLatin1(table)});
    return !q.AtEnd() && q.IntField(0) > 0;
}

bool HasTable(CppSQLite3DB& db, const char* table)
{
    CppSQLite3Query q = db.Query(
        QStringLiteral("select count(*) from sqlite_master where type='table' and name=?1"),
        {QString::fromLatin1(table)});
    return !q.AtEnd() && q.IntField(0) > 0;
}

int Triggers(CppSQLite3DB& db)
{
    CppSQLite3Query q = db.Query(
        QStringLiteral("select count(*) from sqlite_master where type='trigger' and name in "
                       "('DevicesRowVersion', 'RfcardInfoRowVersion')"));
    return q.AtEnd() ? 0 : q.IntField(0);
}

} // namespace

void CRowVersions::Install(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    if (!HasTable(db, "Devices") || !HasTable(db, "RfcardInfo"))
        return;
    // Triggers counts only the two known names, so 2 means both exist.
    if (HasColumn(db, "Devices") && HasColumn(db, "RfcardInfo") && Triggers(db) == 2)
        return;
    for (const char* table : {"Devices", "RfcardInfo"})
        if (!HasColumn(db, table))
            db.Execute(QStringLiteral("alter table %1 add column RowVersion INTEGER NOT NULL "
                                      "DEFAULT 1")
                           .arg(QLatin1String(table)));
    // Both are remade even when one exists, so each follows the current DeviceFields and
    // CardFields.
    db.Execute(QStringLiteral("drop trigger if exists DevicesRowVersion"));
    db.Execute(QStringLiteral("drop trigger if exists RfcardInfoRowVersion"));
    db.Execute(VersionTrigger("Devices", CRowVersions::DeviceFields()));
    db.Execute(VersionTrigger("RfcardInfo", CRowVersions::CardFields()));
}

void CRowVersions::FoldIntoCardTrigger(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS RfcardInfoUnfold"));
    db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS RfcardInfoRowVersion"));
    // The added update sets only NameFolded, which is not among CardFields, and clears it only
    // when Name changed while NameFolded stayed.
    db.Execute(VersionTrigger("RfcardInfo", CRowVersions::CardFields(),
                              QStringLiteral(" UPDATE RfcardInfo SET NameFolded = NULL WHERE ID ="
                                             " new.ID AND new.Name IS NOT old.Name AND"
                                             " new.NameFolded IS old.NameFolded;")));
}
