/*
 * Copies devices, cards, their side tables and the history from one store backend into another
 * with their IDs kept, then reads both sides back into a per-table digest report. CopyStore
 * resolves the other store from its URL, picks the direction and calls Copy. Copy holds both
 * stores' locks, reads the source inside a transaction of its own, and writes the target inside
 * one transaction that is committed only after every step succeeded. The TableShape constants
 * drive every statement: CopyRows, Digest, CountRows and the ID helpers all build their SQL from a
 * shape's name, column list and key.
 */
#include "store/StoreCopy.h"

#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/DbAccess.h"
#include "store/FoldedText.h"
#include "store/PgStore.h"
#include "store/SqliteStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QStringList>
#include <optional>

namespace {

// A table as the copy handles it: its name, the columns read and inserted in this one order, and
// the ordering key, which defaults to ID and is pasted unquoted into the order-by clause.
struct TableShape {
    const char* name;
    const char* columns; // in stored order, the key first
    const char* key = "ID";
};

const TableShape kDevices{"Devices", "ID, Type, State, Model, IP, MAC, LocalName, Firmware"};
const TableShape kCards{"RfcardInfo", "ID, Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, "
                                      "Sun, TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner"};
// What belongs to the devices and cards beside their rows: a device's HTTPS
// mark and key pins, a visitor card's end, and how often each list changed and
// was last sent (so the devices' pending changes stay pending). Copied after
// the cards, whose own writing counts changes on the target.
const TableShape kHttps{"DeviceHttps", "DeviceID, Https, Pin, OfferedPin", "DeviceID"};
const TableShape kEnds{"RfcardEnds", "CardID, Ends", "CardID"};
const TableShape kChanges{"CardListChanges", "Owner, Changes, Sent", "Owner"};
// The history, carried across as it is (its hashes cover the texts as stored),
// so that the target's chain goes on from the source's newest entry with the
// entry of the copy itself.
const TableShape kHistory[] = {
    {"HistoryEntries", "ID, At, OsUser, Host, Program, Version, Operation, Devices, Changes, "
                       "Prev, Hash"},
    {"HistoryRows", "EntryID, Seq, Kind, DeviceID, Code, Before, After", "EntryID, Seq"},
    {"HistoryDevices", "DeviceID, EntryID", "EntryID, DeviceID"},
};

// Rows gathered into one multi-row insert; a full statement of card rows binds 250 × 17 = 4250
// values, numbered ?1 to ?4250.
constexpr int kRowsPerStatement = 250;

int ColumnCount(const TableShape& t)
{
    // One more than the commas in the column list: "Owner, Changes, Sent" gives 3.
    return int(QString::fromLatin1(t.columns).count(QLatin1Char(',')) + 1);
}

QString SelectAll(const TableShape& t)
{
    // Key order makes CopyRows insert and Digest hash each side's rows in the same sequence, so
    // equal tables give equal digests.
    return QStringLiteral("select %1 from %2 order by %3")
        .arg(QLatin1String(t.columns), QLatin1String(t.name), QLatin1String(t.key));
}

int CountRows(CStoreBackend& store, const TableShape& t, bool* ok)
{
    // *ok is true only when the query ran and gave a row; otherwise 0 comes back and Copy reports
    // the target unreadable.
    auto q = store.Query(QStringLiteral("select count(*) from %1").arg(QLatin1String(t.name)));
    *ok = q && !q->AtEnd();
    return *ok ? q->IntField(0) : 0;
}

// The highest ID the table ever gave, whether or not its row is still there.
std::optional<int> HighestId(CStoreBackend& store, const TableShape& t)
{
    const QString table = QLatin1String(t.name);
    std::unique_ptr<CStoreCursor> q;
    // SQLite: the larger of the table's sqlite_sequence value (0 without one) and its highest
    // present ID, e.g. sequence 40 with rows up to 35 gives 40.
    if (store.Type() == CStoreBackend::Kind::Sqlite) {
        q = store.Query(QStringLiteral("select max(coalesce((select seq from sqlite_sequence "
                                       "where name=?1), 0), coalesce((select max(ID) from %1), "
                                       "0))")
                            .arg(table),
                        {table});
    } else {
        // Postgres folds unquoted table names to lower case, so the name is looked up lowercased;
        // a table without a serial ID column yields null and so no answer.
        auto seq = store.Query(QStringLiteral("select pg_get_serial_sequence(?1, 'id')"),
                               {table.toLower()});
        if (!seq || seq->AtEnd() || !seq->TextField(0))
            return std::nullopt;
        const QString name = QString(reinterpret_cast<const QChar*>(seq->TextField(0)));
        // last_value counts only once is_called is set, so a sequence that never gave a value
        // contributes 0 while the table's present IDs still count.
        q = store.Query(QStringLiteral("select greatest((select case when is_called then "
                                       "last_value else 0 end from %1), (select coalesce(max(ID), "
                                       "0) from %2))")
                            .arg(name, table));
    }
    if (!q || q->AtEnd())
        return std::nullopt;
    return q->IntField(0);
}

bool SetHighestId(CStoreBackend& store, const TableShape& t, int id)
{
    const QString table = QLatin1String(t.name);
    // SQLite keeps one sqlite_sequence row per table, replaced here by a delete and an insert that
    // must both return 0.
    if (store.Type() == CStoreBackend::Kind::Sqlite)
        return store.Execute(QStringLiteral("delete from sqlite_sequence where name=?1"),
                             {table}) == 0 &&
               store.Execute(
                   QStringLiteral("insert into sqlite_sequence(name, seq) values(?1, ?2)"),
                   {table, id}) == 0;
    // The third argument says whether id itself was already given: 40 becomes setval(seq, 40,
    // true), next ID 41; 0 becomes setval(seq, 1, false), next ID 1.
    auto q = store.Query(
        QStringLiteral("select setval(pg_get_serial_sequence(?1, 'id'), ?2, "
                       "cast(?3 as boolean))"),
        {table.toLower(), qMax(id, 1), id > 0 ? QStringLiteral("true") : QStringLiteral("false")});
    return q != nullptr;
}

// Every row of the table from `from` into `to`, IDs kept, its values bound.
// Returns rows copied or -1.
int CopyRows(CStoreBackend& from, CStoreBackend& to, const TableShape& t, QString& error)
{
    auto q = from.Query(SelectAll(t));
    if (!q) {
        error = QCoreApplication::translate("StoreCopy", "the source's %1 cannot be read")
                    .arg(QLatin1String(t.name));
        return -1;
    }
    const int columns = ColumnCount(t);
    const QString head = QStringLiteral("insert into %1(%2) values ")
                             .arg(QLatin1String(t.name), QLatin1String(t.columns));
    int copied = 0;
    QStringList rows;
    QVariantList values;
    // Sends the buffered rows as one statement and empties the buffers whether or not it
    // succeeded; an empty buffer counts as success, as after a table of no rows or of exactly 250.
    const auto flush = [&] {
        if (rows.isEmpty())
            return true;
        const bool ok = to.Execute(head + rows.join(QLatin1Char(',')), values) == 0;
        rows.clear();
        values.clear();
        return ok;
    };
    for (; !q->AtEnd(); q->MoveNext()) {
        QStringList places;
        for (int c = 0; c < columns; ++c) {
            const char16_t* text = q->TextField(c);
            values << (text ? QVariant(QString::fromUtf16(text)) : QVariant());
            // Placeholders number the values since the last flush: with 3 columns the first row is
            // (?1,?2,?3), the second (?4,?5,?6), and after a flush numbering starts again at ?1.
            places << QStringLiteral("?%1").arg(values.size());
        }
        rows << QLatin1Char('(') + places.join(QLatin1Char(',')) + QLatin1Char(')');
        ++copied;
        if (rows.size() == kRowsPerStatement && !flush()) {
            error = QCoreApplication::translate("StoreCopy", "the target refused a row of %1")
                        .arg(QLatin1String(t.name));
            return -1;
        }
    }
    // A cursor stopped by an error fails the table; the final flush sends the remainder, so 600
    // rows go as 250, 250 and here 100.
    if (q->Failed() || !flush()) {
        error = QCoreApplication::translate("StoreCopy", "%1 could not be copied whole")
                    .arg(QLatin1String(t.name));
        return -1;
    }
    return copied;
}

// SHA-256 over the rows in ID order: each column as "N" for null or
// "T<bytes>:<UTF-8 text>", each row ended by a line break.
QString Digest(CStoreBackend& store, const TableShape& t, int* rows)
{
    *rows = 0;
    auto q = store.Query(SelectAll(t));
    if (!q)
        return QString();
    // The length prefix keeps field boundaries apart: ("ab","c") hashes as T2:abT1:c, ("a","bc")
    // as T1:aT2:bc, and null N differs from empty text T0:.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const int columns = ColumnCount(t);
    for (; !q->AtEnd(); q->MoveNext()) {
        for (int c = 0; c < columns; ++c) {
            const char16_t* text = q->TextField(c);
            if (!text) {
                hash.addData(QByteArrayView("N"));
                continue;
            }
            const QByteArray utf8 = QString(reinterpret_cast<const QChar*>(text)).toUtf8();
            hash.addData(QByteArray("T") + QByteArray::number(utf8.size()) + ':');
            hash.addData(utf8);
        }
        hash.addData(QByteArrayView("\n"));
        ++*rows;
    }
    // A cursor failure gives an empty digest, while *rows keeps the count read before it.
    return q->Failed() ? QString() : QString::fromLatin1(hash.result().toHex());
}

QString Copy(CStoreBackend& from, CStoreBackend& to, bool replace)
{
    // Both locks are taken together without deadlock and kept for the whole copy, so other threads
    // taking these locks wait until it ends.
    std::scoped_lock guard(from.Lock(), to.Lock());
    bool ok = false;
    int held = 0;
    for (const TableShape* t : {&kDevices, &kCards}) {
        held += CountRows(to, *t, &ok);
        if (!ok)
            return QCoreApplication::translate("StoreCopy", "the target store cannot be read");
    }
    if (held > 0 && !replace)
        return QStringLiteral("the target store is not empty (%1 devices and cards); --replace "
                              "empties it first")
            .arg(held);
    // The program never removes a history's entries, nor mixes two histories.
    const int entries = CountRows(to, kHistory[0], &ok);
    if (!ok)
        return QCoreApplication::translate("StoreCopy", "the target store cannot be read");
    if (entries > 0)
        return QCoreApplication::translate(
                   "StoreCopy", "the target store has a history of %1 entries, which is never "
                                "removed; copy into a store without one")
            .arg(entries);

    // The source as of one moment: a read transaction of its own.
    if (!from.Begin())
        return QCoreApplication::translate("StoreCopy", "the source store cannot be read");
    // Postgres accepts this only before the transaction's first query, hence right after Begin;
    // repeatable read makes every later read see one snapshot.
    if (from.Type() == CStoreBackend::Kind::Postgres)
        from.Execute(QStringLiteral("set transaction isolation level repeatable read, read only"));
    if (!to.Begin()) {
        from.Rollback();
        return QCoreApplication::translate("StoreCopy", "the target store cannot be written");
    }
    QString error;
    const auto fail = [&](const QString& why) {
        to.Rollback();
        from.Rollback();
        return why;
    };
    for (const TableShape& t : kHistory)
        if (CopyRows(from, to, t, error) < 0)
            return fail(error);
    // Only with replace; cards are emptied before devices.
    for (const TableShape* t : {&kCards, &kDevices})
        if (replace &&
            to.Execute(QStringLiteral("delete from %1").arg(QLatin1String(t->name))) != 0)
            return fail(
                QCoreApplication::translate("StoreCopy", "the target store cannot be emptied"));
    for (const TableShape* t : {&kDevices, &kCards}) {
        // Read after emptying and before copying: deleting rows lowers neither sqlite_sequence nor
        // a Postgres sequence, so the target's count survives the replace. Source 120 and target
        // 300 set 300, and the next new ID is 301.
        const std::optional<int> sourceHigh = HighestId(from, *t);
        const std::optional<int> targetHigh = HighestId(to, *t);
        if (!sourceHigh || !targetHigh)
            return fail(
                QCoreApplication::translate("StoreCopy", "the highest ID of %1 cannot be read")
                    .arg(QLatin1String(t->name)));
        if (CopyRows(from, to, *t, error) < 0)
            return fail(error);
        // IDs are never given twice, on either side's count.
        if (!SetHighestId(to, *t, qMax(*sourceHigh, *targetHigh)))
            return fail(
                QCoreApplication::translate("StoreCopy", "the highest ID of %1 cannot be kept")
                    .arg(QLatin1String(t->name)));
    }
    // The searches' folded texts, which the copy leaves out, made afresh on the target.
    if (RefoldRows(to) != 0)
        return fail(QCoreApplication::translate("StoreCopy",
                                                "the target's folded texts cannot be written"));
    // Emptied even without replace and then filled from the source, so only the source's rows
    // remain.
    for (const TableShape* t : {&kHttps, &kEnds, &kChanges}) {
        if (to.Execute(QStringLiteral("delete from %1").arg(QLatin1String(t->name))) != 0)
            return fail(
                QCoreApplication::translate("StoreCopy", "the target's %1 cannot be emptied")
                    .arg(QLatin1String(t->name)));
        if (CopyRows(from, to, *t, error) < 0)
            return fail(error);
    }
    // A refused commit leaves nothing of the copy stored; both transactions are ended.
    if (!to.Commit()) {
        to.Rollback();
        from.Rollback();
        return QCoreApplication::translate(
            "StoreCopy", "the target store did not take the copy; nothing of it is stored");
    }
    from.Rollback();
    return QString();
}

} // namespace

QString CopyStore(const QString& otherUrl, bool toOther, bool replace, StoreCopyReport& report)
{
    CStoreBackend& open = Store();
    std::unique_ptr<CPgStore> server;
    CStoreBackend* other = nullptr;
    bool openedFile = false;
    if (IsServerUrl(otherUrl)) {
        server = std::make_unique<CPgStore>();
        const QString error = server->Open(otherUrl);
        if (!error.isEmpty())
            return error;
        other = server.get();
    } else if (otherUrl.isEmpty() ||
               otherUrl.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0) {
        if (open.Type() == CStoreBackend::Kind::Sqlite)
            return QStringLiteral("both stores are the database file; one of them is to be a "
                                  "postgresql:// URL");
        const QString error = OpenDatabaseFile();
        if (!error.isEmpty())
            return error;
        openedFile = true;
        other = &CSqliteStore::GetInstance();
    } else {
        return QCoreApplication::translate(
                   "StoreCopy", "The store %1 is neither \"sqlite\" nor a postgresql:// URL.")
            .arg(otherUrl);
    }
    CStoreBackend& from = toOther ? open : *other;
    CStoreBackend& to = toOther ? *other : open;
    QString error = Copy(from, to, replace);
    // Digested even when Copy failed, so the report shows what each side holds; the history tables
    // are not digested.
    for (auto [t, table] : {std::pair{&kDevices, &report.devices},
                            {&kCards, &report.cards},
                            {&kHttps, &report.https},
                            {&kEnds, &report.ends},
                            {&kChanges, &report.changes}}) {
        table->sourceDigest = Digest(from, *t, &table->sourceRows);
        table->targetDigest = Digest(to, *t, &table->targetRows);
        // A mismatch becomes the error only when Copy itself reported none, and only the first one
        // is named.
        if (error.isEmpty() && !table->Same())
            error =
                QCoreApplication::translate("StoreCopy", "the copy of %1 differs from its source")
                    .arg(table->name);
    }
    if (openedFile)
        CppSQLite3DB::GetInstance().Close();
    return error;
}
