#include "store/CppSQLite3DB.h"

#include "store/BoundStatement.h"
#include "store/CppSQLite3Exception.h"

#include "base/Log.h"

#include <algorithm>
#include <iterator>
#include <sqlite3.h>

namespace {
// A schema change makes a compiled statement stale; compile it again, a few times at most.
constexpr int kSchemaRetries = 8;

// SQLite's own waits between tries of a lock another connection holds (its
// busy time-out), with the start of each wait logged: a command that waits
// for another writer says so in the log, and a test sees it wait.
int WaitForLock(void* timeoutMs, int tries)
{
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = int(std::size(kDelays));
    if (tries == 0)
        LogInfo(QStringLiteral("The database file is being written by another connection; "
                               "waiting."));
    int waited = 0;
    for (int i = 0; i < tries && i < kSteps; ++i)
        waited += kDelays[i];
    if (tries >= kSteps)
        waited += (tries - kSteps) * kDelays[kSteps - 1];
    const int limit = *static_cast<const int*>(timeoutMs);
    if (waited >= limit)
        return 0;
    sqlite3_sleep(std::min(kDelays[std::min(tries, kSteps - 1)], limit - waited));
    return 1;
}
} // namespace

CppSQLite3DB& CppSQLite3DB::GetInstance()
{
    static CppSQLite3DB* instance = new CppSQLite3DB; // lives until the process ends
    return *instance;
}

CppSQLite3DB::~CppSQLite3DB()
{
    try {
        Close();
    } catch (const CppSQLite3Exception&) {
        // Nobody is left to tell at this point.
    }
}

void CppSQLite3DB::Raise(int code)
{
    throw CppSQLite3Exception(code, static_cast<const char16_t*>(sqlite3_errmsg16(m_db)));
}

void CppSQLite3DB::Open(const QString& path)
{
    std::lock_guard guard(m_lock);
    Close();
    const int rc = sqlite3_open16(path.utf16(), &m_db);
    if (rc != SQLITE_OK) {
        const CppSQLite3Exception error(rc, static_cast<const char16_t*>(sqlite3_errmsg16(m_db)));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw error;
    }
    sqlite3_busy_handler(m_db, WaitForLock, &m_busyTimeoutMs);
    // Write-ahead logging with normal syncs: a device report (three statements)
    // costs microseconds instead of three fsyncs, and readers never block the writer.
    sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
}

void CppSQLite3DB::SetBusyTimeout(int ms)
{
    std::lock_guard guard(m_lock);
    m_busyTimeoutMs = ms;
}

void CppSQLite3DB::Close()
{
    std::lock_guard guard(m_lock);
    if (!m_db)
        return;
    for (const auto& [sql, stmt] : m_cached)
        sqlite3_finalize(stmt);
    m_cached.clear();
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK)
        Raise(rc);
    m_db = nullptr;
}

sqlite3_stmt* CppSQLite3DB::Cached(const char16_t* sql)
{
    std::lock_guard guard(m_lock);
    if (!m_db)
        return nullptr;
    for (const auto& [text, stmt] : m_cached)
        if (text == sql)
            return stmt;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare16_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK ||
        !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    m_cached.emplace_back(sql, stmt);
    return stmt;
}

void CppSQLite3DB::CheckOpen() const
{
    if (!m_db)
        throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError,
                                  QStringLiteral("Database not open"));
}

sqlite3_stmt* CppSQLite3DB::Compile(const QString& sql, const QVariantList& values)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare16(m_db, sql.utf16(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Raise(rc);
    }
    if (!stmt) // white space or a comment only: nothing to run
        throw CppSQLite3Exception(SQLITE_MISUSE, QStringLiteral("empty statement"));
    const int bound = BindValues(stmt, values);
    if (bound != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Raise(bound);
    }
    return stmt;
}

int CppSQLite3DB::Execute(const QString& sql)
{
    return Execute(sql, QVariantList());
}

CppSQLite3Query CppSQLite3DB::Query(const QString& sql)
{
    return Query(sql, QVariantList());
}

int CppSQLite3DB::Execute(const QString& sql, const QVariantList& values)
{
    std::lock_guard guard(m_lock);
    CheckOpen();
    for (int attempt = 0;; ++attempt) {
        sqlite3_stmt* stmt = Compile(sql, values);
        const int step = sqlite3_step(stmt);
        if (step == SQLITE_ERROR) {
            sqlite3_finalize(stmt); // makes the precise error text available
            Raise(SQLITE_ERROR);
        }
        const int fin = sqlite3_finalize(stmt);
        if (fin == SQLITE_SCHEMA && attempt < kSchemaRetries)
            continue;
        if (step == SQLITE_DONE || step == SQLITE_ROW)
            return 0;
        Raise(fin != SQLITE_OK ? fin : step);
    }
}

CppSQLite3Query CppSQLite3DB::Query(const QString& sql, const QVariantList& values)
{
    std::lock_guard guard(m_lock);
    CheckOpen();
    for (int attempt = 0;; ++attempt) {
        sqlite3_stmt* stmt = Compile(sql, values);
        const int step = sqlite3_step(stmt);
        if (step == SQLITE_DONE || step == SQLITE_ROW)
            return CppSQLite3Query(m_db, stmt, step == SQLITE_DONE);
        const int fin = sqlite3_finalize(stmt);
        if (fin == SQLITE_SCHEMA && attempt < kSchemaRetries)
            continue;
        Raise(fin != SQLITE_OK ? fin : step);
    }
}
