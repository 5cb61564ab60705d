#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>

// Appends UTF-8 text with the separators of a tab-separated line escaped as
// PostgreSQL's COPY text format writes them (\\ \t \n \r); the history's
// canonical text uses the same form. The separators are ASCII, so escaping
// the UTF-8 bytes is exact; most texts hold none and go in whole.
inline void AppendEscaped(QByteArray& out, QByteArrayView utf8)
{
    const auto separator = [](char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; };
    if (std::none_of(utf8.begin(), utf8.end(), separator)) {
        out += utf8;
        return;
    }
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}
