#pragma once
#include <QString>
#include <QStringList>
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
        QString kind;          // "card" or "device"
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
    struct Check {
        bool whole = false;
        long long entries = 0;     // entries read
        long long failedEntry = 0; // the first entry that does not match
        QString why;               // empty when whole
    };

    // The field names of a card's and a device's JSON arrays, in order.
    static const QStringList& CardFields();
    static const QStringList& DeviceFields();

    // The tables on the database file (a step of the file's schema, inside its
    // transaction), and the table and triggers of this connection, made at
    // each open where the tables exist. Raise CppSQLite3Exception.
    static void InstallFile(CppSQLite3DB& db);
    static void ConnectFile(CppSQLite3DB& db);
    // The tables and triggers on a server (made once, with the others).
    static QStringList ServerStatements();
    // The server connection's own table of changes (made at each connect).
    static QString ServerPendingStatement();

    // Writes the entry of what the open transaction changed, if anything.
    // False when it could not be written: the transaction must not commit.
    static bool Seal(CStoreBackend& store);

    // The lines matching `filter`, newest first, from after `from`, at most
    // `limit`; `from` is moved past the last line read. An empty result at
    // the end or when the store failed (`failed` then set when given).
    static std::vector<Line> Lines(const Filter& filter, Cursor& from, int limit,
                                   bool* failed = nullptr);
    // Walks the chain from its first entry.
    static Check Verify();
};
