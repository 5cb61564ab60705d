#include "store/HistoryLog.h"

#include "store/EscapedText.h"

#include "base/HistorySource.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/DbAccess.h"
#include "store/FoldedText.h"
#include "store/StoreBackend.h"
#include "store/StoreOperation.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <algorithm>
#include <set>

namespace {

// Held from the reading of the chain's head to the commit, so that entries of
// several workstations join the chain one at a time.
constexpr long long kChainLock = 0x4b7648697374L; // "KvHist"
// How many entries Verify reads at a time.
constexpr int kVerifyChunk = 2000;

const QString kNoHash = QString(64, QLatin1Char('0'));

enum class Dialect { Sqlite, Postgres };

// A JSON array of `fields` of the row `row` ("new" or "old").
QString JsonRow(Dialect d, const QStringList& fields, const char* row)
{
    QStringList values;
    for (const QString& f : fields)
        values << QLatin1String(row) + QLatin1Char('.') + f;
    return d == Dialect::Sqlite
               ? QStringLiteral("json_array(%1)").arg(values.join(QStringLiteral(", ")))
               : QStringLiteral("json_build_array(%1)::text")
                     .arg(values.join(QStringLiteral(", ")));
}

// The device of a card row: the number of its owner key, null when the key is
// not one.
QString OwnerDevice(Dialect d, const char* row)
{
    const QString owner = QLatin1String(row) + QStringLiteral(".Owner");
    if (d == Dialect::Postgres)
        return QStringLiteral("CASE WHEN %1 ~ '^[0-9]{1,9};$' THEN left(%1, -1)::integer END")
            .arg(owner);
    return QStringLiteral("CASE WHEN %1 GLOB '[0-9]*;' AND length(%1) <= 10 AND NOT substr(%1, 1, "
                          "length(%1) - 1) GLOB '*[^0-9]*' THEN CAST(%1 AS INTEGER) END")
        .arg(owner);
}

QString Differs(Dialect d, const QStringList& fields)
{
    QStringList before, after, differs;
    for (const QString& f : fields) {
        before << QStringLiteral("o.") + f;
        after << QStringLiteral("n.") + f;
        differs << QStringLiteral("old.%1 IS NOT new.%1").arg(f);
    }
    if (d == Dialect::Sqlite)
        return differs.join(QStringLiteral(" OR "));
    return QStringLiteral("(%1) IS DISTINCT FROM (%2)")
        .arg(before.join(QStringLiteral(", ")), after.join(QStringLiteral(", ")));
}

const char* const kPendingColumns = "Kind, DeviceID, Code, Before, After";

// The three triggers of a table on the database file (this connection's own).
QStringList FileTriggers(const QString& table, const QString& kind, const QStringList& fields,
                         bool card)
{
    const QString added =
        QStringLiteral("'%1', %2, %3, NULL, %4")
            .arg(kind, card ? OwnerDevice(Dialect::Sqlite, "new") : QStringLiteral("new.ID"),
                 card ? QStringLiteral("upper(new.Code)") : QStringLiteral("''"),
                 JsonRow(Dialect::Sqlite, fields, "new"));
    const QString removed =
        QStringLiteral("'%1', %2, %3, %4, NULL")
            .arg(kind, card ? OwnerDevice(Dialect::Sqlite, "old") : QStringLiteral("old.ID"),
                 card ? QStringLiteral("upper(old.Code)") : QStringLiteral("''"),
                 JsonRow(Dialect::Sqlite, fields, "old"));
    const QString changed =
        QStringLiteral("'%1', %2, %3, %4, %5")
            .arg(kind,
                 card ? QStringLiteral("coalesce(%1, %2)")
                            .arg(OwnerDevice(Dialect::Sqlite, "new"),
                                 OwnerDevice(Dialect::Sqlite, "old"))
                      : QStringLiteral("new.ID"),
                 card ? QStringLiteral("upper(new.Code)") : QStringLiteral("''"),
                 JsonRow(Dialect::Sqlite, fields, "old"), JsonRow(Dialect::Sqlite, fields, "new"));
    const QString insert = QStringLiteral("INSERT INTO KvHistoryPending(%1) VALUES (")
                               .arg(QLatin1String(kPendingColumns));
    return {
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS KvHistory%1Added AFTER INSERT ON %1 "
                       "BEGIN %2%3); END")
            .arg(table, insert, added),
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS KvHistory%1Removed AFTER DELETE ON %1 "
                       "BEGIN %2%3); END")
            .arg(table, insert, removed),
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS KvHistory%1Changed AFTER UPDATE ON %1 "
                       "WHEN %2 BEGIN %3%4); END")
            .arg(table, Differs(Dialect::Sqlite, fields), insert, changed),
    };
}

// The trigger function of a table on a server: one statement per statement
// that changed rows, whatever their number.
QStringList ServerTriggers(const QString& table, const QString& kind, const QStringList& fields,
                           bool card)
{
    const QString insert = QStringLiteral("INSERT INTO pg_temp.KvHistoryPending(%1) SELECT ")
                               .arg(QLatin1String(kPendingColumns));
    const auto device = [&](const char* row) {
        return card ? OwnerDevice(Dialect::Postgres, row)
                    : QLatin1String(row) + QStringLiteral(".ID");
    };
    const auto code = [&](const char* row) {
        return card ? QStringLiteral("upper(%1.Code)").arg(QLatin1String(row))
                    : QStringLiteral("''");
    };
    const QString function =
        QStringLiteral(
            "CREATE FUNCTION KvHistory%1() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
            " IF to_regclass('pg_temp.kvhistorypending') IS NULL THEN RETURN NULL; END IF;"
            " IF TG_OP = 'INSERT' THEN %2'%3', %4, %5, NULL, %6 FROM n ORDER BY n.ID;"
            " ELSIF TG_OP = 'DELETE' THEN %2'%3', %7, %8, %9, NULL FROM o ORDER BY o.ID;"
            " ELSE %2'%3', coalesce(%4, %7), %5, %9, %6 FROM o JOIN n ON n.ID = o.ID WHERE %10"
            " ORDER BY n.ID; END IF; RETURN NULL; END$$")
            .arg(table, insert, kind, device("n"), code("n"),
                 JsonRow(Dialect::Postgres, fields, "n"), device("o"), code("o"),
                 JsonRow(Dialect::Postgres, fields, "o"))
            .arg(Differs(Dialect::Postgres, fields));
    return {
        function,
        QStringLiteral("CREATE TRIGGER %1HistoryAdded AFTER INSERT ON %1 REFERENCING NEW TABLE AS"
                       " n FOR EACH STATEMENT EXECUTE FUNCTION KvHistory%1()")
            .arg(table),
        QStringLiteral("CREATE TRIGGER %1HistoryRemoved AFTER DELETE ON %1 REFERENCING OLD TABLE"
                       " AS o FOR EACH STATEMENT EXECUTE FUNCTION KvHistory%1()")
            .arg(table),
        QStringLiteral("CREATE TRIGGER %1HistoryChanged AFTER UPDATE ON %1 REFERENCING OLD TABLE"
                       " AS o NEW TABLE AS n FOR EACH STATEMENT EXECUTE FUNCTION KvHistory%1()")
            .arg(table),
    };
}

// A field of the canonical text: separators and the escape itself escaped, a
// null told apart from an empty text.
void Put(QByteArray& out, QByteArrayView utf8, bool last = false)
{
    AppendEscaped(out, utf8);
    out += last ? '\n' : '\t';
}

void Put(QByteArray& out, const char16_t* text, bool last = false)
{
    if (!text) {
        out += "\\N";
        out += last ? '\n' : '\t';
        return;
    }
    Put(out, QByteArrayView(QStringView(text).toUtf8()), last);
}

void Put(QByteArray& out, const QString& text, bool last = false)
{
    Put(out, reinterpret_cast<const char16_t*>(text.utf16()), last);
}

// What an entry's hash covers, the rows in their order.
struct EntryText {
    QByteArray text;
    std::set<int> devices;
    int rows = 0;

    void Head(const QString& id, const QString& at, const QString& user, const QString& host,
              const QString& program, const QString& version, const QString& operation)
    {
        text = "kestrovane-history 1\n";
        for (const QString* f : {&id, &at, &user, &host, &program, &version})
            Put(text, *f);
        Put(text, operation, true);
    }
    void Row(const char16_t* kind, const char16_t* device, const char16_t* code,
             const char16_t* before, const char16_t* after)
    {
        Put(text, QByteArrayView(QByteArray::number(rows++)));
        Put(text, kind);
        Put(text, device);
        Put(text, code);
        Put(text, before);
        Put(text, after, true);
        if (device)
            devices.insert(QStringView(device).toInt());
    }
    QString Devices() const
    {
        QStringList ids;
        for (int d : devices)
            ids << QString::number(d);
        return ids.join(QLatin1Char(','));
    }
    QString Hash(const QString& prev) const
    {
        QCryptographicHash sha(QCryptographicHash::Sha256);
        sha.addData(prev.toUtf8());
        sha.addData("\n");
        sha.addData(text);
        sha.addData("devices\t" + Devices().toUtf8() + "\trows\t" + QByteArray::number(rows) +
                    '\n');
        return QString::fromLatin1(sha.result().toHex());
    }
};

QString Text(const CStoreCursor& q, int column)
{
    const char16_t* t = q.TextField(column);
    return t ? QString::fromUtf16(t) : QString();
}

long long Number(const CStoreCursor& q, int column)
{
    const char16_t* t = q.TextField(column);
    return t ? QStringView(t).toLongLong() : 0;
}

// The fields of a line in one JSON form, whichever store wrote them: the
// server's json_build_array puts a blank after each comma, the file's
// json_array none. What is stored (and hashed) stays as it was written.
QString CompactJson(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isArray() ? QString::fromUtf8(doc.toJson(QJsonDocument::Compact)) : text;
}

} // namespace

const QStringList& CHistoryLog::CardFields()
{
    static const QStringList fields{
        QStringLiteral("ID"),         QStringLiteral("Name"),     QStringLiteral("Code"),
        QStringLiteral("DoorNumber"), QStringLiteral("Mon"),      QStringLiteral("Tue"),
        QStringLiteral("Wed"),        QStringLiteral("Thur"),     QStringLiteral("Fri"),
        QStringLiteral("Sat"),        QStringLiteral("Sun"),      QStringLiteral("TimeStart"),
        QStringLiteral("TimeEnd"),    QStringLiteral("WebRelay"), QStringLiteral("Tags"),
        QStringLiteral("Frequency"),  QStringLiteral("Owner")};
    return fields;
}

const QStringList& CHistoryLog::DeviceFields()
{
    static const QStringList fields{QStringLiteral("ID"),      QStringLiteral("Type"),
                                    QStringLiteral("Model"),   QStringLiteral("IP"),
                                    QStringLiteral("MAC"),     QStringLiteral("LocalName"),
                                    QStringLiteral("Firmware")};
    return fields;
}

namespace {
bool FileTableExists(CppSQLite3DB& db, const char* name)
{
    return !db.Query(QStringLiteral("select 1 from sqlite_master where type='table' and name=?1"),
                     {QString::fromLatin1(name)})
                .AtEnd();
}

bool HistoryTablesExist(CppSQLite3DB& db)
{
    return FileTableExists(db, "Devices") && FileTableExists(db, "RfcardInfo") &&
           FileTableExists(db, "HistoryDevices");
}
} // namespace

void CHistoryLog::InstallFile(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    if (!FileTableExists(db, "Devices") || !FileTableExists(db, "RfcardInfo"))
        return;
    if (!FileTableExists(db, "HistoryDevices")) {
        static const char* const kTables[] = {
            "CREATE TABLE IF NOT EXISTS HistoryEntries (ID INTEGER PRIMARY KEY, At TEXT NOT NULL,"
            " OsUser TEXT NOT NULL, Host TEXT NOT NULL, Program TEXT NOT NULL, Version TEXT NOT"
            " NULL, Operation TEXT NOT NULL, Devices TEXT NOT NULL, Changes INTEGER NOT NULL,"
            " Prev TEXT NOT NULL, Hash TEXT NOT NULL)",
            "CREATE INDEX IF NOT EXISTS HistoryEntriesByUser ON HistoryEntries(OsUser, ID)",
            "CREATE INDEX IF NOT EXISTS HistoryEntriesByAt ON HistoryEntries(At)",
            "CREATE TABLE IF NOT EXISTS HistoryRows (EntryID INTEGER NOT NULL, Seq INTEGER NOT"
            " NULL, Kind TEXT NOT NULL, DeviceID INTEGER, Code TEXT NOT NULL, Before TEXT,"
            " After TEXT, PRIMARY KEY (EntryID, Seq)) WITHOUT ROWID",
            "CREATE INDEX IF NOT EXISTS HistoryRowsByCode ON HistoryRows(Code, EntryID)",
            "CREATE TABLE IF NOT EXISTS HistoryDevices (DeviceID INTEGER NOT NULL, EntryID"
            " INTEGER NOT NULL, PRIMARY KEY (DeviceID, EntryID)) WITHOUT ROWID",
        };
        for (const char* sql : kTables)
            db.Execute(QString::fromLatin1(sql));
    }
}

void CHistoryLog::ConnectFile(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    if (!HistoryTablesExist(db))
        return;
    // This connection's changes, until its transaction's entry takes them; kept
    // in memory, as they never outlive the transaction.
    db.Execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    db.Execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS KvHistoryPending (N INTEGER PRIMARY"
                              " KEY, Kind TEXT NOT NULL, DeviceID INTEGER, Code TEXT NOT NULL,"
                              " Before TEXT, After TEXT)"));
    for (const QString& sql :
         FileTriggers(QStringLiteral("RfcardInfo"), QStringLiteral("card"), CardFields(), true) +
             FileTriggers(QStringLiteral("Devices"), QStringLiteral("device"), DeviceFields(),
                          false))
        db.Execute(sql);
}

QStringList CHistoryLog::ServerStatements()
{
    return QStringList{
               QStringLiteral("CREATE TABLE HistoryEntries (ID bigint PRIMARY KEY, At text NOT"
                              " NULL, OsUser text NOT NULL, Host text NOT NULL, Program text NOT"
                              " NULL, Version text NOT NULL, Operation text NOT NULL, Devices text"
                              " NOT NULL, Changes integer NOT NULL, Prev text NOT NULL, Hash text"
                              " NOT NULL)"),
               QStringLiteral("CREATE INDEX HistoryEntriesByUser ON HistoryEntries(OsUser, ID)"),
               QStringLiteral("CREATE INDEX HistoryEntriesByAt ON HistoryEntries(At)"),
               QStringLiteral("CREATE TABLE HistoryRows (EntryID bigint NOT NULL, Seq integer NOT"
                              " NULL, Kind text NOT NULL, DeviceID integer, Code text NOT NULL,"
                              " Before text, After text, PRIMARY KEY (EntryID, Seq))"),
               QStringLiteral("CREATE INDEX HistoryRowsByCode ON HistoryRows(Code, EntryID)"),
               QStringLiteral("CREATE TABLE HistoryDevices (DeviceID integer NOT NULL, EntryID"
                              " bigint NOT NULL, PRIMARY KEY (DeviceID, EntryID))"),
           } +
           ServerTriggers(QStringLiteral("RfcardInfo"), QStringLiteral("card"), CardFields(),
                          true) +
           ServerTriggers(QStringLiteral("Devices"), QStringLiteral("device"), DeviceFields(),
                          false);
}

QString CHistoryLog::ServerPendingStatement()
{
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS KvHistoryPending (N bigint GENERATED"
                          " ALWAYS AS IDENTITY PRIMARY KEY, Kind text NOT NULL, DeviceID integer,"
                          " Code text NOT NULL, Before text, After text) ON COMMIT DELETE ROWS");
}

bool CHistoryLog::Seal(CStoreBackend& store)
{
    std::lock_guard guard(store.Lock());
    const bool server = store.Type() == CStoreBackend::Kind::Postgres;
    {
        const std::unique_ptr<CStoreCursor> pending =
            store.Query(QStringLiteral("select count(*) from KvHistoryPending"));
        // A connection that catches no changes has none to record.
        if (!pending)
            return !server;
        if (pending->AtEnd() || pending->IntField(0) == 0)
            return true;
    }
    if (server &&
        store.Execute(QStringLiteral("select pg_advisory_xact_lock(?1)"), {kChainLock}) != 0)
        return false;
    long long last = 0;
    QString prev = kNoHash;
    {
        const std::unique_ptr<CStoreCursor> head = store.Query(
            QStringLiteral("select ID, Hash from HistoryEntries order by ID desc limit 1"));
        if (!head)
            return false;
        if (!head->AtEnd()) {
            last = Number(*head, 0);
            prev = Text(*head, 1);
        }
    }
    const QString id = QString::number(last + 1);
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QString operation = CHistorySource::Label();
    if (operation.isEmpty() && CStoreOperation::Current())
        operation = CStoreOperation::Current()->Name();
    const QString user = CHistorySource::OsUser();
    const QString host = CHistorySource::Host();
    const QString program = CHistorySource::Program();
    const QString version = CHistorySource::Version();
    EntryText entry;
    entry.Head(id, at, user, host, program, version, operation);
    long long first = 0;
    bool consecutive = true;
    {
        const std::unique_ptr<CStoreCursor> rows =
            store.Query(QStringLiteral("select %1, N from KvHistoryPending order by N")
                            .arg(QLatin1String(kPendingColumns)));
        if (!rows)
            return false;
        for (; !rows->AtEnd(); rows->MoveNext()) {
            const long long n = Number(*rows, 5);
            if (entry.rows == 0)
                first = n;
            else if (n != first + entry.rows)
                consecutive = false;
            entry.Row(rows->TextField(0), rows->TextField(1), rows->TextField(2),
                      rows->TextField(3), rows->TextField(4));
        }
        if (rows->Failed())
            return false;
    }
    // The rows' order numbers: their numbers in the pending table, which run
    // without a gap as its rows only ever go all at once or newest first (a
    // rolled-back savepoint); counted afresh should they not.
    const QString seq = consecutive ? QStringLiteral("N - cast(?2 as bigint)")
                                    : QStringLiteral("row_number() over (order by N) - 1");
    const QString hash = entry.Hash(prev);
    const long long number = last + 1;
    return store.Execute(QStringLiteral("insert into HistoryEntries(ID, At, OsUser, Host, Program,"
                                        " Version, Operation, Devices, Changes, Prev, Hash)"
                                        " values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
                         {number, at, user, host, program, version, operation, entry.Devices(),
                          entry.rows, prev, hash}) == 0 &&
           store.Execute(QStringLiteral("insert into HistoryRows(EntryID, Seq, %1) select "
                                        "cast(?1 as bigint), %2, %1 from KvHistoryPending order "
                                        "by N")
                             .arg(QLatin1String(kPendingColumns), seq),
                         consecutive ? QVariantList{number, first} : QVariantList{number}) == 0 &&
           store.Execute(QStringLiteral("insert into HistoryDevices(DeviceID, EntryID) select "
                                        "distinct DeviceID, cast(?1 as bigint) from "
                                        "KvHistoryPending where DeviceID is not null"),
                         {number}) == 0 &&
           store.Execute(QStringLiteral("delete from KvHistoryPending")) == 0;
}

std::vector<CHistoryLog::Line> CHistoryLog::Lines(const Filter& filter, Cursor& from, int limit,
                                                  bool* failed)
{
    QString source;
    QStringList where;
    QVariantList values;
    // The next parameter for `value`: "?N".
    const auto bind = [&values](const QVariant& value) {
        values << value;
        return QStringLiteral("?%1").arg(values.size());
    };
    if (!filter.code.isEmpty()) {
        source = QStringLiteral("HistoryRows r join HistoryEntries e on e.ID = r.EntryID");
        where << QStringLiteral("r.Code = upper(%1)").arg(bind(filter.code))
              << QStringLiteral("r.EntryID <= %1").arg(bind(from.entry));
        if (filter.device >= 0)
            where << QStringLiteral("r.DeviceID = %1").arg(bind(filter.device));
    } else if (filter.device >= 0) {
        source = QStringLiteral("HistoryDevices d join HistoryRows r on r.EntryID = d.EntryID "
                                "join HistoryEntries e on e.ID = d.EntryID");
        const QString device = bind(filter.device);
        where << QStringLiteral("d.DeviceID = %1").arg(device)
              << QStringLiteral("r.DeviceID = %1").arg(device)
              << QStringLiteral("d.EntryID <= %1").arg(bind(from.entry));
    } else {
        source = QStringLiteral("HistoryEntries e join HistoryRows r on r.EntryID = e.ID");
        where << QStringLiteral("e.ID <= %1").arg(bind(from.entry));
    }
    where << QStringLiteral("(r.EntryID < %1 or r.Seq < %2)").arg(bind(from.entry), bind(from.seq));
    if (!filter.user.isEmpty()) {
        // The user in any letter case by Unicode case folding, as the cards'
        // names are searched: the few users' names are folded here, so the
        // server's locale plays no part, and the index on OsUser still serves.
        QStringList users;
        const std::unique_ptr<CStoreCursor> names =
            Store().Query(QStringLiteral("select distinct OsUser from HistoryEntries"));
        if (!names) {
            if (failed)
                *failed = true;
            return {};
        }
        const QString wanted = FoldedText(filter.user);
        for (; !names->AtEnd(); names->MoveNext())
            if (FoldedText(Text(*names, 0)) == wanted)
                users << bind(Text(*names, 0));
        if (users.isEmpty())
            return {};
        where << QStringLiteral("e.OsUser in (%1)").arg(users.join(QStringLiteral(", ")));
    }
    if (!filter.since.isEmpty())
        where << QStringLiteral("e.At >= %1").arg(bind(filter.since));
    if (!filter.until.isEmpty())
        where << QStringLiteral("e.At <= %1").arg(bind(filter.until));
    const QString order = filter.code.isEmpty() && filter.device >= 0
                              ? QStringLiteral("d.EntryID desc, r.Seq desc")
                              : QStringLiteral("r.EntryID desc, r.Seq desc");
    const QString last = bind(qMax(limit, 0));
    const std::unique_ptr<CStoreCursor> q = Store().Query(
        QStringLiteral("select e.ID, e.At, e.OsUser, e.Host, e.Program, e.Version, e.Operation, "
                       "r.Seq, r.Kind, r.DeviceID, r.Code, r.Before, r.After from %1 where %2 "
                       "order by %3 limit %4")
            .arg(source, where.join(QStringLiteral(" and ")), order, last),
        values);
    std::vector<Line> lines;
    if (failed)
        *failed = !q;
    for (; q && !q->AtEnd(); q->MoveNext()) {
        Line l;
        l.entry = Number(*q, 0);
        l.at = Text(*q, 1);
        l.user = Text(*q, 2);
        l.host = Text(*q, 3);
        l.program = Text(*q, 4);
        l.version = Text(*q, 5);
        l.operation = Text(*q, 6);
        l.seq = q->IntField(7);
        l.kind = Text(*q, 8);
        l.deviceId = q->TextField(9) ? q->IntField(9) : -1;
        l.code = Text(*q, 10);
        l.before = CompactJson(Text(*q, 11));
        l.after = CompactJson(Text(*q, 12));
        from.entry = l.entry;
        from.seq = l.seq;
        lines.push_back(std::move(l));
    }
    if (failed && q && q->Failed())
        *failed = true;
    return lines;
}

CHistoryLog::Check CHistoryLog::Verify()
{
    CStoreBackend& store = Store();
    Check check;
    const auto fail = [&](long long entry, const QString& why) {
        check.failedEntry = entry;
        check.why = why;
        return check;
    };
    QString prev = kNoHash;
    long long last = 0;
    constexpr long long kLowest = -0x7FFFFFFFFFFFFFFFLL;
    for (long long low = kLowest;;) {
        std::lock_guard guard(store.Lock());
        const std::unique_ptr<CStoreCursor> entries = store.Query(
            QStringLiteral("select ID, At, OsUser, Host, Program, Version, Operation, Devices, "
                           "Changes, Prev, Hash from HistoryEntries where ID > ?1 order by ID "
                           "limit ?2"),
            {low, kVerifyChunk});
        if (!entries)
            return fail(last + 1, QStringLiteral("the history cannot be read"));
        // The rows and device marks of this chunk's entries; past the last
        // chunk, every one left (a row of no entry).
        std::vector<std::vector<QString>> chunk;
        for (; !entries->AtEnd(); entries->MoveNext()) {
            std::vector<QString> fields;
            for (int c = 0; c < 11; ++c)
                fields.push_back(Text(*entries, c));
            chunk.push_back(std::move(fields));
        }
        const bool end = int(chunk.size()) < kVerifyChunk;
        const long long high = end ? 0x7FFFFFFFFFFFFFFFLL : chunk.back()[0].toLongLong();
        const QString range = QStringLiteral("EntryID > ?1 and EntryID <= ?2");
        const std::unique_ptr<CStoreCursor> rows = store.Query(
            QStringLiteral("select EntryID, Seq, %1 from HistoryRows where %2 order by EntryID, "
                           "Seq")
                .arg(QLatin1String(kPendingColumns), range),
            {low, high});
        const std::unique_ptr<CStoreCursor> marks = store.Query(
            QStringLiteral("select EntryID, DeviceID from HistoryDevices where %1 order by "
                           "EntryID, DeviceID")
                .arg(range),
            {low, high});
        if (!rows || !marks)
            return fail(last + 1, QStringLiteral("the history cannot be read"));
        for (const std::vector<QString>& f : chunk) {
            const long long id = f[0].toLongLong();
            if (id != last + 1)
                return fail(id, QStringLiteral("entry %1 is missing before it").arg(last + 1));
            if (f[9] != prev)
                return fail(id, QStringLiteral("it does not follow entry %1 (an entry was removed "
                                               "or inserted)")
                                    .arg(last));
            if (!rows->AtEnd() && Number(*rows, 0) < id)
                return fail(
                    Number(*rows, 0),
                    QStringLiteral("a row of no entry %1 was inserted").arg(Number(*rows, 0)));
            EntryText entry;
            entry.Head(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
            for (; !rows->AtEnd() && Number(*rows, 0) == id; rows->MoveNext()) {
                if (Number(*rows, 1) != entry.rows)
                    return fail(id, QStringLiteral("its rows were changed"));
                entry.Row(rows->TextField(2), rows->TextField(3), rows->TextField(4),
                          rows->TextField(5), rows->TextField(6));
            }
            if (entry.Devices() != f[7] || QString::number(entry.rows) != f[8] ||
                entry.Hash(prev) != f[10])
                return fail(id, QStringLiteral("it does not match its hash (it was changed)"));
            QStringList marked;
            for (; !marks->AtEnd() && Number(*marks, 0) <= id; marks->MoveNext())
                if (Number(*marks, 0) == id)
                    marked << Text(*marks, 1);
                else
                    return fail(Number(*marks, 0),
                                QStringLiteral("a device mark of no entry was inserted"));
            if (marked.join(QLatin1Char(',')) != f[7])
                return fail(id, QStringLiteral("its device marks were changed"));
            prev = f[10];
            last = id;
            ++check.entries;
        }
        if (!rows->AtEnd())
            return fail(Number(*rows, 0),
                        QStringLiteral("a row of no entry %1 was inserted").arg(Number(*rows, 0)));
        if (!marks->AtEnd())
            return fail(Number(*marks, 0),
                        QStringLiteral("a device mark of no entry was inserted"));
        if (end)
            break;
        low = last;
    }
    check.whole = true;
    return check;
}
