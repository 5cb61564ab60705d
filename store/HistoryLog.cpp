/*
 * Keeps a hash chain of entries that records every change to the watched tables (cards, devices,
 * visitor ends and device HTTPS settings), on a SQLite file or on a PostgreSQL server. Triggers
 * copy each changed row's before and after JSON into a per-connection pending table. Seal, inside
 * the open transaction, turns those rows into one entry whose SHA-256 covers the previous entry's
 * hash, and Committed then keeps the new head outside the store through CHistoryHeads. Changes
 * made by other clients are caught by note triggers on the file (RecordOutside, TakeFileNotes) and
 * by a server function that writes their entry itself. Verify re-reads the chain, recomputes each
 * hash, replays the rows to their last state and compares that with the stored tables, while Lines
 * pages through the rows for display.
 */
#include "store/HistoryLog.h"

#include "store/EscapedText.h"

#include "base/HistorySource.h"
#include "store/CppSQLite3DB.h"
#include "store/CppSQLite3Exception.h"
#include "store/DbAccess.h"
#include "store/FoldedText.h"
#include "store/StoreBackend.h"
#include "store/StoreOperation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <algorithm>
#include <map>
#include <openssl/evp.h>
#include <set>
#include <unordered_map>

namespace {

// Held from the reading of the chain's head to the commit, so that entries of
// several workstations join the chain one at a time.
constexpr long long kChainLock = 0x4b7648697374L; // "KvHist"
// How many entries Verify reads at a time.
constexpr int kVerifyChunk = 5000;

// The Prev of the first entry. Seal, AppendEntry and Verify all start from it when HistoryEntries
// is empty, and the server function builds the same text in SQL, so a chain begun by either store
// verifies the same way.
const QString kNoHash = QString(64, QLatin1Char('0'));

// Selects the SQL each store takes: SQLite's json_array and plain triggers on the file, or
// PostgreSQL's json_build_array and plpgsql on a server.
enum class Dialect { Sqlite, Postgres };

// A JSON array of `fields` of the row `row` ("new" or "old").
QString JsonRow(Dialect d, const QStringList& fields, const char* row)
{
    // For fields {ID, Name} and row "new" this gives json_array(new.ID, new.Name) on the file and
    // json_build_array(new.ID, new.Name)::text on a server. The order of `fields` is the order of
    // the array.
    QStringList values;
    for (const QString& f : fields)
        values << QLatin1String(row) + QLatin1Char('.') + f;
    return d == Dialect::Sqlite
               ? QStringLiteral("json_array(%1)").arg(values.join(QStringLiteral(", ")))
               : QStringLiteral("json_build_array(%1)::text")
                     .arg(values.join(QStringLiteral(", ")));
}

// The device of an owner key `owner` (an expression): its number, null when
// the key is not one.
QString OwnerDevice(Dialect d, const QString& owner)
{
    // The server matches 1 to 9 digits followed by ';' and drops the ';': "12;" gives 12, while
    // "12" or "a;" gives null.
    if (d == Dialect::Postgres)
        return QStringLiteral("CASE WHEN %1 ~ '^[0-9]{1,9};$' THEN left(%1, -1)::integer END")
            .arg(owner);
    // SQLite has no regex, so the GLOB, the limit of ten characters and the digits-only check on
    // all but the last character make the same test. CAST then reads the leading digits of "12;"
    // as 12.
    return QStringLiteral("CASE WHEN %1 GLOB '[0-9]*;' AND length(%1) <= 10 AND NOT substr(%1, 1, "
                          "length(%1) - 1) GLOB '*[^0-9]*' THEN CAST(%1 AS INTEGER) END")
        .arg(owner);
}

// The condition under which an update is recorded: any watched field changed, with NULLs compared
// as values. For {A, B}, SQLite gets "old.A IS NOT new.A OR old.B IS NOT new.B" and the server
// gets "(o.A, o.B) IS DISTINCT FROM (n.A, n.B)" over its transition rows. An update that writes
// the same values therefore records nothing.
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

// The column list shared by both pending tables, the triggers that fill them, the HistoryRows
// inserts and Verify's reads. The order kind, device, code, before, after is also the order in
// which each row is hashed, and the outside function reads its JSON elements 0 to 4 in that order.
const char* const kPendingColumns = "Kind, DeviceID, Code, Before, After";

// A table whose rows the history records: the kind of its lines, its fields,
// and a row's device and code (`row` is "new", "old", "n" or "o").
struct Watched {
    // `key` is the column that names a row. The note triggers store it, the server functions join
    // old and new transition rows on it, and CompareTables and RecordUnrecorded read the tables in
    // its order.
    QString table, kind, key;
    QStringList fields;
    // `device` and `code` give SQL expressions for a row's device number and code in the given
    // dialect. They fill the pending row's DeviceID and Code.
    QString (*device)(Dialect, const QString& row);
    QString (*code)(Dialect, const QString& row);
};

// A table's position here is its kind number everywhere. Replay::KindIndex lists the kinds in the
// same order, Name and CompareTables use 0 to 3, ServerStatements installs tables 0 and 1, and
// ServerEndsAndPinsStatements installs 2 and 3.
const std::vector<Watched>& WatchedTables()
{
    // A visitor end's card, by its ID.
    static const auto cardOf = [](const QString& row, const char* column) {
        // A visitor end has no device or code of its own, so both are read from its card when the
        // trigger runs. For example, row "new" and column "c.Owner" give a subquery on RfcardInfo
        // by new.CardID.
        return QStringLiteral("(SELECT %1 FROM RfcardInfo c WHERE c.ID = %2.CardID)")
            .arg(QLatin1String(column), row);
    };
    static const std::vector<Watched> tables{
        {QStringLiteral("RfcardInfo"), QStringLiteral("card"), QStringLiteral("ID"),
         CHistoryLog::CardFields(),
         [](Dialect d, const QString& row) {
             // A card's device is the one its Owner names, through OwnerDevice. An Owner that
             // names no device gives a null device.
             return OwnerDevice(d, row + QStringLiteral(".Owner"));
         },
         [](Dialect, const QString& row) { return QStringLiteral("upper(%1.Code)").arg(row); }},
        {QStringLiteral("Devices"), QStringLiteral("device"), QStringLiteral("ID"),
         CHistoryLog::DeviceFields(),
         [](Dialect, const QString& row) { return row + QStringLiteral(".ID"); },
         [](Dialect, const QString&) { return QStringLiteral("''"); }},
        {QStringLiteral("RfcardEnds"), QStringLiteral("end"), QStringLiteral("CardID"),
         CHistoryLog::EndFields(),
         [](Dialect d, const QString& row) { return OwnerDevice(d, cardOf(row, "c.Owner")); },
         [](Dialect, const QString& row) {
             // An end whose card is missing gets an empty code, because the pending table's Code
             // may not be null.
             return QStringLiteral("coalesce(%1, '')").arg(cardOf(row, "upper(c.Code)"));
         }},
        {QStringLiteral("DeviceHttps"), QStringLiteral("https"), QStringLiteral("DeviceID"),
         CHistoryLog::HttpsFields(),
         [](Dialect, const QString& row) { return row + QStringLiteral(".DeviceID"); },
         [](Dialect, const QString&) { return QStringLiteral("''"); }},
    };
    return tables;
}

// The three triggers of a table on the database file (this connection's own).
QStringList FileTriggers(const Watched& w)
{
    // TEMP triggers exist only on this connection and end with it, so other clients of the file
    // write no pending rows. IF NOT EXISTS lets ConnectFile run again on the same connection
    // without failing.
    const Dialect d = Dialect::Sqlite;
    const QString n = QStringLiteral("new"), o = QStringLiteral("old");
    const QString added =
        QStringLiteral("'%1', %2, %3, NULL, %4")
            .arg(w.kind, w.device(d, n), w.code(d, n), JsonRow(d, w.fields, "new"));
    const QString removed =
        QStringLiteral("'%1', %2, %3, %4, NULL")
            .arg(w.kind, w.device(d, o), w.code(d, o), JsonRow(d, w.fields, "old"));
    // An update takes the new row's device, or the old one's when the new row has none, so a card
    // whose Owner no longer names a device still marks the device it left. The code is always the
    // new one.
    const QString changed = QStringLiteral("'%1', coalesce(%2, %3), %4, %5, %6")
                                .arg(w.kind, w.device(d, n), w.device(d, o), w.code(d, n),
                                     JsonRow(d, w.fields, "old"), JsonRow(d, w.fields, "new"));
    const QString insert = QStringLiteral("INSERT INTO KvHistoryPending(%1) VALUES (")
                               .arg(QLatin1String(kPendingColumns));
    // The update trigger fires only when Differs finds a watched field changed. Each trigger
    // appends one pending row per changed row.
    return {
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS KvHistory%1Added AFTER INSERT ON %1 "
                       "BEGIN %2%3); END")
            .arg(w.table, insert, added),
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS KvHistory%1Removed AFTER DELETE ON %1 "
                       "BEGIN %2%3); END")
            .arg(w.table, insert, removed),
        QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS KvHistory%1Changed AFTER UPDATE ON %1 "
                       "WHEN %2 BEGIN %3%4); END")
            .arg(w.table, Differs(d, w.fields), insert, changed),
    };
}

// The permanent triggers of a table on the database file that note each row
// another client changes (plain SQL: the sqlite3 shell runs them as well).
// With `skipOwn`, a transaction that holds a row of HistoryOwnWrite (the
// program's) is not noted.
QStringList FileNoteTriggers(const Watched& w, bool skipOwn)
{
    // A note holds only the kind and key. RecordOutside later reads the row itself and compares it
    // with the history's account of it.
    const QString note = QStringLiteral("INSERT INTO HistoryNotes(Kind, RowID) ");
    const QString notOwn =
        skipOwn ? QStringLiteral("NOT EXISTS (SELECT 1 FROM HistoryOwnWrite)") : QString();
    // With skipOwn, each trigger gets "WHEN NOT EXISTS (SELECT 1 FROM HistoryOwnWrite)". While the
    // program's transaction holds its own-write row, its changes make no notes, since its pending
    // rows already record them.
    const QString when = skipOwn ? QStringLiteral("WHEN ") + notOwn + QLatin1Char(' ') : QString();
    const QString changed = Differs(Dialect::Sqlite, w.fields);
    // An update notes both the old and the new key, so a row whose key changed counts as one
    // removed and one added. The UNION makes an unchanged key a single note.
    return {
        QStringLiteral("CREATE TRIGGER HistoryNote%1Added AFTER INSERT ON %1 %5BEGIN %2VALUES "
                       "('%3', new.%4); END")
            .arg(w.table, note, w.kind, w.key, when),
        QStringLiteral("CREATE TRIGGER HistoryNote%1Removed AFTER DELETE ON %1 %5BEGIN %2VALUES "
                       "('%3', old.%4); END")
            .arg(w.table, note, w.kind, w.key, when),
        QStringLiteral("CREATE TRIGGER HistoryNote%1Changed AFTER UPDATE ON %1 WHEN %2 BEGIN %3"
                       "SELECT '%4', old.%5 UNION SELECT '%4', new.%5; END")
            .arg(w.table, skipOwn ? QStringLiteral("(%1) AND %2").arg(changed, notOwn) : changed,
                 note, w.kind, w.key),
    };
}

// Whether this process's file has its notes table, and the last note made
// before the open transaction began (those after it are the transaction's).
bool g_fileNotes = false;
// Suppose notes 1 to 4 exist when BeganFile runs, so the mark is 4, and note 5 is made later in
// the transaction. Seal sees min(N) = 1, which is at most 4, and records 1 to 4 as another
// client's changes, while 5 belongs to this transaction.
long long g_notesMark = 0;
// Whether the file marks the program's own transactions (HistoryOwnWrite).
bool g_ownWrites = false;

// The last entry the open transaction of `store` wrote, to keep once it commits.
struct Sealed {
    // The store whose transaction sealed the entry. Committed keeps the head only for this store,
    // and the next Seal on it drops a head that never reached Committed.
    const CStoreBackend* store = nullptr;
    long long entry = 0;
    QString hash;
};
Sealed g_sealed;

// The trigger function of a table on a server: one statement per statement
// that changed rows, whatever their number. The program's connections collect
// the rows in their own table for their entry; with `outside`, the changes of
// any other session are written as an entry of their own at once.
QString ServerTriggerFunction(const Watched& w, bool outside)
{
    const Dialect d = Dialect::Postgres;
    const QString n = QStringLiteral("n"), o = QStringLiteral("o");
    const QString insert = QStringLiteral("INSERT INTO pg_temp.KvHistoryPending(%1) SELECT ")
                               .arg(QLatin1String(kPendingColumns));
    // The branch for the program's own sessions: one INSERT ... SELECT over the statement's
    // transition rows, ordered by key so that the pending numbers follow the keys. The
    // nine-argument arg fills %1 to %9, and the second arg fills the remaining %10 with the key.
    const QString own =
        QStringLiteral(
            " IF TG_OP = 'INSERT' THEN %1'%2', %3, %4, NULL, %5 FROM n ORDER BY n.%10;"
            " ELSIF TG_OP = 'DELETE' THEN %1'%2', %6, %7, %8, NULL FROM o ORDER BY o.%10;"
            " ELSE %1'%2', coalesce(%3, %6), %4, %8, %5 FROM o JOIN n ON n.%10 = o.%10"
            " WHERE %9 ORDER BY n.%10; END IF;")
            .arg(insert, w.kind, w.device(d, n), w.code(d, n), JsonRow(d, w.fields, "n"),
                 w.device(d, o), w.code(d, o), JsonRow(d, w.fields, "o"), Differs(d, w.fields))
            .arg(w.key);
    // Without `outside`, a session that has no pg_temp.KvHistoryPending records nothing. The
    // program makes that table on its own connections with ServerPendingStatement.
    if (!outside)
        return QStringLiteral("CREATE FUNCTION KvHistory%1() RETURNS trigger LANGUAGE plpgsql AS"
                              " $$BEGIN IF to_regclass('pg_temp.kvhistorypending') IS NULL THEN"
                              " RETURN NULL; END IF;%2 RETURN NULL; END$$")
            .arg(w.table, own);
    // For another session, the changed rows become one JSON array r of [kind, device, code,
    // before, after] arrays, in the pending columns' order and sorted by key. An UPDATE that
    // changed no watched field leaves r null, and nothing is called.
    const QString rows =
        QStringLiteral(" IF TG_OP = 'INSERT' THEN SELECT json_agg(json_build_array('%1', %2, %3,"
                       " NULL, %4) ORDER BY n.%10) INTO r FROM n;"
                       " ELSIF TG_OP = 'DELETE' THEN SELECT json_agg(json_build_array('%1', %5,"
                       " %6, %7, NULL) ORDER BY o.%10) INTO r FROM o;"
                       " ELSE SELECT json_agg(json_build_array('%1', coalesce(%2, %5), %3, %7, %4)"
                       " ORDER BY n.%10) INTO r FROM o JOIN n ON n.%10 = o.%10 WHERE %8; END IF;")
            .arg(w.kind, w.device(d, n), w.code(d, n), JsonRow(d, w.fields, "n"), w.device(d, o),
                 w.code(d, o), JsonRow(d, w.fields, "o"), Differs(d, w.fields))
            .arg(w.key);
    // CREATE OR REPLACE replaces the function that ServerTriggers made under the same name, so the
    // triggers already bound to it start calling this variant.
    return QStringLiteral("CREATE OR REPLACE FUNCTION KvHistory%1() RETURNS trigger LANGUAGE"
                          " plpgsql AS $$DECLARE r json; BEGIN"
                          " IF to_regclass('pg_temp.kvhistorypending') IS NOT NULL THEN%2"
                          " RETURN NULL; END IF;%3"
                          " IF r IS NOT NULL THEN PERFORM KvHistoryOutside(r); END IF;"
                          " RETURN NULL; END$$")
        .arg(w.table, own, rows);
}

// Statement triggers with transition tables make one function call per INSERT, DELETE or UPDATE
// statement, however many rows it touched. The shared function tells the three apart by TG_OP.
QStringList ServerTriggers(const Watched& w)
{
    return {
        ServerTriggerFunction(w, false),
        QStringLiteral("CREATE TRIGGER %1HistoryAdded AFTER INSERT ON %1 REFERENCING NEW TABLE AS"
                       " n FOR EACH STATEMENT EXECUTE FUNCTION KvHistory%1()")
            .arg(w.table),
        QStringLiteral("CREATE TRIGGER %1HistoryRemoved AFTER DELETE ON %1 REFERENCING OLD TABLE"
                       " AS o FOR EACH STATEMENT EXECUTE FUNCTION KvHistory%1()")
            .arg(w.table),
        QStringLiteral("CREATE TRIGGER %1HistoryChanged AFTER UPDATE ON %1 REFERENCING OLD TABLE"
                       " AS o NEW TABLE AS n FOR EACH STATEMENT EXECUTE FUNCTION KvHistory%1()")
            .arg(w.table),
    };
}

// Another session's entry, written on the server as Seal writes the program's:
// the same canonical text and hash (PostgreSQL's sha256()), in the chain under
// the same lock. It runs as its owner, so a role that may not write the
// history's tables is still recorded; the search path is pinned to the
// tables' schema.
QStringList ServerOutsideStatements()
{
    // A field of the canonical text: the separators and the escape escaped.
    const QString esc = QStringLiteral(
        "replace(replace(replace(replace(%1, chr(92), chr(92) || chr(92)), chr(9), chr(92) ||"
        " 't'), chr(10), chr(92) || 'n'), chr(13), chr(92) || 'r')");
    // A null becomes backslash followed by N, as PutOrNull writes it. chr(92), chr(9), chr(10) and
    // chr(13) are backslash, tab, newline and carriage return, so `esc` doubles backslashes first
    // and then escapes the separators, as AppendEscaped does.
    const auto field = [&esc](const QString& value) {
        return QStringLiteral("coalesce(%1, chr(92) || 'N')").arg(esc.arg(value));
    };
    // The entry's opening fields in the order EntryText::Opening puts them, joined by tabs. The
    // operation follows in its own place and ends the line.
    QStringList head;
    for (const char* f : {"entry_id::text", "entry_at", "who", "client", "prog", "ver"})
        head << field(QLatin1String(f));
    // Mirrors Seal in SQL. It takes the same chain lock and reads the newest entry; an empty chain
    // gives number 1 and the first-entry Prev. It numbers lines from 0 in array order and lists
    // the distinct devices in numeric order joined by commas, as std::set<int> does. It hashes the
    // same text as EntryText::Hash, with the time in the form Qt::ISODateWithMs gives for UTC.
    const QString function =
        QStringLiteral(
            "CREATE FUNCTION KvHistoryOutside(changed json) RETURNS void LANGUAGE plpgsql"
            " SECURITY DEFINER AS $$DECLARE last_id bigint; prev text; entry_id bigint;"
            " entry_at text; who text; client text; prog text := 'outside the program';"
            " ver text := ''; op text := 'changed outside the program'; body text;"
            " marks text; lines integer;"
            " BEGIN"
            " PERFORM pg_advisory_xact_lock(%1);"
            " SELECT e.ID, e.Hash INTO last_id, prev FROM HistoryEntries e ORDER BY e.ID DESC"
            "  LIMIT 1;"
            " IF NOT FOUND THEN last_id := 0; prev := repeat('0', 64); END IF;"
            " entry_id := last_id + 1;"
            " entry_at := to_char(clock_timestamp() AT TIME ZONE 'UTC',"
            "  'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"');"
            " who := session_user; client := coalesce(host(inet_client_addr()), '');"
            " SELECT count(*), coalesce(string_agg((r.i - 1)::text || chr(9) || %2 || chr(9) ||"
            "  %3 || chr(9) || %4 || chr(9) || %5 || chr(9) || %6 || chr(10), '' ORDER BY r.i), '')"
            "  INTO lines, body FROM json_array_elements(changed) WITH ORDINALITY AS r(e, i);"
            " SELECT coalesce(string_agg(x.d::text, ',' ORDER BY x.d), '') INTO marks FROM"
            "  (SELECT DISTINCT (r.e->>1)::integer AS d FROM json_array_elements(changed) AS r(e)"
            "  WHERE r.e->>1 IS NOT NULL) x;"
            " body := 'kestrovane-history 1' || chr(10) || %7 || chr(9) || %8 || chr(10) || body;"
            " INSERT INTO HistoryEntries(ID, At, OsUser, Host, Program, Version, Operation,"
            "  Devices, Changes, Prev, Hash) VALUES (entry_id, entry_at, who, client, prog, ver,"
            "  op, marks, lines, prev, encode(sha256(convert_to(prev || chr(10) || body ||"
            "  'devices' || chr(9) || marks || chr(9) || 'rows' || chr(9) || lines || chr(10),"
            "  'UTF8')), 'hex'));"
            " INSERT INTO HistoryRows(EntryID, Seq, Kind, DeviceID, Code, Before, After)"
            "  SELECT entry_id, r.i - 1, r.e->>0, (r.e->>1)::integer, r.e->>2, r.e->>3, r.e->>4"
            "  FROM json_array_elements(changed) WITH ORDINALITY AS r(e, i);"
            " INSERT INTO HistoryDevices(DeviceID, EntryID) SELECT DISTINCT (r.e->>1)::integer,"
            "  entry_id FROM json_array_elements(changed) AS r(e) WHERE r.e->>1 IS NOT NULL;"
            " END$$")
            .arg(kChainLock)
            .arg(field(QStringLiteral("r.e->>0")), field(QStringLiteral("r.e->>1")),
                 field(QStringLiteral("r.e->>2")), field(QStringLiteral("r.e->>3")),
                 field(QStringLiteral("r.e->>4")), head.join(QStringLiteral(" || chr(9) || ")),
                 field(QStringLiteral("op")));
    QStringList statements{
        function,
        QStringLiteral("DO $$BEGIN EXECUTE format('ALTER FUNCTION KvHistoryOutside(json) SET"
                       " search_path = %I, pg_temp', current_schema()); END$$"),
    };
    // Each table's trigger function is replaced by its outside variant only after KvHistoryOutside
    // exists, since the variants call it.
    for (const Watched& w : WatchedTables())
        statements << ServerTriggerFunction(w, true);
    return statements;
}

// A field of the canonical text: separators and the escape itself escaped, a
// null told apart from an empty text.
void Put(QByteArray& out, QByteArrayView utf8, bool last = false)
{
    // A tab in the text, for example, is written as backslash and t, followed by the field
    // separator: a tab, or a newline when `last` is set.
    AppendEscaped(out, utf8);
    out += last ? '\n' : '\t';
}

// `utf8`, the UTF-8 of `text`, as a view that is null only when `text` is
// (an empty text stays a text).
QByteArrayView Utf8View(const char16_t* text, const QByteArray& utf8)
{
    // A null pointer and an empty text both convert to empty bytes, so the pointer tells them
    // apart. A non-null text gets a non-null view, of "" when the bytes are null, and is written
    // as an empty field instead of \N.
    return text ? QByteArrayView(utf8.isNull() ? "" : utf8.constData(), utf8.size())
                : QByteArrayView();
}

void PutOrNull(QByteArray& out, QByteArrayView utf8, bool last = false)
{
    // A null is written as backslash N, while a text reading backslash N is escaped to two
    // backslashes and N, so the two never meet in the hashed text.
    if (utf8.isNull()) {
        out += "\\N";
        out += last ? '\n' : '\t';
        return;
    }
    Put(out, utf8, last);
}

void Put(QByteArray& out, const QString& text, bool last = false)
{
    // The QString form of Put, used for the header fields. A null QString is written as an empty
    // field, never as \N.
    Put(out, QByteArrayView(text.toUtf8()), last);
}

// What an entry's hash covers, the rows in their order.
struct EntryText {
    // The canonical text being built: the opening line, the header line, then one line per row.
    QByteArray text;
    // The devices the rows name, ascending and each once. Their comma-joined list is hashed and
    // stored as the entry's Devices.
    std::set<int> devices;
    // The number of rows put so far. It is each next row's sequence number and, at the end, the
    // entry's Changes.
    int rows = 0;

    // Starts the text afresh, so one EntryText covers one entry: the format's first line, then the
    // seven header fields separated by tabs and ended by a newline.
    void Opening(const QString& id, const QString& at, const QString& user, const QString& host,
                 const QString& program, const QString& version, const QString& operation)
    {
        text = "kestrovane-history 1\n";
        for (const QString* f : {&id, &at, &user, &host, &program, &version})
            Put(text, *f);
        Put(text, operation, true);
    }
    // The fields as the store gives them (UTF-8; a null view for a null value).
    void Row(QByteArrayView kind, QByteArrayView device, QByteArrayView code, QByteArrayView before,
             QByteArrayView after)
    {
        // Each row begins with its sequence number counted from 0. Verify requires HistoryRows.Seq
        // to equal this count.
        Put(text, QByteArrayView(QByteArray::number(rows++)));
        PutOrNull(text, kind);
        PutOrNull(text, device);
        PutOrNull(text, code);
        PutOrNull(text, before);
        PutOrNull(text, after, true);
        // A row with a device adds it to the marks once, however many rows name it.
        if (!device.isNull())
            devices.insert(device.toInt());
    }
    void Row(const char16_t* kind, const char16_t* device, const char16_t* code,
             const char16_t* before, const char16_t* after)
    {
        // Converts the store's UTF-16 fields to UTF-8. Utf8View keeps a null pointer as a null
        // view, so it hashes as \N.
        const QByteArray k = QStringView(kind).toUtf8(), d = QStringView(device).toUtf8(),
                         c = QStringView(code).toUtf8(), b = QStringView(before).toUtf8(),
                         a = QStringView(after).toUtf8();
        Row(Utf8View(kind, k), Utf8View(device, d), Utf8View(code, c), Utf8View(before, b),
            Utf8View(after, a));
    }
    // For example, devices 12, 3 and 12 give "3,12". AppendEntry and the server function produce
    // the same order.
    QString Devices() const
    {
        QStringList ids;
        for (int d : devices)
            ids << QString::number(d);
        return ids.join(QLatin1Char(','));
    }
    QString Hash(const QString& prev) const
    {
        // OpenSSL's SHA-256, which uses the processor's own instructions where
        // there are any: verify hashes every entry of the chain.
        QByteArray all = prev.toUtf8();
        // The bytes hashed are prev, a newline, the text, then "devices", tab, the list, tab,
        // "rows", tab, the count and a newline. For example, two rows on devices 3 and 12 end with
        // devices\t3,12\trows\t2.
        all.reserve(all.size() + text.size() + 64);
        all += '\n';
        all += text;
        all += "devices\t" + Devices().toUtf8() + "\trows\t" + QByteArray::number(rows) + '\n';
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // A failing digest gives an empty hash.
        if (EVP_Digest(all.constData(), size_t(all.size()), digest, &length, EVP_sha256(),
                       nullptr) != 1)
            return QString();
        // Lower-case hex, 64 characters for SHA-256. Parse and Verify lower the kept hashes so
        // that they compare with it.
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    }
};

// A null field gives a null QString.
QString Text(const CStoreCursor& q, int column)
{
    const char16_t* t = q.TextField(column);
    return t ? QString::fromUtf16(t) : QString();
}

// A null field gives 0, which is how an empty chain's head reads.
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
    // Empty text and anything that is not a JSON array are returned unchanged. For example, [1,
    // "a"] becomes [1,"a"].
    if (text.isEmpty())
        return text;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isArray() ? QString::fromUtf8(doc.toJson(QJsonDocument::Compact)) : text;
}

// The rows as the chain says they should be now: each kind's rows by their
// ID, with their fields in one JSON form.
class Replay {
public:
    // Uses the same order as WatchedTables. An unknown kind gives -1, and Apply and RecordOutside
    // skip its rows.
    static int KindIndex(QByteArrayView kind)
    {
        static const char* const kinds[] = {"card", "device", "end", "https"};
        for (int i = 0; i < 4; ++i)
            if (kind == QByteArrayView(kinds[i]))
                return i;
        return -1;
    }
    // Puts the kind above the low 40 bits of the ID. For example, kind 2 and ID 7 give 2 × 2^40 +
    // 7 = 2199023255559, from which KindOf and IdOf give back 2 and 7. IDs are taken modulo 2^40.
    static long long Key(int kind, long long id)
    {
        return (static_cast<long long>(kind) << 40) | (id & ((1LL << 40) - 1));
    }
    static int KindOf(long long key) { return int(key >> 40); }
    static long long IdOf(long long key) { return key & ((1LL << 40) - 1); }

    // A JSON array with no blank outside its texts: the server's
    // json_build_array puts one after each comma, the file's json_array none.
    static QByteArray Compact(QByteArrayView json)
    {
        // Inside strings every character is copied, and backslash escapes are tracked so that an
        // escaped quote does not end the string. Outside strings, spaces, tabs and line breaks are
        // dropped: [1, "a b", null] becomes [1,"a b",null].
        QByteArray out;
        out.reserve(json.size());
        bool text = false, escaped = false;
        for (const char c : json) {
            if (text) {
                out += c;
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    text = false;
            } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
                out += c;
                text = c == '"';
            }
        }
        return out;
    }
    // The first value of a compact JSON array: the row's ID.
    static bool LeadingId(QByteArrayView json, long long& id)
    {
        // Reads the text between '[' and the first ',' or ']' as a number, so [42,"x"] gives 42.
        // It fails on fewer than three bytes, on a missing '[', or when the first value is not an
        // integer.
        if (json.size() < 3 || json[0] != '[')
            return false;
        qsizetype end = 1;
        while (end < json.size() && json[end] != ',' && json[end] != ']')
            ++end;
        bool ok = false;
        id = json.sliced(1, end - 1).toLongLong(&ok);
        return ok;
    }

    // The fields as the store gives them (UTF-8; a null view for a null value).
    void Apply(QByteArrayView kind, QByteArrayView before, QByteArrayView after)
    {
        // Replays one history row. The before's ID is forgotten first, then the after's ID takes
        // the after's compact JSON. An update that changed the key therefore moves the row, and a
        // removal, with a null after, leaves none.
        const int k = kind.isNull() ? -1 : KindIndex(kind);
        if (k < 0)
            return;
        long long id = 0;
        if (!before.isNull() && LeadingId(Compact(before), id))
            rows.erase(Key(k, id));
        if (!after.isNull()) {
            QByteArray compact = Compact(after);
            // While `only` is set, rows outside it are never stored.
            if (LeadingId(compact, id) && (only.empty() || only.count(Key(k, id))))
                rows[Key(k, id)] = std::move(compact);
        }
    }

    // Keyed by Key(kind, ID), each holding the compact JSON of the row's last after.
    std::unordered_map<long long, QByteArray> rows;
    // When not empty, the only rows kept: a few rows' last state without the
    // whole history's in memory.
    std::set<long long> only;
};

// A JSON value as people read it: a text in quotes, a number, null.
QString Shown(const QJsonValue& v)
{
    // Serializes the value by wrapping it in a one-element array and strips the brackets: the text
    // abc gives "abc" in quotes, 5 gives 5, and null gives null.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

} // namespace

// This order is the order of every card's JSON array, which the hashes cover. Name reads Code at
// index 2 and Owner at index 16, and the key comes first, where LeadingId reads it; the other
// kinds' lists also start with their key.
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

const QStringList& CHistoryLog::EndFields()
{
    static const QStringList fields{QStringLiteral("CardID"), QStringLiteral("Ends")};
    return fields;
}

const QStringList& CHistoryLog::HttpsFields()
{
    static const QStringList fields{QStringLiteral("DeviceID"), QStringLiteral("Https"),
                                    QStringLiteral("Pin"), QStringLiteral("OfferedPin")};
    return fields;
}

// Any kind other than device, end or https, card included, gives the card fields.
const QStringList& CHistoryLog::FieldsOf(const QString& kind)
{
    if (kind == u"device")
        return DeviceFields();
    if (kind == u"end")
        return EndFields();
    if (kind == u"https")
        return HttpsFields();
    return CardFields();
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
    // The file counts as having its history only when HistoryDevices exists, the last table
    // InstallFile makes.
    return FileTableExists(db, "Devices") && FileTableExists(db, "RfcardInfo") &&
           FileTableExists(db, "HistoryDevices");
}
} // namespace

void CHistoryLog::InstallFile(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    // A file without the device and card tables is left untouched.
    if (!FileTableExists(db, "Devices") || !FileTableExists(db, "RfcardInfo"))
        return;
    // HistoryDevices is taken as the sign that the set exists. Each statement also carries IF NOT
    // EXISTS, so a file that holds only some of the tables gets the rest.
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
    // N numbers the pending rows in the order the triggers fire, and Seal derives Seq from it.
    db.Execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS KvHistoryPending (N INTEGER PRIMARY"
                              " KEY, Kind TEXT NOT NULL, DeviceID INTEGER, Code TEXT NOT NULL,"
                              " Before TEXT, After TEXT)"));
    // Triggers are made only for watched tables the file has: a file without DeviceHttps gets no
    // https triggers.
    for (const Watched& w : WatchedTables())
        if (FileTableExists(db, w.table.toLatin1().constData()))
            for (const QString& sql : FileTriggers(w))
                db.Execute(sql);
    // These flags are process-wide, so Seal, BeganFile and TakeFileNotes read them for whichever
    // store they are given.
    g_fileNotes = FileTableExists(db, "HistoryNotes");
    g_ownWrites = FileTableExists(db, "HistoryOwnWrite");
}

void CHistoryLog::InstallFileNotes(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    // A plain CREATE fails if the table exists. The triggers note every change at first, the
    // program's own included, until InstallFileOwnWrites replaces them.
    db.Execute(QStringLiteral("CREATE TABLE HistoryNotes (N INTEGER PRIMARY KEY, Kind TEXT NOT "
                              "NULL, RowID INTEGER NOT NULL)"));
    for (const Watched& w : WatchedTables())
        for (const QString& sql : FileNoteTriggers(w, false))
            db.Execute(sql);
}

void CHistoryLog::InstallFileOwnWrites(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    db.Execute(QStringLiteral("CREATE TABLE HistoryOwnWrite (Active INTEGER NOT NULL)"));
    // The note triggers are dropped and made again with skipOwn. The drops use IF EXISTS, so a
    // file that never had the triggers gets them as well.
    for (const Watched& w : WatchedTables()) {
        for (const char* change : {"Added", "Removed", "Changed"})
            db.Execute(QStringLiteral("DROP TRIGGER IF EXISTS HistoryNote%1%2")
                           .arg(w.table, QLatin1String(change)));
        for (const QString& sql : FileNoteTriggers(w, true))
            db.Execute(sql);
    }
}

void CHistoryLog::BeganFile(CStoreBackend& store)
{
    // Only a file with the notes table marks its transactions.
    if (!g_fileNotes)
        return;
    const std::unique_ptr<CStoreCursor> q =
        store.Query(QStringLiteral("select coalesce(max(N), 0) from HistoryNotes"));
    // The mark is the highest note when the transaction starts. An empty table or a failed query
    // gives 0, and then no note counts as another client's.
    g_notesMark = q && !q->AtEnd() ? Number(*q, 0) : 0;
    // Taken out again by Seal before the commit; a transaction that ends
    // otherwise rolls it back with the rest.
    if (g_ownWrites)
        store.Execute(QStringLiteral("insert into HistoryOwnWrite(Active) values (1)"));
}

void CHistoryLog::TakeFileNotes(CStoreBackend& store)
{
    std::lock_guard guard(store.Lock());
    if (!g_fileNotes)
        return;
    {
        // A mark another client committed would hide its later changes from
        // the notes: it goes, and with it anything noted, in one transaction.
        const std::unique_ptr<CStoreCursor> q = store.Query(
            g_ownWrites ? QStringLiteral("select 1 from HistoryNotes union all select 1 from "
                                         "HistoryOwnWrite limit 1")
                        : QStringLiteral("select 1 from HistoryNotes limit 1"));
        // With no note and no leftover own-write row, no transaction is opened and the file is not
        // written. A failed begin or commit is rolled back, which leaves the notes for the next
        // time.
        if (!q || q->AtEnd())
            return;
    }
    // Every note there is came from another client: the entry is written by
    // the commit of a transaction that changes nothing else.
    if (!store.Begin() || !store.Commit())
        store.Rollback();
}

void CHistoryLog::InstallFileIdentity(CppSQLite3DB& db)
{
    std::lock_guard guard(db.Lock());
    // One row holding a random UUID, made once when this step runs. StoreIdentity reads it as the
    // key for CHistoryHeads.
    db.Execute(QStringLiteral("CREATE TABLE StoreIdentity (Value TEXT NOT NULL)"));
    db.Execute(QStringLiteral("INSERT INTO StoreIdentity(Value) VALUES (?1)"),
               {QUuid::createUuid().toString(QUuid::WithoutBraces)});
}

QStringList CHistoryLog::ServerIdentityStatements()
{
    return {
        QStringLiteral("CREATE TABLE StoreIdentity (Value text NOT NULL)"),
        QStringLiteral("INSERT INTO StoreIdentity(Value) VALUES (gen_random_uuid()::text)"),
    };
}

QString CHistoryLog::StoreIdentity(CStoreBackend& store)
{
    std::lock_guard guard(store.Lock());
    const std::unique_ptr<CStoreCursor> q =
        store.Query(QStringLiteral("select Value from StoreIdentity"));
    // A missing table or row gives an empty identity, for which Kept and Keep do nothing.
    return q && !q->AtEnd() ? Text(*q, 0) : QString();
}

HistoryHead CHistoryLog::NewestHead(CStoreBackend& store)
{
    std::lock_guard guard(store.Lock());
    const std::unique_ptr<CStoreCursor> q =
        store.Query(QStringLiteral("select ID, Hash from HistoryEntries order by ID desc limit 1"));
    // An empty chain gives entry 0 and an empty hash.
    if (!q || q->AtEnd())
        return HistoryHead{};
    return HistoryHead{Number(*q, 0), Text(*q, 1), QString()};
}

void CHistoryLog::Committed(CStoreBackend& store)
{
    if (g_sealed.store != &store)
        return;
    // Copied and cleared before Keep runs, so each sealed head is kept at most once.
    const Sealed sealed = g_sealed;
    g_sealed = Sealed();
    CHistoryHeads::Keep(StoreIdentity(store), sealed.entry, sealed.hash);
}

QStringList CHistoryLog::ServerStatements()
{
    // The history tables and the triggers of WatchedTables 0 and 1, the cards and the devices.
    // Ends and pins are installed by ServerEndsAndPinsStatements.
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
           ServerTriggers(WatchedTables()[0]) + ServerTriggers(WatchedTables()[1]);
}

QStringList CHistoryLog::ServerEndsAndPinsStatements()
{
    return ServerTriggers(WatchedTables()[2]) + ServerTriggers(WatchedTables()[3]);
}

QStringList CHistoryLog::ServerOutsideStatements()
{
    return ::ServerOutsideStatements();
}

QString CHistoryLog::ServerPendingStatement()
{
    // ON COMMIT DELETE ROWS empties the table at each commit, which is why Seal does not clear it
    // on a server. The identity column numbers rows in insertion order for Seq, and the table's
    // presence in pg_temp marks a session as the program's to the trigger functions.
    return QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS KvHistoryPending (N bigint GENERATED"
                          " ALWAYS AS IDENTITY PRIMARY KEY, Kind text NOT NULL, DeviceID integer,"
                          " Code text NOT NULL, Before text, After text) ON COMMIT DELETE ROWS");
}

namespace {
bool RecordOutside(CStoreBackend& store, long long mark);
} // namespace

QString CHistoryLog::EntryHash(const QStringList& fields, const std::vector<StoredRow>& rows,
                               const QString& prev)
{
    EntryText entry;
    // The fields come in the order ID, time, user, host, program, version, operation, and a
    // missing one is empty. Absent optional row fields pass as null pointers and hash as \N, as a
    // null read from the store does.
    entry.Opening(fields.value(0), fields.value(1), fields.value(2), fields.value(3),
                  fields.value(4), fields.value(5), fields.value(6));
    const auto text = [](const std::optional<QString>& t) {
        return t ? reinterpret_cast<const char16_t*>(t->utf16()) : nullptr;
    };
    for (const StoredRow& r : rows)
        entry.Row(reinterpret_cast<const char16_t*>(r.kind.utf16()), text(r.device),
                  reinterpret_cast<const char16_t*>(r.code.utf16()), text(r.before), text(r.after));
    return entry.Hash(prev);
}

bool CHistoryLog::Seal(CStoreBackend& store)
{
    std::lock_guard guard(store.Lock());
    const bool server = store.Type() == CStoreBackend::Kind::Postgres;
    // A head left by an earlier Seal of this store that never reached Committed is dropped.
    if (g_sealed.store == &store)
        g_sealed = Sealed();
    // The own-write row goes before the commit, so the committed file never holds it and later
    // changes by other clients are still noted. A failed delete fails the seal.
    if (!server && g_ownWrites && store.Execute(QStringLiteral("delete from HistoryOwnWrite")) != 0)
        return false;
    if (!server && g_fileNotes) {
        const std::unique_ptr<CStoreCursor> notes =
            store.Query(QStringLiteral("select min(N) from HistoryNotes"));
        if (!notes)
            return false;
        // min(N) is null on an empty table. When the lowest note is at or below the mark, other
        // clients changed rows before this transaction began, and those changes get an entry of
        // their own ahead of this one. All notes are then deleted, this transaction's included,
        // since its pending rows record those changes.
        if (!notes->AtEnd() && notes->TextField(0)) {
            if (Number(*notes, 0) <= g_notesMark && !RecordOutside(store, g_notesMark))
                return false;
            if (store.Execute(QStringLiteral("delete from HistoryNotes")) != 0)
                return false;
        }
    }
    {
        // On a server, a failed count fails the seal.
        const std::unique_ptr<CStoreCursor> pending =
            store.Query(QStringLiteral("select count(*) from KvHistoryPending"));
        // A connection that catches no changes has none to record.
        if (!pending)
            return !server;
        // Without pending rows there is no entry to write.
        if (pending->AtEnd() || pending->IntField(0) == 0)
            return true;
    }
    // On a server, the advisory lock lasts to the end of the transaction, so sessions read the
    // head and append one at a time. The outside function takes the same lock.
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
    // The new entry's ID is one higher than the newest, or 1 on an empty chain. Its time is UTC
    // with milliseconds.
    const QString id = QString::number(last + 1);
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QString operation = CHistorySource::Label();
    // The source's label names the operation. Without a label the running store operation's name
    // is used, and without that the operation stays empty.
    if (operation.isEmpty() && CStoreOperation::Current())
        operation = CStoreOperation::Current()->Name();
    const QString user = CHistorySource::OsUser();
    const QString host = CHistorySource::Host();
    const QString program = CHistorySource::Program();
    const QString version = CHistorySource::Version();
    EntryText entry;
    entry.Opening(id, at, user, host, program, version, operation);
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
            // Tracks whether N runs without a gap from the first pending row: 5, 6, 7 stays
            // consecutive, while 5, 7 does not.
            if (entry.rows == 0)
                first = n;
            else if (n != first + entry.rows)
                consecutive = false;
            // The fields are hashed as the store gives them, in UTF-8, with null as a null view.
            entry.Row(rows->Utf8Field(0), rows->Utf8Field(1), rows->Utf8Field(2),
                      rows->Utf8Field(3), rows->Utf8Field(4));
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
    // Recorded before the inserts; Committed keeps it only once this store commits.
    g_sealed = Sealed{&store, number, hash};
    // Writes the entry, its rows copied from the pending table in N order, and one HistoryDevices
    // row per distinct device, stopping at the first failure. For Seq, a consecutive run starting
    // at 5 gives N - 5 = 0, 1, 2; otherwise row_number() gives the same 0, 1, 2 in N order,
    // matching the hashed numbers either way.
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
           // The server's table empties itself at the commit, which follows.
           (server || store.Execute(QStringLiteral("delete from KvHistoryPending")) == 0);
}

std::vector<CHistoryLog::Line> CHistoryLog::Lines(const Filter& filter, Cursor& from, int limit,
                                                  bool* failed, CStoreBackend& store)
{
    // Returns the lines strictly before the cursor `from`, in descending order of entry and then
    // Seq. With `from` at entry 10 and Seq 3, the page starts at entry 10 Seq 2 and then goes on
    // to entries below 10.
    QString source;
    QStringList where;
    QVariantList values;
    // The next parameter for `value`: "?N".
    const auto bind = [&values](const QVariant& value) {
        values << value;
        // The parameter's number is the count after appending, so the first bind gives ?1 and the
        // second ?2.
        return QStringLiteral("?%1").arg(values.size());
    };
    // A code is compared with upper() because the triggers store codes in upper case, so ab12
    // finds AB12.
    if (!filter.code.isEmpty()) {
        source = QStringLiteral("HistoryRows r join HistoryEntries e on e.ID = r.EntryID");
        where << QStringLiteral("r.Code = upper(%1)").arg(bind(filter.code))
              << QStringLiteral("r.EntryID <= %1").arg(bind(from.entry));
        if (filter.device >= 0)
            where << QStringLiteral("r.DeviceID = %1").arg(bind(filter.device));
    } else if (filter.device >= 0) {
        // HistoryDevices finds the entries that touched the device, and r.DeviceID keeps only that
        // device's rows within them.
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
            store.Query(QStringLiteral("select distinct OsUser from HistoryEntries"));
        if (!names) {
            if (failed)
                *failed = true;
            return {};
        }
        const QString wanted = FoldedText(filter.user);
        for (; !names->AtEnd(); names->MoveNext())
            if (FoldedText(Text(*names, 0)) == wanted)
                users << bind(Text(*names, 0));
        // When no stored user folds to the one asked for, there are no lines and `failed` is left
        // unchanged.
        if (users.isEmpty())
            return {};
        where << QStringLiteral("e.OsUser in (%1)").arg(users.join(QStringLiteral(", ")));
    }
    if (!filter.since.isEmpty())
        where << QStringLiteral("e.At >= %1").arg(bind(filter.since));
    if (!filter.until.isEmpty())
        where << QStringLiteral("e.At <= %1").arg(bind(filter.until));
    // The device-only query orders by the HistoryDevices column that it filters on.
    const QString order = filter.code.isEmpty() && filter.device >= 0
                              ? QStringLiteral("d.EntryID desc, r.Seq desc")
                              : QStringLiteral("r.EntryID desc, r.Seq desc");
    // A negative limit becomes 0, which returns no lines.
    const QString last = bind(qMax(limit, 0));
    const std::unique_ptr<CStoreCursor> q = store.Query(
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
        // A null device gives -1.
        l.deviceId = q->TextField(9) ? q->IntField(9) : -1;
        l.code = Text(*q, 10);
        // Compacted only for display. The stored text, which the hash covers, stays as written.
        l.before = CompactJson(Text(*q, 11));
        l.after = CompactJson(Text(*q, 12));
        // The cursor follows each line read, so afterwards it names the last line returned, ready
        // for the next page.
        from.entry = l.entry;
        from.seq = l.seq;
        lines.push_back(std::move(l));
    }
    if (failed && q && q->Failed())
        *failed = true;
    return lines;
}

namespace {

// The device and code a difference names: a card's from its fields, a
// visitor end's from its card (as the chain has it, else as stored).
void Name(CStoreBackend& store, const Replay& replay, int kind, long long id,
          const QJsonArray& fields, CHistoryLog::Difference& d)
{
    // Code sits at index 2 and Owner at index 16 of the card fields. An Owner of "12;" gives
    // device 12, while one without the trailing ';' or with a non-number before it gives -1.
    const auto ofCard = [&d](const QJsonArray& card) {
        d.code = card.at(2).toString().toUpper();
        const QString owner = card.at(16).toString();
        bool ok = false;
        const int device = owner.endsWith(u';') ? owner.chopped(1).toInt(&ok) : -1;
        d.deviceId = ok ? device : -1;
    };
    switch (kind) {
    case 0:
        ofCard(fields);
        break;
    // The key of a device row and of an https row is the device's ID.
    case 1:
    case 3:
        d.deviceId = int(id);
        break;
    // A visitor end takes its card as the replay has it, or else as stored now. With neither, `d`
    // keeps its code and device unchanged.
    case 2: {
        const auto card = replay.rows.find(Replay::Key(0, id));
        if (card != replay.rows.end()) {
            ofCard(QJsonDocument::fromJson(card->second).array());
            break;
        }
        // Built with JsonRow, so the stored card's array has the same field indexes as the
        // history's.
        const std::unique_ptr<CStoreCursor> q = store.Query(
            QStringLiteral("select %1 from RfcardInfo t where t.ID = ?1")
                .arg(JsonRow(store.Type() == CStoreBackend::Kind::Postgres ? Dialect::Postgres
                                                                           : Dialect::Sqlite,
                             CHistoryLog::CardFields(), "t")),
            {id});
        if (q && !q->AtEnd())
            ofCard(QJsonDocument::fromJson(QStringView(q->TextField(0)).toUtf8()).array());
        break;
    }
    }
}

// What differs between the chain's account of a row and the stored row
// (either may be empty: none).
QString Differences(const QStringList& names, const QByteArray& history, const QByteArray& stored)
{
    // An empty history means the chain never recorded the row, and an empty stored value means the
    // row is gone from its table.
    if (history.isEmpty())
        return QCoreApplication::translate("HistoryLog", "stored without an entry");
    if (stored.isEmpty())
        return QCoreApplication::translate("HistoryLog", "removed without an entry");
    const QJsonArray was = QJsonDocument::fromJson(history).array();
    const QJsonArray is = QJsonDocument::fromJson(stored).array();
    QStringList parts;
    // Each field that differs is named, for example: Name is "B", the history says "A".
    for (int i = 0; i < names.size(); ++i)
        if (was.at(i) != is.at(i))
            parts << QCoreApplication::translate("HistoryLog", "%1 is %2, the history says %3")
                         .arg(names[i], Shown(is.at(i)), Shown(was.at(i)));
    return QCoreApplication::translate("HistoryLog", "changed without an entry: ") +
           parts.join(QStringLiteral("; "));
}

// Every stored row of the watched tables against the chain's account of it;
// `replay` is emptied. False when the store could not be read.
bool CompareTables(CStoreBackend& store, Replay& replay, CHistoryLog::Check& check)
{
    // Stored rows are read 20000 at a time in key order, and each is compared with the replay as
    // compact JSON.
    constexpr int kChunk = 20000;
    const Dialect dialect =
        store.Type() == CStoreBackend::Kind::Postgres ? Dialect::Postgres : Dialect::Sqlite;
    const auto differ = [&](int kind, long long id, const QByteArray& history,
                            const QByteArray& stored) {
        // Every difference is counted, but only the first kMaxDifferences are described.
        if (++check.differing > CHistoryLog::kMaxDifferences)
            return;
        const Watched& w = WatchedTables()[kind];
        CHistoryLog::Difference d;
        d.kind = w.kind;
        Name(store, replay, kind, id,
             QJsonDocument::fromJson(stored.isEmpty() ? history : stored).array(), d);
        d.what = Differences(w.fields, history, stored);
        check.differences.push_back(std::move(d));
    };
    // A visitor end is named by its card, so the cards are read after the ends.
    for (int kind : {2, 3, 0, 1}) {
        const Watched& w = WatchedTables()[kind];
        // Reads keys above -1 first, then above the last key read. A chunk shorter than kChunk is
        // the last.
        for (long long low = -1;;) {
            // The lock is held for one chunk and released between chunks.
            std::lock_guard guard(store.Lock());
            const std::unique_ptr<CStoreCursor> q = store.Query(
                QStringLiteral("select %1, t.%2 from %3 t where t.%2 > ?1 order by t.%2 limit ?2")
                    .arg(JsonRow(dialect, w.fields, "t"), w.key, w.table),
                {low, kChunk});
            if (!q)
                return false;
            int read = 0;
            for (; !q->AtEnd(); q->MoveNext(), ++read) {
                low = Number(*q, 1);
                // Compacted so that the server's blanks after commas do not count as differences.
                const QByteArray stored = Replay::Compact(q->Utf8Field(0));
                const auto it = replay.rows.find(Replay::Key(kind, low));
                if (it == replay.rows.end()) {
                    differ(kind, low, QByteArray(), stored);
                    continue;
                }
                if (it->second != stored)
                    differ(kind, low, it->second, stored);
                // Matched rows leave the replay, so what is left of this kind afterwards is what
                // the chain holds and the table does not.
                replay.rows.erase(it);
            }
            if (q->Failed())
                return false;
            if (read < kChunk)
                break;
        }
        // What the chain holds and the table does not was removed.
        std::vector<std::pair<long long, QByteArray>> removed;
        for (auto it = replay.rows.begin(); it != replay.rows.end();)
            if (Replay::KindOf(it->first) == kind) {
                removed.emplace_back(Replay::IdOf(it->first), std::move(it->second));
                it = replay.rows.erase(it);
            } else {
                ++it;
            }
        // Sorted by ID because the hash map keeps no order.
        std::sort(removed.begin(), removed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [id, history] : removed)
            differ(kind, id, history, QByteArray());
    }
    return true;
}

// Appends one entry of `rows` to the chain, inside the open transaction.
bool AppendEntry(CStoreBackend& store, const QStringList& who,
                 const std::vector<CHistoryLog::StoredRow>& rows)
{
    // The same chain lock as Seal on a server, held until the caller's transaction ends.
    if (store.Type() == CStoreBackend::Kind::Postgres &&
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
    const long long number = last + 1;
    // The ID and time come before the five fields of `who` (user, host, program, version,
    // operation), in the order EntryHash expects.
    const QStringList fields =
        QStringList{QString::number(number),
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)} +
        who;
    std::set<int> devices;
    // Kept as a set, the devices come out ascending and once each, as EntryText lists them.
    for (const CHistoryLog::StoredRow& r : rows)
        if (r.device)
            devices.insert(r.device->toInt());
    QStringList marked;
    for (int d : devices)
        marked << QString::number(d);
    // Devices, Changes and Hash are all derived from the same `rows` written below, so Verify
    // recomputes the same hash.
    if (store.Execute(QStringLiteral("insert into HistoryEntries(ID, At, OsUser, Host, Program,"
                                     " Version, Operation, Devices, Changes, Prev, Hash)"
                                     " values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
                      {number, fields[1], fields[2], fields[3], fields[4], fields[5], fields[6],
                       marked.join(QLatin1Char(',')), int(rows.size()), prev,
                       CHistoryLog::EntryHash(fields, rows, prev)}) != 0)
        return false;
    const auto value = [](const std::optional<QString>& t) {
        return t ? QVariant(*t) : QVariant();
    };
    // Seq is the row's index in `rows`, counted from 0.
    for (size_t i = 0; i < rows.size(); ++i) {
        const CHistoryLog::StoredRow& r = rows[i];
        if (store.Execute(QStringLiteral("insert into HistoryRows(EntryID, Seq, Kind, DeviceID, "
                                         "Code, Before, After) values(?1, ?2, ?3, cast(?4 as "
                                         "integer), ?5, ?6, ?7)"),
                          {number, int(i), r.kind,
                           r.device ? QVariant(r.device->toInt()) : QVariant(), r.code,
                           value(r.before), value(r.after)}) != 0)
            return false;
    }
    for (int d : devices)
        if (store.Execute(QStringLiteral("insert into HistoryDevices(DeviceID, EntryID) "
                                         "values(?1, ?2)"),
                          {d, number}) != 0)
            return false;
    return true;
}

bool RecordOutside(CStoreBackend& store, long long mark)
{
    std::set<long long> keys;
    {
        // Only notes up to the mark, the ones other clients made; distinct, because one row may be
        // noted many times.
        const std::unique_ptr<CStoreCursor> q = store.Query(
            QStringLiteral("select distinct Kind, RowID from HistoryNotes where N <= ?1"), {mark});
        if (!q)
            return false;
        for (; !q->AtEnd(); q->MoveNext()) {
            const QByteArrayView noted = q->Utf8Field(0);
            const int kind = noted.isNull() ? -1 : Replay::KindIndex(noted);
            // Notes of an unknown kind are skipped.
            if (kind >= 0)
                keys.insert(Replay::Key(kind, Number(*q, 1)));
        }
        if (q->Failed())
            return false;
    }
    if (keys.empty())
        return true;
    // The rows as the history last knew them (a visitor end's card too, to name it).
    Replay known;
    // The replay keeps only the noted rows plus, for each visitor end, its card, so that Name can
    // read the card's code and owner.
    known.only = keys;
    for (long long key : keys)
        if (Replay::KindOf(key) == 2)
            known.only.insert(Replay::Key(0, Replay::IdOf(key)));
    {
        // The whole chain is replayed, but only those rows are kept.
        const std::unique_ptr<CStoreCursor> q = store.Query(
            QStringLiteral("select Kind, Before, After from HistoryRows order by EntryID, Seq"));
        if (!q)
            return false;
        for (; !q->AtEnd(); q->MoveNext())
            known.Apply(q->Utf8Field(0), q->Utf8Field(1), q->Utf8Field(2));
        if (q->Failed())
            return false;
    }
    std::vector<CHistoryLog::StoredRow> rows;
    for (long long key : keys) {
        const int kind = Replay::KindOf(key);
        const long long id = Replay::IdOf(key);
        const Watched& w = WatchedTables()[kind];
        // Uses the file's dialect, as the notes exist only on the file.
        const std::unique_ptr<CStoreCursor> q =
            store.Query(QStringLiteral("select %1 from %2 t where t.%3 = ?1")
                            .arg(JsonRow(Dialect::Sqlite, w.fields, "t"), w.table, w.key),
                        {id});
        if (!q)
            return false;
        std::optional<QString> now;
        if (!q->AtEnd())
            now = Text(*q, 0);
        const auto was = known.rows.find(key);
        std::optional<QString> before;
        if (was != known.rows.end())
            before = QString::fromUtf8(was->second);
        // A row is skipped when the history's account of it is unchanged: absent in both, for
        // example added and then removed outside, or the same compact JSON.
        if (before == now || (before && now && Replay::Compact(now->toUtf8()) == was->second))
            continue;
        CHistoryLog::Difference d;
        // Named from the stored row, or from the history's last state when the row is gone.
        const QByteArray fields = (now ? *now : *before).toUtf8();
        Name(store, known, kind, id, QJsonDocument::fromJson(fields).array(), d);
        // Before is the history's last state (null if it never had the row) and after is the
        // stored row (null if it is gone).
        rows.push_back(
            {w.kind,
             d.deviceId >= 0 ? std::optional<QString>(QString::number(d.deviceId)) : std::nullopt,
             d.code, before, now});
    }
    if (rows.empty())
        return true;
    // One entry for all the rows, with an empty user and host and both the program and the
    // operation marking the change as made outside the program.
    return AppendEntry(store,
                       {QString(), QString(), QStringLiteral("outside the program"), QString(),
                        QStringLiteral("changed outside the program")},
                       rows);
}

} // namespace

bool CHistoryLog::RecordUnrecorded(CStoreBackend& store)
{
    std::lock_guard guard(store.Lock());
    // The chain's account of every row, used to find the rows it never recorded.
    Replay known;
    {
        const std::unique_ptr<CStoreCursor> q = store.Query(
            QStringLiteral("select Kind, Before, After from HistoryRows order by EntryID, Seq"));
        if (!q)
            return false;
        for (; !q->AtEnd(); q->MoveNext())
            known.Apply(q->Utf8Field(0), q->Utf8Field(1), q->Utf8Field(2));
        if (q->Failed())
            return false;
    }
    const Dialect dialect =
        store.Type() == CStoreBackend::Kind::Postgres ? Dialect::Postgres : Dialect::Sqlite;
    std::vector<StoredRow> rows;
    // The tables are read in kind order, each by key.
    for (int kind = 0; kind < int(WatchedTables().size()); ++kind) {
        const Watched& w = WatchedTables()[kind];
        const std::unique_ptr<CStoreCursor> q =
            store.Query(QStringLiteral("select %1, t.%2 from %3 t order by t.%2")
                            .arg(JsonRow(dialect, w.fields, "t"), w.key, w.table));
        if (!q)
            return false;
        for (; !q->AtEnd(); q->MoveNext()) {
            const long long id = Number(*q, 1);
            // A row the chain already has, in whatever state, is skipped, so only rows it never
            // saw are recorded.
            if (known.rows.count(Replay::Key(kind, id)))
                continue;
            const QString now = Text(*q, 0);
            Difference d;
            Name(store, known, kind, id, QJsonDocument::fromJson(now.toUtf8()).array(), d);
            // Recorded as added, with no before and its stored fields as the after.
            rows.push_back({w.kind,
                            d.deviceId >= 0 ? std::optional<QString>(QString::number(d.deviceId))
                                            : std::nullopt,
                            d.code, std::nullopt, now});
        }
        if (q->Failed())
            return false;
    }
    if (rows.empty())
        return true;
    // A single entry under this program's user covers them all. No entry is written when the chain
    // already covers every row.
    return AppendEntry(store,
                       {CHistorySource::OsUser(), CHistorySource::Host(), CHistorySource::Program(),
                        CHistorySource::Version(),
                        QStringLiteral("rows stored before their history")},
                       rows);
}

CHistoryLog::Check CHistoryLog::Verify(const std::vector<HistoryHead>& heads, CStoreBackend& store)
{
    // The hashes the chain holds at the heads' entries.
    std::map<long long, QString> atHeads;
    // Each head's entry gets an empty hash in atHeads. The walk fills in the hash of each entry it
    // reaches, so an entry past the chain's end keeps the empty one.
    for (const HistoryHead& h : heads)
        atHeads[h.entry];
    Check check;
    const auto fail = [&](long long entry, const QString& why) {
        check.failedEntry = entry;
        check.why = why;
        return check;
    };
    QString prev = kNoHash;
    long long last = 0;
    Replay replay;
    // The first chunk asks for IDs above this, so it takes every entry from the lowest.
    constexpr long long kLowest = -0x7FFFFFFFFFFFFFFFLL;
    for (long long low = kLowest;;) {
        std::lock_guard guard(store.Lock());
        const std::unique_ptr<CStoreCursor> entries = store.Query(
            QStringLiteral("select ID, At, OsUser, Host, Program, Version, Operation, Devices, "
                           "Changes, Prev, Hash from HistoryEntries where ID > ?1 order by ID "
                           "limit ?2"),
            {low, kVerifyChunk});
        if (!entries)
            return fail(last + 1,
                        QCoreApplication::translate("HistoryLog", "the history cannot be read"));
        // The rows and device marks of this chunk's entries; past the last
        // chunk, every one left (a row of no entry).
        std::vector<std::vector<QString>> chunk;
        for (; !entries->AtEnd(); entries->MoveNext()) {
            std::vector<QString> fields;
            for (int c = 0; c < 11; ++c)
                fields.push_back(Text(*entries, c));
            chunk.push_back(std::move(fields));
        }
        // A chunk shorter than kVerifyChunk is the last. Its rows and marks are read up to the
        // highest long long, so a row past the last entry is left over and reported below.
        const bool end = int(chunk.size()) < kVerifyChunk;
        const long long high = end ? 0x7FFFFFFFFFFFFFFFLL : chunk.back()[0].toLongLong();
        const QString range = QStringLiteral("EntryID > ?1 and EntryID <= ?2");
        // The rows and marks of the entries in (low, high], in entry order, are walked alongside
        // the entries.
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
            return fail(last + 1,
                        QCoreApplication::translate("HistoryLog", "the history cannot be read"));
        for (const std::vector<QString>& f : chunk) {
            const long long id = f[0].toLongLong();
            // IDs must run without a gap: after entry 4, an entry 6 fails with entry 5 missing.
            if (id != last + 1)
                return fail(
                    id, QCoreApplication::translate("HistoryLog", "entry %1 is missing before it")
                            .arg(last + 1));
            // Each Prev must equal the previous entry's hash, or the first-entry value for entry
            // 1.
            if (f[9] != prev)
                return fail(id,
                            QCoreApplication::translate(
                                "HistoryLog", "it does not follow entry %1 (an entry was removed "
                                              "or inserted)")
                                .arg(last));
            // A row whose EntryID is below the current entry was taken by no earlier entry, so it
            // belongs to none.
            if (!rows->AtEnd() && Number(*rows, 0) < id)
                return fail(Number(*rows, 0), QCoreApplication::translate(
                                                  "HistoryLog", "a row of no entry %1 was inserted")
                                                  .arg(Number(*rows, 0)));
            EntryText entry;
            entry.Opening(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
            for (; !rows->AtEnd() && Number(*rows, 0) == id; rows->MoveNext()) {
                // Seq must count 0, 1, 2 within the entry, so a gap or a repeat fails.
                if (Number(*rows, 1) != entry.rows)
                    return fail(id,
                                QCoreApplication::translate("HistoryLog", "its rows were changed"));
                const QByteArrayView kind = rows->Utf8Field(2), before = rows->Utf8Field(5),
                                     after = rows->Utf8Field(6);
                entry.Row(kind, rows->Utf8Field(3), rows->Utf8Field(4), before, after);
                // Each row checked is also replayed, so CompareTables later sees the chain's last
                // state of each row.
                replay.Apply(kind, before, after);
            }
            // The stored Devices and Changes must equal what the rows give, and the hash is
            // recomputed from the stored fields and the previous hash.
            if (entry.Devices() != f[7] || QString::number(entry.rows) != f[8] ||
                entry.Hash(prev) != f[10])
                return fail(id, QCoreApplication::translate(
                                    "HistoryLog", "it does not match its hash (it was changed)"));
            QStringList marked;
            // Marks up to this entry are consumed. A mark of a smaller entry belongs to none, and
            // this entry's marks, in ascending order, must join to its Devices.
            for (; !marks->AtEnd() && Number(*marks, 0) <= id; marks->MoveNext())
                if (Number(*marks, 0) == id)
                    marked << Text(*marks, 1);
                else
                    return fail(Number(*marks, 0),
                                QCoreApplication::translate(
                                    "HistoryLog", "a device mark of no entry was inserted"));
            if (marked.join(QLatin1Char(',')) != f[7])
                return fail(
                    id, QCoreApplication::translate("HistoryLog", "its device marks were changed"));
            prev = f[10];
            last = id;
            ++check.entries;
            // The hash at a head's entry is recorded as the walk passes it.
            if (const auto at = atHeads.find(id); at != atHeads.end())
                at->second = prev;
        }
        if (!rows->AtEnd())
            return fail(Number(*rows, 0), QCoreApplication::translate(
                                              "HistoryLog", "a row of no entry %1 was inserted")
                                              .arg(Number(*rows, 0)));
        if (!marks->AtEnd())
            return fail(Number(*marks, 0),
                        QCoreApplication::translate("HistoryLog",
                                                    "a device mark of no entry was inserted"));
        if (end)
            break;
        // The next chunk starts after the last entry checked.
        low = last;
    }
    check.head = prev;
    for (const HistoryHead& h : heads) {
        // A head beyond the chain's end means entries were cut off. A head inside the chain whose
        // hash differs from the one now at that entry means the chain was rewritten. Heads at
        // entry 0 are not compared.
        if (h.entry > last)
            check.heads << QCoreApplication::translate(
                               "HistoryLog", "the history was cut short: it ends at entry %1, "
                                             "before entry %2 of %3")
                               .arg(last)
                               .arg(h.entry)
                               .arg(h.source);
        else if (h.entry > 0 && atHeads[h.entry] != h.hash.toLower())
            check.heads << QCoreApplication::translate(
                               "HistoryLog", "the history was rewritten: entry %1 is not the one "
                                             "of %2 (its hash was %3, now %4)")
                               .arg(h.entry)
                               .arg(h.source, h.hash.toLower(), atHeads[h.entry]);
    }
    // Reached only when the whole chain checked out; CompareTables empties the replay.
    if (!CompareTables(store, replay, check))
        return fail(last, QCoreApplication::translate(
                              "HistoryLog", "the stored devices and cards cannot be read"));
    // Whole only when no row differs and no head was reported.
    check.whole = check.differing == 0 && check.heads.isEmpty();
    return check;
}
