#pragma once
#include <vector>

class CppSQLite3DB;

// The database file's schema: its ordered list of numbered steps
// (store/SchemaSteps.h), run by the store's opener on the one connection.
class CFileSchema {
public:
    // The code of the exception for a file of a later program.
    static constexpr int kLaterSchema = 1001;

    // Runs every step the file lacks, then makes this connection's own tables
    // and triggers. A file without the tables Devices and RfcardInfo is left
    // alone. Raises CppSQLite3Exception when the file records a step this
    // program does not know; a step that fails (a read-only file) leaves the
    // file at the step before it and is logged.
    static void Migrate(CppSQLite3DB& db);
    // Runs the steps up to `upTo` that the file lacks (tests: a file as an
    // earlier program left it). Raises CppSQLite3Exception.
    static void MigrateUpTo(CppSQLite3DB& db, int upTo);
    // The numbers of the steps, in order.
    static std::vector<int> Steps();
    // The steps the file records, in ascending order; none before it records any.
    static std::vector<int> Recorded(CppSQLite3DB& db);
};
