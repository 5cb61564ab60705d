#pragma once
#include "records/CardRecord.h"

#include <QByteArray>
#include <QString>
#include <cstddef>

// Card lists as CSV (RFC 4180, UTF-8): a header row naming the columns in any
// order, one card per row after it. Columns are named as the attributes of the
// XML card list; DoorNumber and WebRelay are taken for DoorNum and DoorWebRelay.
// Name and Code are required; a missing optional column takes the card
// dialog's default. A file is taken whole or not at all.
class CCsvCardList {
public:
    // Larger files are refused before parsing.
    static constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

    // Parses the bytes of a file. Empty text with `*list` set to the cards in
    // file order (null for a file without cards); otherwise the reason, as
    // "line N: why", and `*list` null. The caller releases the chain.
    static QString Parse(const char* data, size_t size, CardRecord** list);
    // As Parse, for the file at `path`.
    static QString Read(const QString& path, CardRecord** list);

    // The file's bytes for the chain: the header, then one row per card, CRLF
    // line ends, a field quoted only when it holds a comma, a quote, CR or LF.
    static QByteArray Format(const CardRecord* list);
    // Writes Format's bytes to `path`. Empty text, or what failed.
    static QString Write(const CardRecord* list, const QString& path);
};
