/*
 * Renders a card record as a JSON object, or as a table row under CardHeader's columns. JSON keeps
 * raw numbers for days and tags, while the row turns the days into a compact list and the tags
 * into words.
 */
#include "cli/CardJson.h"

namespace {

const char* const kDayNames[7] = {"Mon", "Tue", "Wed", "Thur", "Fri", "Sat", "Sun"};

QString Days(const CardRecord& c)
{
    const int days[7] = {c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun};
    QStringList on;
    for (int i = 0; i < 7; ++i)
        if (days[i] == 1)
            on << QLatin1String(kDayNames[i]);
    // Example: Mon to Fri set gives "Mon,Tue,Wed,Thur,Fri"; all seven give "all" and none gives
    // "none". Only a value of exactly 1 counts as set.
    return on.size() == 7 ? QStringLiteral("all")
           : on.isEmpty() ? QStringLiteral("none")
                          : on.join(QLatin1Char(','));
}

QString Tags(int tags)
{
    static const char* const kTags[3] = {"allowed", "frequency", "forbidden"};
    // Tags outside 0 to 2 print as their number, so an unexpected stored value stays visible.
    return tags >= 0 && tags <= 2 ? QLatin1String(kTags[tags]) : QString::number(tags);
}

} // namespace

QJsonObject CardJson(const CardRecord& c)
{
    const int days[7] = {c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun};
    QJsonObject o{{"ID", c.ID},
                  {"Name", c.Name},
                  {"Code", c.Code},
                  {"DoorNum", c.DoorNumber},
                  {"TimeStart", c.TimeStart},
                  {"TimeEnd", c.TimeEnd},
                  {"DoorWebRelay", c.WebRelay},
                  {"Tags", c.Tags},
                  {"Frequency", c.Frequency}};
    // QJsonObject keeps its keys sorted by name, so the day keys are not grouped after the fixed
    // keys in the output.
    for (int i = 0; i < 7; ++i)
        o.insert(QLatin1String(kDayNames[i]), days[i]);
    return o;
}

QStringList CardHeader()
{
    return {"ID", "Name", "Code", "Doors", "Days", "Start", "End", "Relay", "Tags", "Frequency"};
}

QStringList CardRow(const CardRecord& c)
{
    // The ten values follow the order of CardHeader's columns.
    return {QString::number(c.ID),
            c.Name,
            c.Code,
            c.DoorNumber,
            Days(c),
            c.TimeStart,
            c.TimeEnd,
            QString::number(c.WebRelay),
            Tags(c.Tags),
            QString::number(c.Frequency)};
}
