#pragma once
#include "store/HistoryHeads.h"
#include "store/StoreBackend.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class CStoreBackend;
class CppSQLite3DB;

// The history of every change to the stored devices and cards, beside the
// tables it records. Each transaction that changes them gets one entry (who,
// where, which program, which operation) with one row per card or device
// changed, its fields before and after; the entry is written by Seal just
// before the transaction commits, so the change and its entry are stored
// together or not at all. Entries are never changed or removed.
//
// The entries form one chain in the order they were committed: each carries
// the SHA-256 of the one before it and of its own content, so a row changed,
// removed or inserted afterwards breaks the chain where it was touched.
//
// The changes are caught by triggers into a table of the connection's own
// (KvHistoryPending), so every writer is recorded, whatever statement it runs.
class CHistoryLog {
public:
    // One changed card or device of an entry, with the entry's fields.
    struct Line {
        long long entry = 0;
        QString at; // UTC, ISO 8601 with milliseconds
        QString user, host, program, version, operation;
        int seq = 0;
        QString kind;          // "card", "device", "end" (a visitor card's) or "https"
        int deviceId = -1;     // -1: a card of no device
        QString code;          // the card's code in upper case; empty for a device
        QString before, after; // the fields as a JSON array; empty: none
    };
    struct Filter {
        int device = -1; // -1: any
        QString code;    // any letter case
        QString user;
        QString since, until; // UTC texts as `at` holds them; empty: open
    };
    // Where a page of lines ends, to read the next one from.
    struct Cursor {
        long long entry = 0x7FFFFFFFFFFFFFFFLL;
        int seq = 0x7FFFFFFF;
    };
    // A stored row that is not as the history says it should be.
    struct Difference {
        QString kind;      // as a line's
        int deviceId = -1; // its device, -1: none known
        QString code;      // a card's code, empty for a device's rows
        QString what;      // what differs, for people
    };
    struct Check {
        bool whole = false;
        long long entries = 0;     // entries read
        long long failedEntry = 0; // the first entry that does not match
        QString why;               // empty when the chain is whole
        QString head;              // the last entry's hash
        // The stored rows that differ from the history's account of them
        // (read only when the chain is whole), at most kMaxDifferences,
        // and how many there were in all.
        std::vector<Difference> differences;
        long long differing = 0;
        // The known heads the chain does not hold: cut short or rewritten.
        QStringList heads;
    };
    static constexpr int kMaxDifferences = 1000;

    // The field names of a card's and a device's JSON arrays, in order; a
    // visitor card's end and a device's HTTPS mark and pins.
    static const QStringList& CardFields();
    static const QStringList& DeviceFields();
    static const QStringList& EndFields();
    static const QStringList& HttpsFields();
    // Those of a line's kind.
    static const QStringList& FieldsOf(const QString& kind);

    // The tables on the database file (a step of the file's schema, inside its
    // transaction), and the table and triggers of this connection, made at
    // each open where the tables exist. Raise CppSQLite3Exception.
    static void InstallFile(CppSQLite3DB& db);
    static void ConnectFile(CppSQLite3DB& db);
    // Another client of the file (the sqlite3 shell) cannot write an entry:
    // permanent plain-SQL triggers (a step of the file's schema) note each
    // row it changes in HistoryNotes. The program's own notes go with its
    // entry; notes made before its transaction began came from another
    // client, and Seal (and the opening of the file) records them first, as
    // one entry "changed outside the program" with each row as the history
    // last knew it and as it is now.
    static void InstallFileNotes(CppSQLite3DB& db);
    // The note triggers made again to skip the rows of the program's own
    // transaction, which marks itself by a row of HistoryOwnWrite from its
    // beginning until its entry is written: a client never sees another's
    // open transaction, so only the program's own writes are skipped.
    static void InstallFileOwnWrites(CppSQLite3DB& db);
    // Called by the file's store once its transaction has begun (and holds
    // the write lock): the notes so far are not its own.
    static void BeganFile(CStoreBackend& store);
    // Records what other clients changed since (at the opening of the file).
    static void TakeFileNotes(CStoreBackend& store);
    // The store's identity: a step of each store's schema.
    static void InstallFileIdentity(CppSQLite3DB& db);
    static QStringList ServerIdentityStatements();
    // The tables and triggers on a server (made once, with the others), and
    // those that record visitor cards' ends and HTTPS marks as well.
    static QStringList ServerStatements();
    static QStringList ServerEndsAndPinsStatements();
    // Those that record the changes of every other session (psql's, say) as
    // entries of their own, with the session's role and client address.
    static QStringList ServerOutsideStatements();
    // The server connection's own table of changes (made at each connect).
    static QString ServerPendingStatement();

    // One line of an entry as stored (null: none).
    struct StoredRow {
        QString kind;
        std::optional<QString> device;
        QString code;
        std::optional<QString> before, after;
    };
    // The hash of an entry of `fields` (ID, At, OsUser, Host, Program,
    // Version, Operation) with `rows`, following the entry of hash `prev`.
    static QString EntryHash(const QStringList& fields, const std::vector<StoredRow>& rows,
                             const QString& prev);

    // Writes the entry of what the open transaction changed, if anything.
    // False when it could not be written: the transaction must not commit.
    static bool Seal(CStoreBackend& store);

    // The lines matching `filter`, newest first, from after `from`, at most
    // `limit`; `from` is moved past the last line read. An empty result at
    // the end or when the store failed (`failed` then set when given).
    static std::vector<Line> Lines(const Filter& filter, Cursor& from, int limit,
                                   bool* failed = nullptr, CStoreBackend& store = Store());
    // Records, as one entry inside the open transaction, every row the
    // history has no line of: the rows a store held before its history
    // covered them (a schema step). False when that failed.
    static bool RecordUnrecorded(CStoreBackend& store);

    // Walks the chain from its first entry, holding it to each of `heads` (a
    // chain that ends before one, or holds another hash at its entry, was cut
    // short or rewritten); when it is whole, replays it and compares every
    // device's and card's row (all but the on-line state), visitor end and
    // HTTPS mark with what the chain says it should be.
    static Check Verify(const std::vector<HistoryHead>& heads = {}, CStoreBackend& store = Store());

    // The open store's identity (made with it, StoreIdentity), empty when it
    // has none; and its history's newest entry (entry 0: none).
    static QString StoreIdentity(CStoreBackend& store);
    static HistoryHead NewestHead(CStoreBackend& store);
    // Called by a store once its transaction committed: the entry it wrote,
    // if any, is kept as the store's newest head (store/HistoryHeads.h).
    static void Committed(CStoreBackend& store);
};
