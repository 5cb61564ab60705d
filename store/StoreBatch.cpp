#include "store/StoreBatch.h"

#include "store/BoundStatement.h"
#include "store/CppSQLite3DB.h"

#include <sqlite3.h>

namespace {

const char16_t kBegin[] = u"begin immediate";
const char16_t kCommit[] = u"commit";
const char16_t kRollback[] = u"rollback";

// Compiled once per connection: a device report's group is often a single
// report, so compiling these would cost as much as the report's own statements.
bool Run(const char16_t* sql)
{
    sqlite3_stmt* stmt = CppSQLite3DB::GetInstance().Cached(sql);
    return stmt && RunToEnd(stmt);
}

} // namespace

CStoreBatch::CStoreBatch()
{
    CppSQLite3DB::GetInstance().Lock().lock();
    // The write lock is taken now, waiting out another process's writer. A plain
    // begin would take it at the group's first write after its first read, and
    // when another process wrote in between, every write of the group would fail
    // at once while the commit still succeeded.
    m_open = Run(kBegin);
}

CStoreBatch::~CStoreBatch()
{
    if (m_open)
        Run(kRollback);
    CppSQLite3DB::GetInstance().Lock().unlock();
}

bool CStoreBatch::Commit()
{
    if (!m_open)
        return true;
    m_open = false;
    if (Run(kCommit))
        return true;
    Run(kRollback);
    return false;
}
