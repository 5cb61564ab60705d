#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>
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

// Binds `values` to ?1, ?2, ... in order: a text as text (empty as empty), a
// whole number as an integer, an invalid QVariant as null; anything else as
// its text. SQLITE_OK, or SQLite's code when a value did not fit.
inline int BindValues(sqlite3_stmt* stmt, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        default: {
            // SQLITE_TRANSIENT: the text is copied, as the QString may go first.
            const QString text = v.toString();
            const void* chars = text.isEmpty() ? static_cast<const void*>(u"") : text.utf16();
            rc = sqlite3_bind_text16(stmt, i + 1, chars, int(text.size() * sizeof(char16_t)),
                                     SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}
