#pragma once
#include <QString>
#include <sqlite3.h>

// Helpers for statements compiled once and run with bound values.

// Empty text is bound as empty text, never as null, as the quoted literals of
// the statements built as text compare and store it.
inline void BindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const void* chars = text.isEmpty() ? static_cast<const void*>(u"") : text.utf16();
    sqlite3_bind_text16(stmt, index, chars, int(text.size() * sizeof(char16_t)), SQLITE_STATIC);
}

// Runs a statement without rows to its end and makes it ready for its next
// values: true when it completed.
inline bool RunToEnd(sqlite3_stmt* stmt)
{
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}
