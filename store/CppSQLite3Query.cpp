/*
 * Holds a statement that CppSQLite3DB::Query has already stepped once, and finalizes it on
 * destruction when it owns it. AtEnd tells whether a current row exists, MoveNext steps to the
 * next one, and the field readers read the current row. Moves hand the statement over and leave
 * the source empty. Two CopyFitting helpers copy a text into a field only when it fits.
 */
#include "store/CppSQLite3Query.h"

#include "store/CppSQLite3Exception.h"
#include "store/DecimalText.h"

#include <cwchar>
#include <sqlite3.h>
#include <utility>

// atEnd is true when the first step found no row; the column count is kept for CheckColumn.
CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool atEnd)
    : m_db(db), m_stmt(stmt), m_atEnd(atEnd), m_columns(stmt ? sqlite3_column_count(stmt) : 0)
{
}

// The source loses its statement, so its destructor finalizes nothing and its later calls raise.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& o) noexcept
    : m_db(o.m_db), m_stmt(std::exchange(o.m_stmt, nullptr)), m_atEnd(o.m_atEnd),
      m_columns(o.m_columns), m_ownsStatement(o.m_ownsStatement)
{
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& o) noexcept
{
    if (this != &o) {
        // Releases this object's own statement before taking the other's.
        Finalize();
        m_db = o.m_db;
        m_stmt = std::exchange(o.m_stmt, nullptr);
        m_atEnd = o.m_atEnd;
        m_columns = o.m_columns;
        m_ownsStatement = o.m_ownsStatement;
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    Finalize();
}

void CppSQLite3Query::Finalize()
{
    if (m_stmt && m_ownsStatement)
        sqlite3_finalize(m_stmt); // an error here has nowhere to go
    m_stmt = nullptr;
}

void CppSQLite3Query::CheckStatement() const
{
    if (!m_stmt)
        throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError,
                                  QStringLiteral("Null Virtual Machine pointer"));
}

void CppSQLite3Query::CheckColumn(int column) const
{
    CheckStatement();
    if (column < 0 || column >= m_columns)
        throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError,
                                  QStringLiteral("Invalid field index requested"));
}

bool CppSQLite3Query::AtEnd() const
{
    CheckStatement();
    return m_atEnd;
}

void CppSQLite3Query::MoveNext()
{
    CheckStatement();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        m_atEnd = true;
    } else if (rc != SQLITE_ROW) {
        // On a failed step the statement is finalized first, so the finalize code and the
        // connection's error text describe the failure. The query is then at end with no
        // statement, and any further call raises.
        const int fin = sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_atEnd = true;
        throw CppSQLite3Exception(fin != SQLITE_OK ? fin : rc,
                                  static_cast<const char16_t*>(sqlite3_errmsg16(m_db)));
    }
}

int CppSQLite3Query::IntField(int column) const
{
    return ReadDecimal(TextField(column));
}

const char16_t* CppSQLite3Query::TextField(int column) const
{
    CheckColumn(column);
    // Past the last row there is no current row, so null is returned instead of a column read.
    if (m_atEnd)
        return nullptr;
    return static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, column));
}

QByteArrayView CppSQLite3Query::Utf8Field(int column) const
{
    CheckColumn(column);
    if (m_atEnd)
        return {};
    // The view points into SQLite's buffer and is valid only until the statement steps again or is
    // finalized.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, column));
}

// Copies only a non-null text shorter than capacity. With capacity 8, 7 characters are copied,
// while 8 leave the field unchanged.
void CopyFitting(QString& field, int capacity, const char16_t* text)
{
    if (!text)
        return;
    const size_t length = std::char_traits<char16_t>::length(text);
    if (length < size_t(capacity))
        field = QString::fromUtf16(text, qsizetype(length));
}

// A null QString or one of capacity characters or more leaves the field as it was.
void CopyFitting(QString& field, int capacity, const QString& text)
{
    if (!text.isNull() && text.size() < capacity)
        field = text;
}
