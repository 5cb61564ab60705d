/*
 * Declares the card options shared by add, modify and grant, and turns the given ones into changes
 * to RfcardFields. AddTo registers the options on a command and keeps each CLI::Option pointer.
 * After parsing, Apply tests each pointer's count, so only options actually given overwrite the
 * fields. It then validates the result with CheckRfcardFields, CheckRfcardCapacities and a
 * time-length check. AddTo must run before Apply, because Apply dereferences the door, day, time,
 * relay, tags and frequency option pointers without a null check.
 */
#pragma once
#include "cli/CliContext.h"
#include "records/CardRecord.h"
#include "usecase/CardService.h"

#include <CLI/CLI.hpp>
#include <QString>
#include <algorithm>
#include <iterator>
#include <string>

// The card options of add, modify and grant; each applies only when given.
struct CardOptions {
    // Raw option texts as CLI11 stores them; each is converted with FromArg only when its option
    // was given.
    std::string device, code, name, newCode, doors, days, start, end, tags;
    // These defaults only seed the variables. Fields change only when the option is given, so a
    // modified card keeps its own values.
    int webRelay = 1;
    int frequency = 1;
    // Stays null when AddTo does not register it: name and new code exist only with modify, and
    // until only without it.
    CLI::Option* nameOption = nullptr;
    CLI::Option* newCodeOption = nullptr;
    CLI::Option* doorsOption = nullptr;
    CLI::Option* daysOption = nullptr;
    CLI::Option* startOption = nullptr;
    CLI::Option* endOption = nullptr;
    CLI::Option* webRelayOption = nullptr;
    CLI::Option* tagsOption = nullptr;
    CLI::Option* frequencyOption = nullptr;
    std::string until;
    CLI::Option* untilOption = nullptr;

    void AddTo(CLI::App* command, bool modify)
    {
        if (modify) {
            nameOption = command->add_option("--name", name, "The card holder's name");
            newCodeOption = command->add_option("--code", newCode, "A new card code");
        }
        doorsOption = command->add_option("--doors", doors,
                                          "The doors it opens, digits of 1 to 3, e.g. 13 "
                                          "(default 1); \"\" for none");
        daysOption = command->add_option("--days", days,
                                         "Weekdays it opens on: all, none or a list such as "
                                         "Mon,Tue,Fri (default all)");
        startOption = command->add_option("--start", start, "Start time HH:MM (default 00:00)");
        endOption = command->add_option("--end", end, "End time HH:MM (default 23:59)");
        webRelayOption = command->add_option("--web-relay", webRelay, "Web relay (default 1)");
        tagsOption = command->add_option("--tags", tags,
                                         "allowed, frequency or forbidden (default allowed)");
        frequencyOption = command->add_option("--frequency", frequency, "Frequency (default 1)");
        if (!modify)
            untilOption = command->add_option("--until", until,
                                              "A visitor card's last day, YYYY-MM-DD[THH:MM] in "
                                              "this PC's time; cards expire removes it after");
    }

    // The --until text, empty when not given.
    QString Until() const { return untilOption && *untilOption ? FromArg(until) : QString(); }

    // Applies the given options to the fields; the reason when one is wrong.
    QString Apply(RfcardFields& fields) const
    {
        // An option converts to true only when it appeared on the command line; the null check
        // covers commands that lack the option.
        if (nameOption && *nameOption)
            fields.name = FromArg(name);
        if (newCodeOption && *newCodeOption)
            fields.code = FromArg(newCode);
        if (*doorsOption) {
            // All doors start false, so the given digits replace the previous set and --doors ""
            // clears every door. A repeated digit such as "11" just sets door 1 again.
            bool door[3] = {false, false, false};
            for (QChar c : FromArg(doors).trimmed()) {
                if (c < u'1' || c > u'3')
                    return QStringLiteral("--doors takes digits of the doors 1, 2 and 3");
                // c.unicode() - u'1' maps '1' to '3' to the indexes 0 to 2, which the check above
                // keeps in range.
                door[c.unicode() - u'1'] = true;
            }
            std::copy(std::begin(door), std::end(door), fields.door);
        }
        if (*daysOption) {
            static const char* const kDays[7] = {"Mon", "Tue", "Wed", "Thur", "Fri", "Sat", "Sun"};
            const QString text = FromArg(days).trimmed();
            const bool all = text.compare(u"all", Qt::CaseInsensitive) == 0;
            const bool none = text.compare(u"none", Qt::CaseInsensitive) == 0;
            // "all" seeds every day true and "none" every day false. For a list, every day starts
            // false and only the listed days are set.
            bool day[7] = {all, all, all, all, all, all, all};
            if (!all && !none) {
                // A trailing comma yields an empty part, which matches no day and is rejected.
                for (const QString& part : text.split(QLatin1Char(','))) {
                    const QString d = part.trimmed();
                    int i = 0;
                    // "Thu" is taken for "Thur" too.
                    while (i < 7 && d.compare(QLatin1String(kDays[i]), Qt::CaseInsensitive) != 0 &&
                           !(i == 3 && d.compare(u"Thu", Qt::CaseInsensitive) == 0))
                        ++i;
                    if (i == 7)
                        return QStringLiteral("--days: \"%1\" is no weekday (Mon Tue Wed Thur Fri "
                                              "Sat Sun)")
                            .arg(d);
                    day[i] = true;
                }
            }
            std::copy(std::begin(day), std::end(day), fields.day);
        }
        if (*startOption)
            fields.timeStart = FromArg(start);
        if (*endOption)
            fields.timeEnd = FromArg(end);
        if (*webRelayOption)
            fields.webRelay = QString::number(webRelay);
        if (*frequencyOption)
            fields.frequency = QString::number(frequency);
        if (*tagsOption) {
            static const char* const kTags[3] = {"allowed", "frequency", "forbidden"};
            const QString t = FromArg(tags).trimmed();
            int i = 0;
            // The index digits also count: "0", "1" and "2" stand for allowed, frequency and
            // forbidden.
            while (i < 3 && t.compare(QLatin1String(kTags[i]), Qt::CaseInsensitive) != 0 &&
                   t != QString::number(i))
                ++i;
            if (i == 3)
                return QStringLiteral("--tags takes allowed, frequency or forbidden");
            fields.tags = i;
        }
        // The name message of CheckRfcardFields ends in a space, which trimmed() removes.
        // Capacities are checked only when the field checks pass, and the time lengths only after
        // both.
        QString problem = CheckRfcardFields(fields).trimmed();
        if (problem.isEmpty())
            problem = CheckRfcardCapacities(fields);
        if (!problem.isEmpty())
            return problem;
        const struct {
            const QString& text;
            const char* what;
        } times[] = {{fields.timeStart, "Start time"}, {fields.timeEnd, "End time"}};
        // CheckRfcardCapacities covers only the name and code, so the two times are measured
        // against kTimeCap here.
        for (const auto& t : times)
            if (t.text.size() >= CardRecord::kTimeCap)
                return QStringLiteral("%1 is longer than %2 characters")
                    .arg(QLatin1String(t.what))
                    .arg(CardRecord::kTimeCap - 1);
        return QString();
    }
};
