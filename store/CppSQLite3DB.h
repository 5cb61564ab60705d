#pragma once
#include "store/CppSQLite3Query.h"

#include <QString>
#include <QVariantList>
#include <mutex>
#include <utility>
#include <vector>

struct sqlite3;

// The connection to the program's database. One instance serves every thread:
// its re-entrant lock serialises each statement's compile and first step.
// Failures are raised as CppSQLite3Exception.
class CppSQLite3DB {
public:
    static constexpr int kBusyTimeoutMs = 60000;

    static CppSQLite3DB& GetInstance();

    CppSQLite3DB() = default;
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    void Open(const QString& path);
    void Close();
    // Runs one statement that yields no rows. Returns 0; every failure raises,
    // including a statement that could not complete (still busy, misuse).
    int Execute(const QString& sql);
    CppSQLite3Query Query(const QString& sql);
    // The same with `values` bound to the statement's parameters ?1, ?2, ...
    // in order (BindValues).
    int Execute(const QString& sql, const QVariantList& values);
    CppSQLite3Query Query(const QString& sql, const QVariantList& values);

    std::recursive_mutex& Lock() { return m_lock; }
    // The connection itself, for statements compiled once and run many times;
    // use it only while holding Lock(). Null while closed.
    sqlite3* Handle() const { return m_db; }
    // How long a statement waits for a lock another program holds on the file.
    void SetBusyTimeout(int ms);
    // `sql` (a text that lives as long as the process) compiled once for this
    // connection and kept until it closes, for statements run thousands of
    // times a minute. Null when it does not compile or the store is closed.
    // Use it only while holding Lock(), and reset it after each use.
    struct sqlite3_stmt* Cached(const char16_t* sql);

private:
    void CheckOpen() const;
    struct sqlite3_stmt* Compile(const QString& sql, const QVariantList& values);
    [[noreturn]] void Raise(int code);

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = kBusyTimeoutMs;
    std::vector<std::pair<const char16_t*, struct sqlite3_stmt*>> m_cached;
    std::recursive_mutex m_lock;
};
