/*
 * Turns history lines into text. A line's before and after rows are JSON arrays of field values,
 * paired by position with the field names of the line's kind. They are shown as an addition, a
 * removal or the fields that differ. The file also converts between the stored UTC moments and the
 * local or typed times that the window and the command line use.
 */
#include "usecase/HistoryText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

namespace {

QJsonArray Values(const QString& json)
{
    // Text that is not a JSON array yields an empty array, so every later lookup by index finds
    // nothing rather than failing.
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

// Field names by position for a line's kind. Person and group lines use the lists here; every
// other kind takes CHistoryLog::FieldsOf.
const QStringList& Names(const CHistoryLog::Line& line)
{
    // The people's lines: their fields as usecase/People.cpp records them.
    static const QStringList person = {"ID", "Name", "Codes", "Until", "Note"};
    static const QStringList group = {"ID",      "Name",    "Days",   "TimeStart",
                                      "TimeEnd", "Devices", "Members"};
    if (line.kind == u"person")
        return person;
    if (line.kind == u"group")
        return group;
    return CHistoryLog::FieldsOf(line.kind);
}

QString Shown(const QJsonValue& v)
{
    // Numbers keep up to 15 significant digits, so an ID such as 1234567 prints as 1234567 and not
    // in exponent form.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("-");
    return v.toString();
}

QString AllFields(const CHistoryLog::Line& line, const QJsonArray& values)
{
    QStringList parts;
    const QStringList& names = Names(line);
    for (int i = 1; i < names.size() && i < values.size(); ++i) // the row ID says nothing
        parts << names[i] + QLatin1Char('=') + Shown(values[i]);
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString CHistoryText::Change(const CHistoryLog::Line& line)
{
    const QJsonArray before = Values(line.before);
    const QJsonArray after = Values(line.after);
    // An empty before marks an addition and an empty after a removal. Both are tested on the raw
    // text, not on the parsed arrays.
    if (line.before.isEmpty())
        return QCoreApplication::translate("CHistoryText", "added ") + AllFields(line, after);
    if (line.after.isEmpty())
        return QCoreApplication::translate("CHistoryText", "removed ") + AllFields(line, before);
    QStringList parts;
    const QStringList& names = Names(line);
    // Here index 0, the row ID, is compared too. A position missing on one side reads as undefined
    // and shows as "-", so a field only the after row has reads "Note: - -> x".
    for (int i = 0; i < names.size(); ++i) {
        const QString was = Shown(before.at(i));
        const QString is = Shown(after.at(i));
        if (was != is)
            parts << QStringLiteral("%1: %2 -> %3").arg(names[i], was, is);
    }
    return parts.join(QStringLiteral("; "));
}

QJsonValue CHistoryText::Fields(const CHistoryLog::Line& line, const QString& json)
{
    // An empty row text, as on the missing side of an addition or removal, becomes JSON null
    // rather than an empty object.
    if (json.isEmpty())
        return QJsonValue::Null;
    const QJsonArray values = Values(json);
    QJsonObject fields;
    const QStringList& names = Names(line);
    for (int i = 0; i < names.size() && i < values.size(); ++i)
        fields.insert(names[i], values[i]);
    return fields;
}

QString CHistoryText::LocalTime(const QString& utc)
{
    const QDateTime t = QDateTime::fromString(utc, Qt::ISODateWithMs);
    // Text that does not parse as an ISO moment is returned unchanged.
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : utc;
}

QString CHistoryText::UtcBound(const QString& text, bool endOfDay)
{
    const QString t = text.trimmed();
    // A day alone; Qt's ISO date reading would also take the date of a
    // moment and drop its time.
    const QDate day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    QDateTime at;
    if (day.isValid()) {
        // A bare day covers itself to the millisecond, from 00:00:00.000 to 23:59:59.999 UTC, so
        // an end bound still includes entries from the day's last second.
        at = endOfDay ? QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC)
                      : QDateTime(day, QTime(0, 0), Qt::UTC);
    } else {
        QString iso = t;
        // A space between date and time is accepted as well as the ISO "T".
        iso.replace(QLatin1Char(' '), QLatin1Char('T'));
        at = QDateTime::fromString(iso, Qt::ISODateWithMs);
        // A moment without a zone of its own is taken as UTC, as stored.
        if (at.isValid() && at.timeZone() == QTimeZone::systemTimeZone())
            at = QDateTime(at.date(), at.time(), QTimeZone::utc());
    }
    if (!at.isValid())
        return QString();
    // Every bound comes out in UTC in one ISO form with milliseconds.
    return at.toUTC().toString(Qt::ISODateWithMs);
}
