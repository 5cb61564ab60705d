/*
 * Wires the history command and its verify and head subcommands into the command line, each parse
 * callback storing a deferred action in the shared context instead of running it. Listing turns
 * the options into a HistoryFilter, reads matching lines from the store page by page, and prints
 * them as a table, CSV or JSON. Verifying hands an optional N:HASH head to CHistory::Verify and
 * maps the result to exit status 1 or 0. The head subcommand prints the newest entry in that same
 * N:HASH form, so its output can be given back to verify later. The option structs live in shared
 * pointers held by the callbacks, because CLI11 writes into them after registration returns.
 */
#include "cli/HistoryCommands.h"

#include "cli/CliContext.h"
#include "usecase/DeviceSelector.h"
#include "usecase/History.h"
#include "usecase/HistoryText.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <map>
#include <memory>
#include <optional>

namespace {

// Raw option texts as CLI11 stores them; an empty string means the option was not given. A limit
// of 0 means no limit, and the NonNegativeNumber check keeps it from going below 0.
struct HistoryOptions {
    std::string device, code, user, since, until, format;
    int limit = 0;
};

// Lines read from the store at a time.
constexpr int kPage = 5000;

// "ID 3 Door 1" while the device is stored, else "ID 3".
QString DeviceName(const std::map<int, QString>& names, int id)
{
    // Lines tied to no device carry a negative ID and get an empty cell.
    if (id < 0)
        return QString();
    const auto it = names.find(id);
    return it == names.end() ? QStringLiteral("ID %1").arg(id)
                             : QStringLiteral("ID %1 %2").arg(id).arg(it->second);
}

// Every filter option is checked before anything is read from the store. A bad device or time
// fails with kExitUsage and a failed read with kExitFailed, so no partial output is printed.
int ShowHistory(const CCliContext& context, const HistoryOptions& o)
{
    HistoryFilter filter;
    const CDeviceSelector selector;
    const std::map<int, QString> names = CHistory::DeviceNames();
    // The selector only knows stored devices. A device removed since then can still be named by
    // its plain number, so the filter can reach its old entries.
    if (!o.device.empty()) {
        DeviceRecord device;
        QString error;
        bool number = false;
        // The number is parsed before Find so that the fallback can use it when Find fails. A
        // negative or non-numeric text that Find rejects ends with the selector's error.
        const int id = FromArg(o.device).toInt(&number);
        if (selector.Find(FromArg(o.device), device, error))
            filter.device = device.ID;
        else if (number && id >= 0) // a device removed since is named by its ID
            filter.device = id;
        else
            return CCliContext::Fail(kExitUsage, error);
    }
    filter.code = FromArg(o.code).trimmed();
    filter.user = FromArg(o.user);
    // Each pair links an option's text to the filter bound it fills. Only --until asks UtcBound
    // for the end of the day, so a bare date such as 2024-05-01 as --until also covers lines later
    // that day.
    for (auto [text, bound, endOfDay] :
         {std::tuple{&o.since, &filter.since, false}, std::tuple{&o.until, &filter.until, true}}) {
        if (text->empty())
            continue;
        *bound = CHistoryText::UtcBound(FromArg(*text), endOfDay);
        // UtcBound answers with an empty string for text it cannot read as a time.
        if (bound->isEmpty())
            return CCliContext::Fail(
                kExitUsage, QStringLiteral("\"%1\" is no time (2024-05-01 or 2024-05-01T14:03)")
                                .arg(FromArg(*text)));
    }
    std::vector<HistoryLine> lines;
    HistoryCursor from;
    // Each page asks for at most kPage lines, and never for more than the limit still leaves room
    // for. With --limit 12000 the requests are 5000, 5000 and 2000, and then want drops to 0.
    // Without a limit only a short page ends the loop.
    for (;;) {
        const int want = o.limit > 0 ? qMin(kPage, o.limit - int(lines.size())) : kPage;
        if (want <= 0)
            break;
        Result<std::vector<HistoryLine>> page = CHistory::Read(filter, from, want);
        if (!page.Ok())
            return CCliContext::Fail(kExitFailed, page.message);
        // A page shorter than requested means the store has no more matching lines. When the last
        // page is exactly full, one more read comes back empty, which is short, and ends the loop.
        const bool last = int(page.value.size()) < want;
        std::move(page.value.begin(), page.value.end(), std::back_inserter(lines));
        if (last)
            break;
    }
    // An explicit --format wins. Otherwise the global --json switch chooses between json and
    // table.
    QString format = FromArg(o.format);
    if (format.isEmpty())
        format = context.json ? QStringLiteral("json") : QStringLiteral("table");
    // Device is JSON null, not -1, for lines without a device. Before and after are expanded by
    // CHistoryText::Fields instead of being kept as raw text.
    if (format == u"json") {
        QJsonArray array;
        for (const HistoryLine& l : lines)
            array.append(QJsonObject{
                {"entry", double(l.entry)},
                {"time", l.at},
                {"user", l.user},
                {"host", l.host},
                {"program", l.program},
                {"version", l.version},
                {"operation", l.operation},
                {"kind", l.kind},
                {"device", l.deviceId < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(l.deviceId)},
                {"code", l.code},
                {"before", CHistoryText::Fields(l, l.before)},
                {"after", CHistoryText::Fields(l, l.after)}});
        context.PrintJson(array);
    } else if (format == u"csv") {
        // Every field, including the fixed ones, goes through CsvField, so commas or quotes in
        // users, hosts or change texts cannot shift columns.
        QString out = QStringLiteral("Entry,Time,User,Host,Program,Version,Operation,Kind,Device "
                                     "ID,Code,Before,After\n");
        for (const HistoryLine& l : lines) {
            QStringList fields{QString::number(l.entry),
                               l.at,
                               l.user,
                               l.host,
                               l.program,
                               l.version,
                               l.operation,
                               l.kind,
                               l.deviceId < 0 ? QString() : QString::number(l.deviceId),
                               l.code,
                               l.before,
                               l.after};
            for (QString& f : fields)
                f = CCliContext::CsvField(f);
            out += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
        }
        CCliContext::Print(out);
    } else {
        // The table shows local time, joins program and version into one column, names the device
        // through DeviceName and sums up the change in one column, where JSON and CSV keep
        // everything apart.
        std::vector<QStringList> rows;
        for (const HistoryLine& l : lines)
            rows.push_back({QString::number(l.entry), CHistoryText::LocalTime(l.at), l.user, l.host,
                            l.program + QLatin1Char(' ') + l.version, l.operation,
                            DeviceName(names, l.deviceId), l.code, CHistoryText::Change(l)});
        CCliContext::PrintTable(
            {"Entry", "Time", "User", "Host", "Program", "Operation", "Device", "Code", "Change"},
            rows);
    }
    return kExitOk;
}

// "device 3 card 9999EEEE", "device 3 HTTPS mark", "card 77AA01 visitor end".
QString RowName(const HistoryDifference& d)
{
    // The parts are added in a fixed order: device, card code, then a label for the kind. A card
    // row with a code is already named by its code, so only a code-less card row gets the bare
    // word "card".
    QStringList parts;
    if (d.deviceId >= 0)
        parts << QCoreApplication::translate("kestrovane-cli", "device %1").arg(d.deviceId);
    if (!d.code.isEmpty())
        parts << QCoreApplication::translate("kestrovane-cli", "card %1").arg(d.code);
    if (d.kind == u"end")
        parts << QCoreApplication::translate("kestrovane-cli", "visitor end");
    else if (d.kind == u"https")
        parts << QCoreApplication::translate("kestrovane-cli", "HTTPS mark");
    else if (d.kind == u"card" && d.code.isEmpty())
        parts << QCoreApplication::translate("kestrovane-cli", "card");
    return parts.join(QLatin1Char(' '));
}

// Exit status 1 covers three separate findings: a head that does not fit, a broken chain, and
// stored rows that differ from the history. The JSON object, when asked for, is printed first, and
// the messages and status follow as in text mode.
int VerifyHistory(const CCliContext& context, const std::string& head)
{
    std::optional<HistoryHead> given;
    if (!head.empty()) {
        given = CHistory::ParseHead(FromArg(head));
        if (!given)
            return CCliContext::Fail(
                kExitUsage,
                QCoreApplication::translate(
                    "kestrovane-cli", "\"%1\" is no head (an entry's number and its hash: N:HASH)")
                    .arg(FromArg(head)));
    }
    // Given stays empty when no --head was passed, and Verify then checks only against the heads
    // it keeps itself.
    const HistoryCheck check = CHistory::Verify(given);
    // An empty reason means the chain checked whole, and the JSON then gives failedEntry as null.
    const bool chainWhole = check.why.isEmpty();
    if (context.json) {
        QJsonArray differences;
        for (const HistoryDifference& d : check.differences)
            differences.append(QJsonObject{
                {"kind", d.kind},
                {"device", d.deviceId < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(d.deviceId)},
                {"code", d.code},
                {"what", d.what}});
        context.PrintJson(
            QJsonObject{{"whole", check.whole},
                        {"entries", double(check.entries)},
                        {"failedEntry", chainWhole ? QJsonValue(QJsonValue::Null)
                                                   : QJsonValue(double(check.failedEntry))},
                        {"why", check.why},
                        {"head", check.head},
                        {"differing", double(check.differing)},
                        {"differences", differences},
                        {"heads", QJsonArray::fromStringList(check.heads)}});
    }
    // Each head problem is reported but does not return here, so a broken chain and differing rows
    // are still reported in the same run.
    for (const QString& problem : check.heads)
        CCliContext::Fail(kExitDiffers, problem);
    if (!chainWhole)
        return CCliContext::Fail(
            kExitDiffers,
            QCoreApplication::translate("kestrovane-cli", "history entry %1 does not match: %2")
                .arg(check.failedEntry)
                .arg(check.why));
    // Only the differences Verify listed get a line, and the rest are counted. With 25 differing
    // rows and 20 listed, 20 lines are followed by "... and 5 more".
    if (check.differing > 0) {
        QStringList lines;
        for (const HistoryDifference& d : check.differences)
            lines << QStringLiteral("%1: %2").arg(RowName(d), d.what);
        if (check.differing > qsizetype(check.differences.size()))
            lines << QCoreApplication::translate("kestrovane-cli", "... and %1 more")
                         .arg(check.differing - qsizetype(check.differences.size()));
        lines << QCoreApplication::translate(
                     "kestrovane-cli", "%1 stored rows are not as the history's %2 entries say.")
                     .arg(check.differing)
                     .arg(check.entries);
        for (const QString& line : lines)
            CCliContext::Fail(kExitDiffers, line);
        return kExitDiffers;
    }
    // A head problem alone, with the chain and the rows in order, still exits with status 1.
    if (!check.heads.isEmpty())
        return kExitDiffers;
    // In JSON mode the object printed above already carries the result.
    if (!context.json)
        context.Report(
            QCoreApplication::translate("kestrovane-cli", "The history is whole: %1 entries.")
                .arg(check.entries));
    return kExitOk;
}

// The N:HASH line matches the head text that verify --head reads back through ParseHead.
int ShowHead(const CCliContext& context)
{
    const QJsonObject head = CHistory::HeadJson();
    if (context.json)
        context.PrintJson(head);
    else
        CCliContext::Print(QStringLiteral("%1:%2\n")
                               .arg(head.value("entry").toInteger())
                               .arg(head.value("hash").toString()));
    return kExitOk;
}

} // namespace

// Context is captured by reference in every callback and action, so it must outlive both parsing
// and the run of the action it receives.
void RegisterHistoryCommands(CLI::App& app, CCliContext& context)
{
    // The shared pointer keeps the bound option storage alive inside the callbacks after this
    // function returns.
    auto o = std::make_shared<HistoryOptions>();
    CLI::App* history = app.add_subcommand(
        "history", "Every recorded change of the stored devices and cards, newest first");
    history
        ->add_option("--device", o->device,
                     "Only this device's changes (ID, name, MAC or IP; "
                     "a removed device by its ID)")
        ->option_text("D");
    history
        ->add_option("--code", o->code,
                     "Only the changes of cards with this code (any "
                     "letter case), on every device")
        ->option_text("C");
    history->add_option("--user", o->user, "Only changes made by this operating-system user")
        ->option_text("U");
    history->add_option("--since", o->since, "Only changes at or after this time (UTC)")
        ->option_text("T");
    history->add_option("--until", o->until, "Only changes at or before this time (UTC)")
        ->option_text("T");
    history->add_option("--limit", o->limit, "At most this many changes (default: all)")
        ->check(CLI::NonNegativeNumber)
        ->option_text("N");
    history
        ->add_option("--format", o->format,
                     "table, csv or json (default table; json with "
                     "--json)")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    // History takes at most one subcommand. With none, it lists lines.
    history->require_subcommand(0, 1);
    CLI::App* verify = history->add_subcommand(
        "verify", "Check the chain of the history's entries, against every head kept of it, and "
                  "the stored rows against the chain: exit status 1 naming the first entry that "
                  "does not match, a history cut short or rewritten, and every row stored "
                  "otherwise than the history says");
    auto head = std::make_shared<std::string>();
    verify
        ->add_option("--head", *head,
                     "Also hold the history to this head, as `history head` printed it")
        ->option_text("N:HASH");
    // The head text is read only when the action runs, once parsing has filled it.
    verify->callback([&context, head] {
        context.SetAction([&context, head] { return VerifyHistory(context, *head); });
    });
    CLI::App* headCommand = history->add_subcommand(
        "head", "Print the newest entry's number and hash (N:HASH), to keep apart from the store "
                "and give to `history verify --head` later");
    headCommand->callback(
        [&context] { context.SetAction([&context] { return ShowHead(context); }); });
    // The check keeps the list action from replacing the action already set by verify or head.
    history->callback([&context, o, history] {
        if (history->get_subcommands().empty())
            context.SetAction([&context, o] { return ShowHistory(context, *o); });
    });
}
