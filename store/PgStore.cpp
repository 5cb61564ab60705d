/*
 * Runs the store on a PostgreSQL server through libpq: Open connects and has Install make missing
 * schema steps under an advisory lock, and Execute and Query send SQL with ?1, ?2 rewritten as $1,
 * $2 and every value as text, rows coming back through CPgCursor. Cards are saved by prepared
 * statements singly or by a COPY into temporary tables in bulk. Server triggers keep card blocks
 * and counts, row versions, folded texts and change counters, and send the notices TakeChanges
 * reads. Public calls hold m_lock and call one another under it; Usable reconnects only outside a
 * transaction.
 */
#include "store/PgStore.h"

#include "base/Log.h"
#include "store/AgentStore.h"
#include "store/DbAccess.h"
#include "store/DecimalText.h"
#include "store/DeviceLock.h"
#include "store/EscapedText.h"
#include "store/FoldedText.h"
#include "store/HistoryLog.h"
#include "store/PeopleStore.h"
#include "store/RowVersions.h"
#include "store/SchemaSteps.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>
#include <libpq-fe.h>
#include <vector>

namespace {

// Held while the tables are made, so that two workstations starting on one
// empty database do not both make them.
constexpr long long kInstallLock = 0x4b76537472L; // "KvStr"
// The class of the devices' pull and push holds (the device's ID is the other key).
constexpr int kDeviceLockClass = 0x4b764476;   // "KvDv"
// The class of the card-list holds HoldCardList takes within a transaction; the second key is the
// device ID taken from the owner key, or 0 for any other owner.
constexpr int kCardListLockClass = 0x4b764c73; // "KvLs"
// What a connection calls itself unless its URL names it: the holder other
// workstations see for the devices it holds.
const QString kApplicationPrefix = QStringLiteral("Kestrovane: ");

// Walks one PGresult row by row and owns it, clearing it when destroyed. A text is turned from
// UTF-8 into a QString only when its column is first read on a row, and kept until MoveNext, so
// reading a field twice costs one conversion. Query wraps only results that returned rows, which
// is why Failed is always false here.
class CPgCursor : public CStoreCursor {
public:
    // Row and column counts are read once; there is one cached text and one read mark per column.
    explicit CPgCursor(PGresult* result)
        : m_result(result), m_rows(PQntuples(result)), m_columns(PQnfields(result)),
          m_texts(size_t(m_columns)), m_read(size_t(m_columns), false)
    {
    }
    ~CPgCursor() override { PQclear(m_result); }
    bool AtEnd() const override { return m_row >= m_rows; }
    void MoveNext() override
    {
        // Stopping at the row count keeps AtEnd true once it is reached; clearing the marks makes
        // the next row's texts convert afresh.
        if (m_row < m_rows)
            ++m_row;
        std::fill(m_read.begin(), m_read.end(), false);
    }
    // Every field arrives in text form, since results are asked for as text, so an integer is
    // parsed from its digits by ReadDecimal.
    int IntField(int column) const override { return ReadDecimal(TextField(column)); }
    const char16_t* TextField(int column) const override
    {
        // SQL NULL gives nullptr rather than the empty text PQgetvalue would give, so callers can
        // tell NULL from ''; a column out of range or a cursor past its last row gives nullptr
        // too.
        if (AtEnd() || column < 0 || column >= m_columns || PQgetisnull(m_result, m_row, column))
            return nullptr;
        if (!m_read[size_t(column)]) {
            m_texts[size_t(column)] = QString::fromUtf8(PQgetvalue(m_result, m_row, column),
                                                        PQgetlength(m_result, m_row, column));
            m_read[size_t(column)] = true;
        }
        // QString's UTF-16 data ends with a zero; the pointer stays good until this column is
        // converted again on a later row or the cursor is destroyed.
        return reinterpret_cast<const char16_t*>(m_texts[size_t(column)].utf16());
    }
    // A view straight into the result's bytes, with no conversion and no copy; it lives as long as
    // the cursor, and NULL or a bad column gives an empty view.
    QByteArrayView Utf8Field(int column) const override
    {
        if (AtEnd() || column < 0 || column >= m_columns || PQgetisnull(m_result, m_row, column))
            return {};
        return QByteArrayView(PQgetvalue(m_result, m_row, column),
                              PQgetlength(m_result, m_row, column));
    }
    bool Failed() const override { return false; }
    int ColumnCount() const override { return m_columns; }

private:
    PGresult* m_result;
    int m_row = 0;
    int m_rows;
    int m_columns;
    mutable std::vector<QString> m_texts;
    mutable std::vector<bool> m_read;
};

// Both a command's and a query's success count; a COPY in progress, an empty query or an error do
// not, and libpq reports a null result as a fatal error, so an out-of-memory result counts as
// failed.
bool Succeeded(PGresult* r)
{
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// Takes the place of libpq's default notice processor, which prints server notices, such as the
// one "create temp table if not exists" gives for an existing table, to standard error.
void IgnoreNotice(void*, const char*) {}

// Prepared once per connection; values always go as text.
const char* const kLookup = "kv_card_lookup";
const char* const kInsert = "kv_card_insert";
const char* const kUpdate = "kv_card_update";
const char* const kReport = "kv_report";

// Pairs of name and SQL that Prepare makes once per session. The $ numbers follow the order in
// which SaveCardBound and SaveReport add their values, so the update takes the insert's seventeen
// fields and then the row's ID as $18.
const char* const kPrepared[][2] = {
    {kLookup, "select ID from RfcardInfo where Code=$1 and Owner=$2 order by ID"},
    {kInsert, "insert into RfcardInfo(Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
              "TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner, NameFolded) "
              "values($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17)"},
    {kUpdate, "update RfcardInfo set Name=$1, Code=$2, DoorNumber=$3, Mon=$4, Tue=$5, Wed=$6, "
              "Thur=$7, Fri=$8, Sat=$9, Sun=$10, TimeStart=$11, TimeEnd=$12, WebRelay=$13, "
              "Tags=$14, Frequency=$15, Owner=$16, NameFolded=$17 where ID=$18"},
    // The report's fields, the on-line mark and this workstation's mark on it.
    {kReport, "with d as (update Devices set Type=$1, Model=$2, IP=$3, Firmware=$4, State=1 "
              "where upper(MAC)=upper($5) returning ID) "
              "insert into OnlineMarks(Workstation, DeviceID, Seen) select $6, ID, now() from d "
              "on conflict (Workstation, DeviceID) do update set Seen = excluded.Seen"},
};

// Values of a prepared statement, kept alive while it runs.
class CParams {
public:
    // Each value is kept as its own UTF-8 bytes so the pointers Run hands libpq stay valid while
    // the statement runs; a null QString becomes empty text, so these statements never send SQL
    // NULL.
    void Text(const QString& text) { m_values.push_back(text.toUtf8()); }
    // Integers go as decimal text, 7 as "7", and the server reads each as the type its parameter
    // has in the prepared statement.
    void Int(int value) { m_values.push_back(QByteArray::number(value)); }
    PGresult* Run(PGconn* conn, const char* name)
    {
        std::vector<const char*> pointers;
        for (const QByteArray& v : m_values)
            pointers.push_back(v.constData());
        // No lengths, formats or types: every value is a zero-ended text and the result comes back
        // as text.
        return PQexecPrepared(conn, name, int(pointers.size()), pointers.data(), nullptr, nullptr,
                              0);
    }

private:
    std::vector<QByteArray> m_values;
};

// The function of a trigger that moves the row's version on when one of
// `fields` changes.
QString VersionTrigger(const char* table, const QStringList& fields)
{
    // Builds the two rows the trigger compares. Example with fields {Name, Code} on RfcardInfo:
    // the function RfcardInfoRowVersion tests (new.Name, new.Code) IS DISTINCT FROM (old.Name,
    // old.Code), which treats two NULLs as equal, so writing NULL over NULL leaves the version
    // alone; any other change adds one to RowVersion before the row is written.
    QStringList before, after;
    for (const QString& f : fields) {
        before << QStringLiteral("old.") + f;
        after << QStringLiteral("new.") + f;
    }
    return QStringLiteral("CREATE FUNCTION %1RowVersion() RETURNS trigger LANGUAGE plpgsql AS"
                          " $$BEGIN IF (%2) IS DISTINCT FROM (%3) THEN"
                          " new.RowVersion := old.RowVersion + 1; END IF; RETURN new; END$$")
        .arg(QLatin1String(table), after.join(QStringLiteral(", ")),
             before.join(QStringLiteral(", ")));
}

} // namespace

namespace {

// Where each owner's card pages start, as on the database file (CCardPages):
// an owner's cards in ID order cut into blocks of about 1008, each row the
// block's first card ID, its number of cards and the highest ID it counted,
// kept by triggers for every writer. A card goes into the block before it; it
// opens a new one when none lies before it, or when it comes after every card
// of a full last block.
QStringList PageBlockStatements()
{
    // Statements of schema step 3. The first fill ranks each owner's cards by ID and cuts them
    // every 1008, so 2500 cards give blocks of 1008, 1008 and 484. Later, new IDs above the last
    // block fill it first: with a last block of N 1000 and LastID 500, new IDs 501 to 520 put 501
    // to 508 into it (N 1008) and open a block at 509 with N 12. A card counted into a block
    // before it may take that block past 1008; PageLocate only adds up N, so sizes need not be
    // even.
    return {
        QStringLiteral("CREATE TABLE RfcardBlocks (Owner text NOT NULL, StartID integer NOT NULL,"
                       " N integer NOT NULL, LastID integer NOT NULL,"
                       " PRIMARY KEY (Owner, StartID))"),
        QStringLiteral("INSERT INTO RfcardBlocks(Owner, StartID, N, LastID)"
                       " SELECT Owner, min(ID), count(*), max(ID) FROM (SELECT Owner, ID,"
                       "  (row_number() OVER (PARTITION BY Owner ORDER BY ID) - 1) / 1008 AS Block"
                       "  FROM RfcardInfo WHERE Owner IS NOT NULL) s GROUP BY Owner, Block"),
        // Each owner's number of cards, so a count reads one row.
        QStringLiteral("CREATE TABLE RfcardCounts (Owner text PRIMARY KEY, N integer NOT NULL)"),
        QStringLiteral("INSERT INTO RfcardCounts(Owner, N) SELECT Owner, count(*) FROM RfcardInfo"
                       " WHERE Owner IS NOT NULL GROUP BY Owner"),
        QStringLiteral(
            "CREATE FUNCTION KvBlockAdd(o text, i integer) RETURNS void LANGUAGE plpgsql AS $$"
            " DECLARE b RfcardBlocks%ROWTYPE;"
            " BEGIN"
            "  SELECT * INTO b FROM RfcardBlocks WHERE Owner = o AND StartID <= i"
            "   ORDER BY StartID DESC LIMIT 1;"
            "  IF NOT FOUND OR (b.N >= 1008 AND i > b.LastID AND NOT EXISTS (SELECT 1 FROM"
            "   RfcardBlocks WHERE Owner = o AND StartID > b.StartID)) THEN"
            "   INSERT INTO RfcardBlocks(Owner, StartID, N, LastID) VALUES (o, i, 1, i);"
            "  ELSE"
            "   UPDATE RfcardBlocks SET N = N + 1, LastID = greatest(LastID, i)"
            "    WHERE Owner = o AND StartID = b.StartID;"
            "  END IF;"
            " END$$"),
        QStringLiteral(
            "CREATE FUNCTION KvBlockRemove(o text, i integer) RETURNS void LANGUAGE plpgsql AS $$"
            " DECLARE s integer;"
            " BEGIN"
            "  SELECT max(StartID) INTO s FROM RfcardBlocks WHERE Owner = o AND StartID <= i;"
            "  UPDATE RfcardBlocks SET N = N - 1 WHERE Owner = o AND StartID = s;"
            "  DELETE FROM RfcardBlocks WHERE Owner = o AND StartID = s AND N <= 0;"
            " END$$"),
        // Cards that come after every card an owner's blocks count (an import, a
        // copy, any new card) fill the last block up and then make new ones, a
        // statement each however many they are; others go in one by one.
        QStringLiteral(
            "CREATE FUNCTION KvBlocksAdded() RETURNS trigger LANGUAGE plpgsql AS $$"
            " DECLARE o text; r record; b RfcardBlocks%ROWTYPE; room integer;"
            " BEGIN"
            "  FOR o IN SELECT DISTINCT Owner FROM added WHERE Owner IS NOT NULL LOOP"
            "   SELECT * INTO b FROM RfcardBlocks WHERE Owner = o ORDER BY StartID DESC LIMIT 1;"
            "   IF FOUND THEN"
            "    FOR r IN SELECT ID FROM added WHERE Owner = o AND ID <= b.LastID ORDER BY ID LOOP"
            "     PERFORM KvBlockAdd(o, r.ID);"
            "    END LOOP;"
            "    SELECT * INTO b FROM RfcardBlocks WHERE Owner = o ORDER BY StartID DESC LIMIT 1;"
            "   END IF;"
            "   room := CASE WHEN b.StartID IS NULL THEN 0 ELSE greatest(1008 - b.N, 0) END;"
            "   IF room > 0 THEN"
            "    UPDATE RfcardBlocks SET N = N + f.Cards, LastID = greatest(LastID, f.Last)"
            "     FROM (SELECT count(*) AS Cards, max(ID) AS Last FROM (SELECT ID FROM added"
            "      WHERE Owner = o AND ID > b.LastID ORDER BY ID LIMIT room) t) f"
            "     WHERE Owner = o AND StartID = b.StartID AND f.Cards > 0;"
            "   END IF;"
            "   INSERT INTO RfcardBlocks(Owner, StartID, N, LastID)"
            "    SELECT o, min(ID), count(*), max(ID) FROM (SELECT ID, row_number() OVER"
            "     (ORDER BY ID) - 1 - room AS k FROM added WHERE Owner = o AND (b.StartID IS NULL"
            "     OR ID > b.LastID)) n WHERE k >= 0 GROUP BY k / 1008;"
            "  END LOOP;"
            "  INSERT INTO RfcardCounts(Owner, N) SELECT Owner, count(*) FROM added"
            "   WHERE Owner IS NOT NULL GROUP BY Owner"
            "   ON CONFLICT (Owner) DO UPDATE SET N = RfcardCounts.N + excluded.N;"
            "  RETURN NULL;"
            " END$$"),
        // Removals counted per block at once: a device's whole list goes in one go.
        QStringLiteral("CREATE FUNCTION KvBlocksRemoved() RETURNS trigger LANGUAGE plpgsql AS $$"
                       " BEGIN"
                       "  UPDATE RfcardBlocks k SET N = k.N - d.Cards FROM (SELECT Owner, Block,"
                       "   count(*) AS Cards FROM (SELECT r.Owner, (SELECT max(b.StartID) FROM"
                       "   RfcardBlocks b WHERE b.Owner = r.Owner AND b.StartID <= r.ID) AS Block"
                       "   FROM removed r WHERE r.Owner IS NOT NULL) s GROUP BY Owner, Block) d"
                       "   WHERE k.Owner = d.Owner AND k.StartID = d.Block;"
                       "  DELETE FROM RfcardBlocks WHERE N <= 0 AND Owner IN (SELECT DISTINCT"
                       "   Owner FROM removed);"
                       "  UPDATE RfcardCounts k SET N = k.N - d.Cards FROM (SELECT Owner,"
                       "   count(*) AS Cards FROM removed WHERE Owner IS NOT NULL GROUP BY Owner) d"
                       "   WHERE k.Owner = d.Owner;"
                       "  RETURN NULL;"
                       " END$$"),
        QStringLiteral("CREATE FUNCTION KvBlocksMoved() RETURNS trigger LANGUAGE plpgsql AS $$"
                       " BEGIN"
                       "  IF old.Owner IS NOT NULL THEN PERFORM KvBlockRemove(old.Owner, old.ID);"
                       "   UPDATE RfcardCounts SET N = N - 1 WHERE Owner = old.Owner;"
                       "  END IF;"
                       "  IF new.Owner IS NOT NULL THEN PERFORM KvBlockAdd(new.Owner, new.ID);"
                       "   INSERT INTO RfcardCounts(Owner, N) VALUES (new.Owner, 1)"
                       "    ON CONFLICT (Owner) DO UPDATE SET N = RfcardCounts.N + 1;"
                       "  END IF;"
                       "  RETURN NULL;"
                       " END$$"),
        QStringLiteral("CREATE TRIGGER RfcardBlocksInsert AFTER INSERT ON RfcardInfo"
                       " REFERENCING NEW TABLE AS added FOR EACH STATEMENT"
                       " EXECUTE FUNCTION KvBlocksAdded()"),
        QStringLiteral("CREATE TRIGGER RfcardBlocksDelete AFTER DELETE ON RfcardInfo"
                       " REFERENCING OLD TABLE AS removed FOR EACH STATEMENT"
                       " EXECUTE FUNCTION KvBlocksRemoved()"),
        QStringLiteral("CREATE TRIGGER RfcardBlocksMove AFTER UPDATE OF Owner, ID ON RfcardInfo"
                       " FOR EACH ROW WHEN (old.Owner IS DISTINCT FROM new.Owner OR"
                       " old.ID <> new.ID) EXECUTE FUNCTION KvBlocksMoved()"),
    };
}

} // namespace

namespace {

// Step 1: the tables of the devices and cards with what belongs to them.
QStringList BaseStatements()
{
    // Statements of schema step 1. IDs are identities BY DEFAULT, so a row may also be written
    // with an ID of its own. Notices carry the table's name in lower case, which TakeChanges
    // matches, and the server delivers them only at commit. UPDATE OF triggers fire when a listed
    // column is in the SET list even if its value stays, so an update that rewrites every card
    // field, as SaveCardBound's does, counts one list change for its owner; a card moved between
    // owners counts for both.
    return QStringList{
        // The columns and their order are those of the database file.
        QStringLiteral("CREATE TABLE Devices ("
                       " ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
                       " Type integer, State integer, Model text, IP text, MAC text,"
                       " LocalName text, Firmware text,"
                       " RowVersion integer NOT NULL DEFAULT 1)"),
        // Every status report looks its device up by MAC in any letter case.
        QStringLiteral("CREATE INDEX DevicesByMac ON Devices(upper(MAC))"),
        QStringLiteral("CREATE TABLE RfcardInfo ("
                       " ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
                       " Name text, Code text, DoorNumber text, Mon integer, Tue integer,"
                       " Wed integer, Thur integer, Fri integer, Sat integer, Sun integer,"
                       " TimeStart text, TimeEnd text, WebRelay integer, Tags integer,"
                       " Frequency integer, Owner text,"
                       " RowVersion integer NOT NULL DEFAULT 1)"),
        QStringLiteral("CREATE INDEX RfcardInfoByOwner ON RfcardInfo(Owner, ID)"),
        QStringLiteral("CREATE INDEX RfcardInfoByOwnerCode ON RfcardInfo(Owner, Code)"),
        // Every change of a table tells the other workstations which one changed
        // (one notice per table and transaction: the server folds equal ones).
        // An update that changes nothing, as most status reports, tells nothing.
        QStringLiteral("CREATE FUNCTION KvStoreChanged() RETURNS trigger LANGUAGE plpgsql AS"
                       " $$BEGIN PERFORM pg_notify('kestrovane_store', lower(TG_TABLE_NAME));"
                       " RETURN NULL; END$$"),
        QStringLiteral("CREATE TRIGGER DevicesChanged AFTER INSERT OR DELETE OR TRUNCATE ON"
                       " Devices FOR EACH STATEMENT EXECUTE FUNCTION KvStoreChanged()"),
        QStringLiteral("CREATE TRIGGER DevicesUpdated AFTER UPDATE ON Devices FOR EACH ROW"
                       " WHEN (old.* IS DISTINCT FROM new.*) EXECUTE FUNCTION KvStoreChanged()"),
        QStringLiteral("CREATE TRIGGER RfcardInfoChanged AFTER INSERT OR DELETE OR TRUNCATE ON"
                       " RfcardInfo FOR EACH STATEMENT EXECUTE FUNCTION KvStoreChanged()"),
        QStringLiteral("CREATE TRIGGER RfcardInfoUpdated AFTER UPDATE ON RfcardInfo FOR EACH ROW"
                       " WHEN (old.* IS DISTINCT FROM new.*) EXECUTE FUNCTION KvStoreChanged()"),
        // A row's version moves on when a field a person edits changes.
        VersionTrigger("Devices", CRowVersions::DeviceFields()),
        QStringLiteral("CREATE TRIGGER DevicesRowVersion BEFORE UPDATE ON Devices FOR EACH ROW"
                       " EXECUTE FUNCTION DevicesRowVersion()"),
        VersionTrigger("RfcardInfo", CRowVersions::CardFields()),
        QStringLiteral("CREATE TRIGGER RfcardInfoRowVersion BEFORE UPDATE ON RfcardInfo FOR EACH"
                       " ROW EXECUTE FUNCTION RfcardInfoRowVersion()"),
        // The tables of store/CardMarks.h: each owner's count of list changes
        // (kept by a trigger, as on the database file) and visitor cards' ends.
        QStringLiteral("CREATE TABLE CardListChanges (Owner text PRIMARY KEY,"
                       " Changes bigint NOT NULL, Sent bigint NOT NULL)"),
        QStringLiteral("CREATE TABLE RfcardEnds (CardID integer PRIMARY KEY, Ends text NOT NULL)"),
        // A device's HTTPS mark and its key's pins, as on the database file.
        QStringLiteral("CREATE TABLE DeviceHttps (DeviceID integer PRIMARY KEY, Https integer NOT"
                       " NULL DEFAULT 0, Pin text NOT NULL DEFAULT '', OfferedPin text NOT NULL"
                       " DEFAULT '')"),
        QStringLiteral("CREATE INDEX RfcardEndsByEnd ON RfcardEnds(Ends)"),
        QStringLiteral("CREATE INDEX RfcardInfoByUpperCode ON RfcardInfo(upper(Code))"),
        // Inserts and deletes count once per owner and statement (a copy or an
        // import of many cards costs one row per owner), updates per row.
        QStringLiteral("CREATE FUNCTION KvCountAdded() RETURNS trigger LANGUAGE plpgsql AS"
                       " $$BEGIN INSERT INTO CardListChanges(Owner, Changes, Sent)"
                       " SELECT Owner, count(*), 0 FROM changed WHERE Owner IS NOT NULL"
                       " GROUP BY Owner ON CONFLICT (Owner) DO UPDATE"
                       " SET Changes = CardListChanges.Changes + excluded.Changes;"
                       " RETURN NULL; END$$"),
        QStringLiteral("CREATE TRIGGER RfcardInfoListAdded AFTER INSERT ON RfcardInfo"
                       " REFERENCING NEW TABLE AS changed FOR EACH STATEMENT"
                       " EXECUTE FUNCTION KvCountAdded()"),
        QStringLiteral("CREATE TRIGGER RfcardInfoListRemoved AFTER DELETE ON RfcardInfo"
                       " REFERENCING OLD TABLE AS changed FOR EACH STATEMENT"
                       " EXECUTE FUNCTION KvCountAdded()"),
        QStringLiteral(
            "CREATE FUNCTION KvCountListChange() RETURNS trigger LANGUAGE plpgsql AS"
            " $$BEGIN"
            " IF old.Owner IS NOT NULL THEN"
            "  INSERT INTO CardListChanges(Owner, Changes, Sent) VALUES (old.Owner, 1, 0)"
            "  ON CONFLICT (Owner) DO UPDATE SET Changes = CardListChanges.Changes + 1;"
            " END IF;"
            " IF new.Owner IS NOT NULL AND old.Owner IS DISTINCT FROM new.Owner THEN"
            "  INSERT INTO CardListChanges(Owner, Changes, Sent) VALUES (new.Owner, 1, 0)"
            "  ON CONFLICT (Owner) DO UPDATE SET Changes = CardListChanges.Changes + 1;"
            " END IF;"
            " RETURN NULL; END$$"),
        QStringLiteral("CREATE TRIGGER RfcardInfoListChanges AFTER UPDATE OF"
                       " ID, Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun,"
                       " TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner ON RfcardInfo"
                       " FOR EACH ROW EXECUTE FUNCTION KvCountListChange()"),
        // Which workstation heard which device last, and when.
        QStringLiteral("CREATE TABLE OnlineMarks (Workstation text NOT NULL,"
                       " DeviceID integer NOT NULL, Seen timestamptz NOT NULL DEFAULT now(),"
                       " PRIMARY KEY (Workstation, DeviceID))"),
    };
}

// The folded texts the searches compare (store/FoldedText.h): a text changed
// without its folded text leaves that null for the next refold.
QStringList FoldedTextStatements()
{
    // Statements of the folded-text step. When Name changes and NameFolded ends up equal to its
    // old value, the trigger writes NULL there, so renaming to a name with the same folded text
    // also waits for the next refold; the partial index lets RefoldRows find those rows. For a
    // device, a change to any one of the four texts without its own folded text clears all four
    // folded texts.
    return {
        QStringLiteral("ALTER TABLE RfcardInfo ADD COLUMN NameFolded text"),
        QStringLiteral("ALTER TABLE Devices ADD COLUMN MACFolded text, ADD COLUMN IPFolded text,"
                       " ADD COLUMN FirmwareFolded text, ADD COLUMN LocalNameFolded text"),
        QStringLiteral(
            "CREATE INDEX RfcardInfoUnfolded ON RfcardInfo(ID) WHERE NameFolded IS NULL"),
        QStringLiteral("CREATE FUNCTION KvUnfoldCard() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
                       " IF new.Name IS DISTINCT FROM old.Name AND new.NameFolded IS NOT DISTINCT"
                       " FROM old.NameFolded THEN new.NameFolded := NULL; END IF; RETURN new;"
                       " END$$"),
        QStringLiteral("CREATE TRIGGER RfcardInfoUnfold BEFORE UPDATE OF Name ON RfcardInfo FOR"
                       " EACH ROW EXECUTE FUNCTION KvUnfoldCard()"),
        QStringLiteral(
            "CREATE FUNCTION KvUnfoldDevice() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN"
            " IF (new.MAC IS DISTINCT FROM old.MAC AND new.MACFolded IS NOT DISTINCT FROM"
            " old.MACFolded) OR (new.IP IS DISTINCT FROM old.IP AND new.IPFolded IS NOT DISTINCT"
            " FROM old.IPFolded) OR (new.Firmware IS DISTINCT FROM old.Firmware AND"
            " new.FirmwareFolded IS NOT DISTINCT FROM old.FirmwareFolded) OR (new.LocalName IS"
            " DISTINCT FROM old.LocalName AND new.LocalNameFolded IS NOT DISTINCT FROM"
            " old.LocalNameFolded) THEN new.MACFolded := NULL; new.IPFolded := NULL;"
            " new.FirmwareFolded := NULL; new.LocalNameFolded := NULL; END IF; RETURN new;"
            " END$$"),
        QStringLiteral("CREATE TRIGGER DevicesUnfold BEFORE UPDATE OF MAC, IP, Firmware, LocalName"
                       " ON Devices FOR EACH ROW EXECUTE FUNCTION KvUnfoldDevice()"),
    };
}

// `sql` with its parameters ?1, ?2, ... written as the server's $1, $2, ...
// (outside quoted texts and names).
QByteArray ServerParameters(const QString& sql)
{
    // A byte scan over the UTF-8 text: a ' or " opens a quoted part that the same sign closes, and
    // a doubled '' closes and reopens it, so the state stays right. Only a ? followed by a digit
    // changes and the digits stay, so "select ?1, '?2', ?12" becomes "select $1, '?2', $12". Bytes
    // of multi-byte characters are all 0x80 or above and never match these signs.
    QByteArray out = sql.toUtf8();
    char quote = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?' && i + 1 < out.size() && out[i + 1] >= '0' && out[i + 1] <= '9') {
            out[i] = '$';
        }
    }
    return out;
}

} // namespace

// The steps in the order Install runs them, each with the number StoreSchema records. A step with
// no statements still has its number recorded, and Install refuses a database that holds a number
// missing from this list.
std::vector<CPgStore::SchemaStep> CPgStore::SchemaSteps()
{
    return {
        {1, BaseStatements()},
        {2, CHistoryLog::ServerStatements()},
        {3, PageBlockStatements()},
        {::SchemaStep::kFoldedText, FoldedTextStatements()},
        {::SchemaStep::kUnfoldInRowVersion, {}},
        {::SchemaStep::kHistoryEndsAndPins, CHistoryLog::ServerEndsAndPinsStatements()},
        {::SchemaStep::kHistoryOutside, CHistoryLog::ServerOutsideStatements()},
        {::SchemaStep::kStoreIdentity, CHistoryLog::ServerIdentityStatements()},
        {::SchemaStep::kHistoryOwnWrites, {}},
        {::SchemaStep::kPeople, CPeopleStore::TableStatements(true)},
        {::SchemaStep::kAgents, CAgentStore::TableStatements(true)},
    };
}

// Ends the session if one is open; PQfinish also frees the connection object.
CPgStore::~CPgStore()
{
    if (m_conn)
        PQfinish(m_conn);
}

// Everything tied to the session goes with it: the open transaction, the broken mark and the
// prepared statements, which a new session must prepare again.
void CPgStore::Close()
{
    std::lock_guard guard(m_lock);
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_inTransaction = m_broken = m_prepared = false;
}

// Returns an empty string on success, otherwise a message for the user. A second Open ends the
// earlier session first. The URL goes in as dbname with expansion on, so it may be a full
// connection string or URI. The workstation name, host name and process ID such as host/4120, is
// made only once per object, so reopening keeps the same OnlineMarks rows.
QString CPgStore::Open(const QString& url, int upTo)
{
    std::lock_guard guard(m_lock);
    if (m_conn)
        PQfinish(m_conn);
    m_url = url;
    const QByteArray dbname = url.toUtf8();
    const QByteArray timeout = QByteArray::number(kConnectTimeoutS);
    // The server keeps, by default, at most 63 bytes of an application name, so the name is cut to
    // that here; TryLockDevice strips the prefix again when it shows who holds a device.
    const QByteArray application = (kApplicationPrefix + ThisWorkstation()).toUtf8().left(63);
    // Earlier entries give way to what the URL says; the encoding is always ours.
    const char* const keys[] = {"connect_timeout", "fallback_application_name", "dbname",
                                "client_encoding", nullptr};
    const char* const values[] = {timeout.constData(), application.constData(), dbname.constData(),
                                  "UTF8", nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    if (m_workstation.isEmpty())
        m_workstation = QSysInfo::machineHostName() + QLatin1Char('/') +
                        QString::number(QCoreApplication::applicationPid());
    m_inTransaction = m_broken = m_prepared = false;
    if (!m_conn)
        return QCoreApplication::translate("PgStore",
                                           "The store server cannot be reached: out of memory.");
    PQsetNoticeProcessor(m_conn, IgnoreNotice, nullptr);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString why = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        return QCoreApplication::translate("PgStore", "The store server cannot be reached: %1")
            .arg(why);
    }
    // Runs on every new session before Install, as Usable also does after a reconnect.
    if (Execute(CHistoryLog::ServerPendingStatement()) != 0)
        return QCoreApplication::translate("PgStore",
                                           "The store server refused a table of changes: %1")
            .arg(m_lastError);
    const QString error = Install(upTo);
    if (!error.isEmpty())
        return error;
    // Listening starts only after a successful install; notices sent on the channel before this
    // session listens are never delivered to it.
    Execute(QStringLiteral("listen ") + QLatin1String(kChannel));
    // Rows another client wrote since get their folded texts, in a transaction
    // of their own: a role that may not change rows searches them as they are.
    if (upTo >= ::SchemaStep::kFoldedText)
        RefoldRows(*this);
    return QString();
}

// Runs all missing steps up to upTo in one transaction, so a failure leaves none of them. The
// advisory lock is a transaction lock: a second workstation waits at it until the first commits
// and then finds StoreSchema with those steps recorded. to_regclass is given the names in lower
// case, as the server folds unquoted names.
QString CPgStore::Install(int upTo)
{
    const auto fail = [this](const QString& what) {
        Rollback();
        return what;
    };
    const auto failed = [&] {
        return fail(QCoreApplication::translate("PgStore", "The store's tables cannot be made: %1")
                        .arg(m_lastError));
    };
    // A refused begin leaves no transaction open, so there is nothing to roll back.
    if (!Begin())
        return QCoreApplication::translate("PgStore", "The store server refused a transaction: %1")
            .arg(m_lastError);
    // Held to the end of this transaction, commit or rollback.
    if (Execute(QStringLiteral("select pg_advisory_xact_lock(?1)"), {kInstallLock}) != 0)
        return fail(m_lastError);
    auto version = Query(QStringLiteral("select to_regclass('storeschema') is not null, "
                                        "to_regclass('devices') is not null or "
                                        "to_regclass('rfcardinfo') is not null"));
    if (!version || version->AtEnd())
        return fail(m_lastError);
    // Booleans come back as the text t or f.
    const bool hasVersion = QStringView(version->TextField(0)) == u"t";
    const bool hasTables = QStringView(version->TextField(1)) == u"t";
    std::set<int> recorded;
    if (!hasVersion) {
        if (hasTables)
            return fail(QCoreApplication::translate(
                "PgStore", "The store database holds tables Devices or RfcardInfo "
                           "that Kestrovane did not make; give it an empty database."));
        // A new database gets its StoreSchema table first; every step up to upTo then runs.
        if (Execute(QStringLiteral("CREATE TABLE StoreSchema (Version integer NOT NULL)")) != 0)
            return failed();
    } else {
        auto rows = Query(QStringLiteral("select Version from StoreSchema order by Version"));
        if (!rows)
            return fail(m_lastError);
        for (; !rows->AtEnd(); rows->MoveNext())
            recorded.insert(rows->IntField(0));
        // Earlier programs kept one row, the highest version, with every one
        // below it made.
        if (recorded.size() == 1 && *recorded.begin() <= 3) {
            // Example: a single row 3 gets rows 1 and 2 beside it, so recorded becomes {1, 2, 3}
            // and none of those steps runs again.
            const int last = *recorded.begin();
            for (int v = 1; v < last; ++v)
                if (Execute(QStringLiteral("insert into StoreSchema(Version) values(?1)"), {v}) !=
                    0)
                    return failed();
                else
                    recorded.insert(v);
        }
    }
    const std::vector<SchemaStep> steps = SchemaSteps();
    // Checked before any step runs, so a database from a later program is refused without a
    // change.
    for (int found : recorded)
        if (std::none_of(steps.begin(), steps.end(),
                         [&](const SchemaStep& s) { return s.number == found; }))
            return fail(QCoreApplication::translate(
                            "PgStore", "The store database was made by a later Kestrovane "
                                       "(its schema has step %1, which this one does not know).")
                            .arg(found));
    // Each step's statements, then its own follow-up, then its record, so a step is recorded only
    // when all of it has worked; a step above upTo waits for a later Open with a higher one.
    for (const SchemaStep& step : steps) {
        if (step.number > upTo || recorded.count(step.number))
            continue;
        for (const QString& sql : step.statements)
            if (Execute(sql) != 0)
                return failed();
        // Rows written before the step, or by earlier programs, get their folded texts.
        if (step.number == ::SchemaStep::kFoldedText && RefoldRows(*this) != 0)
            return failed();
        // The rows stored before the history covered them are its start.
        if (step.number == ::SchemaStep::kHistoryEndsAndPins &&
            !CHistoryLog::RecordUnrecorded(*this))
            return failed();
        if (Execute(QStringLiteral("insert into StoreSchema(Version) values(?1)"), {step.number}) !=
            0)
            return failed();
    }
    if (!Commit())
        return QCoreApplication::translate("PgStore", "The store's tables cannot be made: %1")
            .arg(m_lastError);
    return QString();
}

// Called with m_lock held on every statement path. Inside a transaction a lost connection is never
// reset, since the server has ended that transaction, so the store stays broken, failing every
// call, until Rollback clears the mark. Outside one, PQreset reconnects in place, blocking until
// it connects or fails.
bool CPgStore::Usable()
{
    if (!m_conn) {
        m_lastError = QCoreApplication::translate("PgStore", "the store is not open");
        return false;
    }
    if (m_broken) {
        m_lastError =
            QCoreApplication::translate("PgStore", "the connection to the store server was lost");
        return false;
    }
    if (PQstatus(m_conn) == CONNECTION_OK)
        return true;
    if (m_inTransaction) {
        m_broken = true;
        m_lastError =
            QCoreApplication::translate("PgStore", "the connection to the store server was lost");
        return false;
    }
    // A new session has no prepared statements, no LISTEN and none of the earlier session-level
    // advisory locks such as the device holds; the listen and the pending statement are restored
    // here, and m_missed makes the next TakeChanges report both tables, since notices sent in
    // between were lost.
    PQreset(m_conn);
    m_prepared = false;
    if (PQstatus(m_conn) == CONNECTION_OK) {
        LogInfo(QStringLiteral("%s: connected to the store server again."), "CPgStore");
        PQclear(PQexec(m_conn, (QByteArray("listen ") + kChannel).constData()));
        PQclear(PQexec(m_conn, CHistoryLog::ServerPendingStatement().toUtf8().constData()));
        m_missed = true;
        return true;
    }
    m_lastError = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    return false;
}

// Runs the text as it stands, with no parameters; on failure the server's message is kept in
// m_lastError for callers to show.
int CPgStore::Execute(const QString& sql)
{
    std::lock_guard guard(m_lock);
    if (!Usable())
        return -1;
    PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
    const bool ok = Succeeded(r);
    if (!ok)
        m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok ? 0 : -1;
}

// Only a result with a row set makes a cursor, even one with no rows; a statement that is not a
// query, such as a plain update, gives nullptr as a failure would.
std::unique_ptr<CStoreCursor> CPgStore::Query(const QString& sql)
{
    std::lock_guard guard(m_lock);
    if (!Usable())
        return nullptr;
    PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        return nullptr;
    }
    return std::make_unique<CPgCursor>(r);
}

int CPgStore::Execute(const QString& sql, const QVariantList& values)
{
    std::lock_guard guard(m_lock);
    if (!Usable())
        return -1;
    PGresult* r = RunBound(sql, values);
    const bool ok = Succeeded(r);
    if (!ok)
        m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok ? 0 : -1;
}

std::unique_ptr<CStoreCursor> CPgStore::Query(const QString& sql, const QVariantList& values)
{
    std::lock_guard guard(m_lock);
    if (!Usable())
        return nullptr;
    PGresult* r = RunBound(sql, values);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        return nullptr;
    }
    return std::make_unique<CPgCursor>(r);
}

// Values carry no type, so the server infers each from where it stands; where it cannot, the SQL
// casts, as ?2::integer in PageLocate does. An invalid QVariant goes as SQL NULL, a bool as 1 or
// 0, which the server's boolean accepts, and any other value as its QString text. The texts are
// reserved up front so their vector does not reallocate while pointers to them are gathered.
PGresult* CPgStore::RunBound(const QString& sql, const QVariantList& values)
{
    // Every value goes as text; the server gives it the type its place asks for.
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    texts.reserve(size_t(values.size()));
    for (const QVariant& v : values) {
        if (!v.isValid()) {
            texts.emplace_back();
            pointers.push_back(nullptr);
            continue;
        }
        texts.push_back(v.typeId() == QMetaType::Bool ? QByteArray(v.toBool() ? "1" : "0")
                                                      : v.toString().toUtf8());
        pointers.push_back(texts.back().constData());
    }
    return PQexecParams(m_conn, ServerParameters(sql).constData(), int(pointers.size()), nullptr,
                        pointers.data(), nullptr, nullptr, 0);
}

// Builds a subquery that turns parameter param, a JSON array of arrays, into rows; the first
// column is cast to integer, the others stay text. Example: columns {ID, Name} and param 3 give
// (select (e->>0)::integer as ID, e->>1 as Name from jsonb_array_elements(?3::jsonb) e).
QString CPgStore::JsonRows(int param, const QStringList& columns) const
{
    QStringList picked;
    for (int i = 0; i < columns.size(); ++i)
        picked << (i == 0 ? QStringLiteral("(e->>%1)::integer as %2")
                          : QStringLiteral("e->>%1 as %2"))
                      .arg(i)
                      .arg(columns[i]);
    return QStringLiteral("(select %1 from jsonb_array_elements(?%2::jsonb) e)")
        .arg(picked.join(QStringLiteral(", ")))
        .arg(param);
}

// Formats a timestamptz column as UTC text with a T between date and time and a trailing Z.
QString CPgStore::IsoTime(const QString& column) const
{
    return QStringLiteral("to_char(%1 at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')")
        .arg(column);
}

// Whole seconds from the column's time to now, rounded down: 2.9 seconds gives 2.
QString CPgStore::SecondsSince(const QString& column) const
{
    return QStringLiteral("floor(extract(epoch from now() - %1))::integer").arg(column);
}

// One row per text of a JSON array parameter, in a column named m.
QString CPgStore::JsonTexts(int param) const
{
    return QStringLiteral("(select jsonb_array_elements_text(?%1::jsonb) as m)").arg(param);
}

// A new transaction starts with no card lists held, as the server released the last one's
// transaction locks. m_inTransaction is set only once begin has succeeded; Usable may reconnect
// just before it.
bool CPgStore::Begin()
{
    std::lock_guard guard(m_lock);
    m_heldLists.clear();
    if (Execute(QStringLiteral("begin")) != 0)
        return false;
    m_inTransaction = true;
    return true;
}

// Takes the owner's card-list lock once per transaction; it waits while another session's
// transaction holds the same key, and the server releases it at commit or rollback. Example: owner
// "17;" gives key 17, while "17" or any other text gives key 0, so all such owners wait for one
// another. Outside a transaction it takes nothing and succeeds.
bool CPgStore::HoldCardList(const QString& owner)
{
    std::lock_guard guard(m_lock);
    // An owner key is a device's ID and a semicolon; any other owner shares one lock.
    bool ok = false;
    const int id = owner.endsWith(QLatin1Char(';')) ? owner.chopped(1).toInt(&ok) : 0;
    const int key = ok ? id : 0;
    if (!m_inTransaction || m_heldLists.count(key))
        return true;
    if (Execute(QStringLiteral("select pg_advisory_xact_lock(?1, ?2)"),
                {kCardListLockClass, key}) != 0)
        return false;
    m_heldLists.insert(key);
    return true;
}

// The history entry is sealed first, inside the transaction. The command status is checked as well
// as the result. If the connection drops during the commit, m_inTransaction stays set, so the next
// Usable marks the store broken until Rollback. Only a real COMMIT clears m_broken and tells the
// history log. When the store is unusable from the start, nothing is sent and false returns.
bool CPgStore::Commit()
{
    std::lock_guard guard(m_lock);
    // A commit of a transaction that failed part-way answers ROLLBACK without an error.
    bool ok = false;
    if (Usable() && !CHistoryLog::Seal(*this)) {
        // The changes must not be stored without their entry.
        Rollback();
        return false;
    }
    if (Usable()) {
        HoldBeforeCommit();
        PGresult* r = PQexec(m_conn, "commit");
        ok = Succeeded(r) && QByteArray(PQcmdStatus(r)) == "COMMIT";
        if (!ok)
            m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        // Committed or rolled back, the transaction is over while the connection stands.
        if (PQstatus(m_conn) == CONNECTION_OK)
            m_inTransaction = false;
    }
    if (ok) {
        m_broken = false;
        CHistoryLog::Committed(*this);
    }
    return ok;
}

// Returns the owner's number of cards from RfcardCounts, reading one row: 0 when the owner has no
// row there, -1 when the query fails.
int CPgStore::PageCount(const QString& owner)
{
    std::lock_guard guard(m_lock);
    auto q = Query(QStringLiteral("select N from RfcardCounts where Owner=?1"), {owner});
    if (!q)
        return -1;
    return q->AtEnd() ? 0 : q->IntField(0);
}

// Example: blocks starting at 1 and 2000 with N 1008 each, offset 1500: the running sums are 1008
// and 2016, the first above 1500 is the block at 2000, Skip is 1500 - (2016 - 1008) = 492, and the
// card found is the owner's 493rd ID from 2000 on. An offset at or past the owner's total finds no
// block and gives false; skip is always 0 since startId is the card itself.
bool CPgStore::PageLocate(const QString& owner, int offset, int& startId, int& skip)
{
    if (offset < 0)
        return false;
    std::lock_guard guard(m_lock);
    // The server adds the blocks up, finds the one that holds the position and
    // walks the owner's card IDs from its start (the index alone, no row read)
    // to the card there, so the page itself reads only its own rows.
    auto q = Query(QStringLiteral("select (select r.ID from RfcardInfo r where r.Owner=?1 and "
                                  "r.ID >= b.StartID order by r.ID offset b.Skip limit 1) from "
                                  "(select StartID, ?2::integer - (Through - N) as Skip from "
                                  "(select StartID, N, sum(N) over (order by StartID) as Through "
                                  "from RfcardBlocks where Owner=?1) s where Through > ?2::integer "
                                  "order by StartID limit 1) b"),
                   {owner, offset});
    if (!q || q->AtEnd() || !q->TextField(0))
        return false;
    startId = q->IntField(0);
    skip = 0;
    return true;
}

// Takes a session-level hold, kept until UnlockDevice or the session ends, not released at commit;
// the same session taking it again succeeds and then needs its own unlock. When another session
// holds it, pg_locks shows a two-key advisory lock with the first key as classid, the second as
// objid and objsubid 2, and the holder's application name, without this program's prefix, goes to
// holder. If that name cannot be read, holder is left as it was.
bool CPgStore::TryLockDevice(int deviceId, QString* holder)
{
    std::lock_guard guard(m_lock);
    auto got =
        Query(QStringLiteral("select pg_try_advisory_lock(?1, ?2)"), {kDeviceLockClass, deviceId});
    if (!got || got->AtEnd())
        return false;
    if (QStringView(got->TextField(0)) == u"t")
        return true;
    auto who = Query(QStringLiteral("select a.application_name from pg_locks l join "
                                    "pg_stat_activity a on a.pid = l.pid where l.locktype = "
                                    "'advisory' and l.classid = ?1::oid and l.objid = ?2::oid and "
                                    "l.objsubid = 2 and l.granted and l.database = (select oid "
                                    "from pg_database where datname = current_database())"),
                     {kDeviceLockClass, deviceId});
    if (holder && who && !who->AtEnd() && who->TextField(0)) {
        QString name = QString::fromUtf16(who->TextField(0));
        if (name.startsWith(kApplicationPrefix))
            name = name.mid(kApplicationPrefix.size());
        *holder = name;
    }
    return false;
}

// A lost session's holds are gone on the server already, so nothing is sent then.
void CPgStore::UnlockDevice(int deviceId)
{
    std::lock_guard guard(m_lock);
    if (m_conn && !m_broken && PQstatus(m_conn) == CONNECTION_OK)
        Execute(QStringLiteral("select pg_advisory_unlock(?1, ?2)"), {kDeviceLockClass, deviceId});
}

// True when no statement can run now: no connection, a broken transaction or a session that is not
// connected; no reconnect is tried here.
bool CPgStore::StoreFailed()
{
    std::lock_guard guard(m_lock);
    return !m_conn || m_broken || PQstatus(m_conn) != CONNECTION_OK;
}

// Clears m_broken too, so the next call may reconnect; the rollback is sent only over a live
// connection, since a lost one has ended its transaction on the server.
void CPgStore::Rollback()
{
    std::lock_guard guard(m_lock);
    if (m_conn && !m_broken && PQstatus(m_conn) == CONNECTION_OK)
        PQclear(PQexec(m_conn, "rollback"));
    m_inTransaction = m_broken = false;
    m_heldLists.clear();
}

// Called with m_lock held and after Usable. Prepared statements live as long as the session, so
// m_prepared is cleared wherever a session ends or is reset. On failure every prepared statement
// is dropped, so the next attempt does not stop at a name that already exists.
bool CPgStore::Prepare()
{
    if (m_prepared)
        return true;
    for (const auto& [name, sql] : kPrepared) {
        PGresult* r = PQprepare(m_conn, name, sql, 0, nullptr);
        const bool ok = Succeeded(r);
        if (!ok)
            m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        if (!ok) {
            // Those made before stay; make them all again next time.
            PQclear(PQexec(m_conn, "deallocate all"));
            return false;
        }
    }
    m_prepared = true;
    return true;
}

// Writes one card in the caller's transaction: the owner's list is held first, then the card is
// looked up by Code and Owner, and the row found gets all its fields written, or a new row is
// inserted. Example: rows 12 and 40 with code A for one owner: row 40 is updated and row 12 left
// as it is. card.ID is set only when a row was found; an insert leaves it as passed.
int CPgStore::SaveCardBound(CardRecord& card)
{
    std::lock_guard guard(m_lock);
    if (!Usable() || !Prepare() || !HoldCardList(card.Owner))
        return -1;
    CParams key;
    key.Text(card.Code);
    key.Text(card.Owner);
    PGresult* found = key.Run(m_conn, kLookup);
    // Every matching row is read and the last one wins, as SaveCard's lookup
    // does; a failed lookup counts as no row.
    bool exists = false;
    if (PQresultStatus(found) == PGRES_TUPLES_OK && PQntuples(found) > 0) {
        card.ID = QByteArray(PQgetvalue(found, PQntuples(found) - 1, 0)).toInt();
        exists = true;
    }
    PQclear(found);
    CParams values;
    values.Text(card.Name);
    values.Text(card.Code);
    values.Text(card.DoorNumber);
    for (int day : {card.Mon, card.Tue, card.Wed, card.Thur, card.Fri, card.Sat, card.Sun})
        values.Int(day);
    values.Text(card.TimeStart);
    values.Text(card.TimeEnd);
    values.Int(card.WebRelay);
    values.Int(card.Tags);
    values.Int(card.Frequency);
    values.Text(card.Owner);
    values.Text(FoldedText(card.Name));
    // The ID goes last, as $18, and only for the update.
    if (exists)
        values.Int(card.ID);
    PGresult* r = values.Run(m_conn, exists ? kUpdate : kInsert);
    const bool ok = Succeeded(r);
    if (!ok)
        m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok ? 0 : -1;
}

namespace {

// Session-lived temporary tables, made on first use and kept; on commit delete rows empties them
// at each commit. Seq is a card's place in the input.
const char kCardsIn[] =
    "create temp table if not exists KvCardsIn (Seq integer, Name text, Code text, DoorNumber "
    "text, Mon integer, Tue integer, Wed integer, Thur integer, Fri integer, Sat integer, Sun "
    "integer, TimeStart text, TimeEnd text, WebRelay integer, Tags integer, Frequency integer, "
    "Owner text, NameFolded text) on commit delete rows";
// Each code within its owner once: its last values, at its first place, and
// the stored row it replaces (the last one of that code, as the lookup finds
// it), or none.
const char kCardsLast[] =
    "create temp table if not exists KvCardsLast (Seq integer, Name text, Code text, DoorNumber "
    "text, Mon integer, Tue integer, Wed integer, Thur integer, Fri integer, Sat integer, Sun "
    "integer, TimeStart text, TimeEnd text, WebRelay integer, Tags integer, Frequency integer, "
    "Owner text, NameFolded text, First integer, Target integer) on commit delete rows";
// Example, one owner: input 0 code A name X, 1 code B, 2 code A name Y gives A with name Y and
// First 0 and B with First 1; each Target is the highest stored ID with that code and owner, or
// NULL.
const char kFillCardsLast[] =
    "insert into KvCardsLast select l.*, f.First, (select max(x.ID) from RfcardInfo x where "
    "x.Code = l.Code and x.Owner = l.Owner) from (select distinct on (Code, Owner) * from "
    "KvCardsIn order by Code, Owner, Seq desc) l join (select Code, Owner, min(Seq) as First from "
    "KvCardsIn group by Code, Owner) f on f.Code = l.Code and f.Owner = l.Owner";
// The insert's target list; with l. put after each comma and before the first name it becomes the
// select list, l.Name, l.Code and so on.
const char kCardColumns[] = "Name, Code, DoorNumber, Mon, Tue, Wed, Thur, Fri, Sat, Sun, "
                            "TimeStart, TimeEnd, WebRelay, Tags, Frequency, Owner, NameFolded";

} // namespace

// Saves many cards in the caller's transaction with a fixed number of statements however many
// there are: a copy into KvCardsIn, folding to one row per code and owner in KvCardsLast, an
// update of stored rows, an insert of new ones in the order of their codes' first appearance so
// new IDs follow the input, then emptying both tables. Every owner's list is held before anything
// is written. An empty vector does nothing and succeeds.
int CPgStore::SaveCardsBulk(const std::vector<CardRecord>& cards)
{
    std::lock_guard guard(m_lock);
    if (cards.empty())
        return 0;
    for (const CardRecord& c : cards)
        if (!HoldCardList(c.Owner))
            return -1;
    // Both tables are empty here: emptied at commit and after each group, and
    // a group that failed ends its transaction.
    if (!Usable() || Execute(QString::fromLatin1(kCardsIn)) != 0 ||
        Execute(QString::fromLatin1(kCardsLast)) != 0)
        return -1;
    QByteArray rows;
    // About 96 bytes a card are reserved; the buffer grows past that as needed.
    rows.reserve(int(cards.size()) * 96);
    int seq = 0;
    for (const CardRecord& c : cards) {
        // Each line is a row of COPY's text format: tab-separated fields in KvCardsIn's column
        // order, Seq first, with every text passed through AppendEscaped.
        rows += QByteArray::number(seq++);
        for (const QString* t : {&c.Name, &c.Code, &c.DoorNumber}) {
            rows += '\t';
            AppendEscaped(rows, t->toUtf8());
        }
        for (int day : {c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun})
            rows += '\t' + QByteArray::number(day);
        for (const QString* t : {&c.TimeStart, &c.TimeEnd}) {
            rows += '\t';
            AppendEscaped(rows, t->toUtf8());
        }
        for (int n : {c.WebRelay, c.Tags, c.Frequency})
            rows += '\t' + QByteArray::number(n);
        rows += '\t';
        AppendEscaped(rows, c.Owner.toUtf8());
        rows += '\t';
        AppendEscaped(rows, FoldedText(c.Name).toUtf8());
        rows += '\n';
    }
    // The server answers COPY FROM STDIN with the COPY_IN state and then takes rows through
    // PQputCopyData.
    PGresult* r = PQexec(m_conn, "copy KvCardsIn from stdin");
    const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!copying)
        return -1;
    // A text the server cannot take (a NUL) fails the whole copy.
    const bool sent =
        !rows.contains('\0') && PQputCopyData(m_conn, rows.constData(), int(rows.size())) == 1;
    // Ending with an error message makes the server abort the copy, so nothing of it is stored.
    PQputCopyEnd(m_conn, sent ? nullptr : "a card the store cannot take");
    bool ok = sent;
    // Every result must be read until none is left before the connection takes another command.
    while ((r = PQgetResult(m_conn))) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            ok = false;
            m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        }
        PQclear(r);
    }
    if (!ok)
        return -1;
    const QString set = QStringLiteral(
        "Name = l.Name, Code = l.Code, DoorNumber = l.DoorNumber, Mon = l.Mon, Tue = l.Tue, "
        "Wed = l.Wed, Thur = l.Thur, Fri = l.Fri, Sat = l.Sat, Sun = l.Sun, TimeStart = "
        "l.TimeStart, TimeEnd = l.TimeEnd, WebRelay = l.WebRelay, Tags = l.Tags, Frequency = "
        "l.Frequency, Owner = l.Owner, NameFolded = l.NameFolded");
    const QString update =
        QStringLiteral("update RfcardInfo r set %1 from KvCardsLast l where l.Target is not null "
                       "and r.ID = l.Target")
            .arg(set);
    const QString insert =
        QStringLiteral("insert into RfcardInfo(%1) select %2 from KvCardsLast l where l.Target is "
                       "null order by l.First")
            .arg(QLatin1String(kCardColumns),
                 QStringLiteral("l.") + QString::fromLatin1(kCardColumns)
                                            .replace(QStringLiteral(", "), QStringLiteral(", l.")));
    // Targets were found before any insert, so the update never touches cards inserted here; the
    // chain stops at the first failing statement and returns -1.
    return Execute(QString::fromLatin1(kFillCardsLast)) == 0 && Execute(update) == 0 &&
                   Execute(insert) == 0 && Execute(QStringLiteral("delete from KvCardsIn")) == 0 &&
                   Execute(QStringLiteral("delete from KvCardsLast")) == 0
               ? 0
               : -1;
}

// Returns kReportStored when a device with the reported MAC was updated and its mark written,
// kReportUnknown when no device has that MAC, and kReportFailed when the statement cannot run. It
// holds no card list and needs no transaction.
int CPgStore::SaveReport(const DeviceRecord& report)
{
    std::lock_guard guard(m_lock);
    if (!Usable() || !Prepare())
        return kReportFailed;
    CParams values;
    values.Int(report.Type);
    values.Text(report.Model);
    values.Text(report.IP);
    values.Text(report.Firmware);
    values.Text(report.MAC);
    values.Text(m_workstation);
    PGresult* r = values.Run(m_conn, kReport);
    int result = kReportFailed;
    // The statement's count is that of the OnlineMarks rows inserted or refreshed, one per device
    // the update matched.
    if (Succeeded(r))
        result = QByteArray(PQcmdTuples(r)).toInt() > 0 ? kReportStored : kReportUnknown;
    else
        m_lastError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return result;
}

// Returns kDevicesChanged, kCardsChanged or both for notices from other sessions since the last
// call; notices arrive only once their transaction commits, and none is waited for.
int CPgStore::TakeChanges()
{
    // A poll never waits for a batch in progress: it looks again next time.
    std::unique_lock guard(m_lock, std::try_to_lock);
    if (!guard.owns_lock())
        return 0;
    if (!m_conn)
        return 0;
    int changed = 0;
    if (m_missed) {
        changed = kDevicesChanged | kCardsChanged;
        m_missed = false;
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The next statement connects again; until then nothing can be known.
        if (!m_inTransaction && Usable())
            return TakeChanges();
        // After a successful reconnect the call above runs again on the new session, and the
        // m_missed that Usable set makes it report both tables; the thread already holds m_lock
        // and takes it again. Inside a transaction, or when reconnecting fails, only what m_missed
        // gave before is returned.
        return changed;
    }
    // Reads whatever has reached the socket without blocking, so PQnotifies sees every notice
    // received so far.
    PQconsumeInput(m_conn);
    // Notices raised by this session carry its own backend PID.
    const int self = PQbackendPID(m_conn);
    while (PGnotify* n = PQnotifies(m_conn)) {
        // This process's own changes are shown by whoever made them.
        if (n->be_pid != self) {
            const QByteArray table(n->extra);
            // A notice naming any other table marks both kinds changed.
            changed |= table == "devices"      ? kDevicesChanged
                       : table == "rfcardinfo" ? kCardsChanged
                                               : kDevicesChanged | kCardsChanged;
        }
        PQfreemem(n);
    }
    return changed;
}

// Deletes this workstation's marks and every mark older than kMarkLifetimeS, then sets State 0 on
// every device no mark still names. Example: device 5, marked by this workstation and recently by
// another, stays at State 1; marked only by this one, it goes to 0. It joins an open transaction
// and leaves its end to the caller; otherwise it runs in one of its own, rolled back on any
// failure.
int CPgStore::ClearOwnOnlineMarks()
{
    std::lock_guard guard(m_lock);
    const bool own = !m_inTransaction;
    if (own && !Begin())
        return -1;
    const bool ok =
        Execute(QStringLiteral("delete from OnlineMarks where Workstation=?1 or Seen < now() - "
                               "make_interval(secs => ?2)"),
                {m_workstation, kMarkLifetimeS}) == 0 &&
        Execute(QStringLiteral("update Devices set State=0 where State<>0 and ID not in (select "
                               "DeviceID from OnlineMarks)")) == 0;
    if (!own)
        return ok ? 0 : -1;
    if (ok && Commit())
        return 0;
    Rollback();
    return -1;
}
