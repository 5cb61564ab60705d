#pragma once
#include "store/HistoryLog.h"

#include <QJsonValue>
#include <QString>

// How a line of the history reads, the same in the window and on the command
// line.
class CHistoryText {
public:
    // What changed: "added Name=Ann, Code=00A1, ...", "removed ...", or the
    // fields that differ, "Name: Ann -> Anne; Tags: 0 -> 2".
    static QString Change(const CHistoryLog::Line& line);
    // The fields of `json` (a line's before or after) as an object named by
    // field; null for none.
    static QJsonValue Fields(const CHistoryLog::Line& line, const QString& json);
    // The moment in local time as the window shows times, "2024-05-01 14:03:07".
    static QString LocalTime(const QString& utc);
    // A user's time ("2024-05-01", "2024-05-01 14:03", "2024-05-01T14:03:07Z";
    // UTC unless it says otherwise) as the history's UTC text; the start of
    // the day or, with `endOfDay`, its end when no time is given. Empty when
    // it cannot be read.
    static QString UtcBound(const QString& text, bool endOfDay);
};
