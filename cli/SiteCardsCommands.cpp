/*
 * Adds site-wide card commands under the existing "cards" and "devices" subcommands. They find a
 * card across devices, grant one card to many devices, revoke cards by code, remove expired cards,
 * and check each device's web credentials. Each subcommand parses into a shared options object,
 * and its callback sets a deferred action on the context. Grant, revoke and expire each get a
 * SiteChange from CSiteCards and share Finish for reporting and the optional --push through
 * PushDevices. Output is JSON when the context asks for it, otherwise a table or a line of text.
 */
#include "cli/SiteCardsCommands.h"

#include "cli/CardJson.h"
#include "cli/CardOptions.h"
#include "cli/CliContext.h"
#include "cli/SyncCommands.h"
#include "usecase/DeviceCheck.h"
#include "usecase/DeviceSelector.h"
#include "usecase/SiteCards.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

// Builds one object per device with id, name, IP and MAC, in input order.
QJsonArray DevicesJson(const std::vector<DeviceRecord>& devices)
{
    QJsonArray array;
    for (const DeviceRecord& d : devices)
        array.append(
            QJsonObject{{"id", d.ID}, {"name", d.LocalName}, {"ip", d.IP}, {"mac", d.MAC}});
    return array;
}

// Resolves the arguments through CDeviceSelector, never limited to on-line devices. On failure it
// stores the usage exit status in status and returns false, and the caller returns that status
// unchanged.
bool ChooseDevices(const std::vector<std::string>& names, bool all,
                   std::vector<DeviceRecord>& devices, int& status)
{
    QStringList texts;
    for (const std::string& n : names)
        texts << FromArg(n);
    QString error;
    if (CDeviceSelector().Choose(texts, all, false, devices, error))
        return true;
    status = CCliContext::Fail(kExitUsage, error);
    return false;
}

int FindCards(const CCliContext& context, const QString& text, QString format)
{
    const std::vector<CardOnDevice> found = CSiteCards::Find(text);
    // An explicit --format wins; without one, --json selects json and anything else selects table.
    if (format.isEmpty())
        format = context.json ? QStringLiteral("json") : QStringLiteral("table");
    const QStringList deviceHeader = {"Device ID", "Device", "IP", "MAC"};
    if (format == u"json") {
        QJsonArray array;
        for (const CardOnDevice& f : found) {
            QJsonObject card = CardJson(f.card);
            // The card's end goes in as "Until" beside the card's own fields.
            card.insert("Until", f.ends);
            array.append(QJsonObject{{"device", QJsonObject{{"id", f.device.ID},
                                                            {"name", f.device.LocalName},
                                                            {"ip", f.device.IP},
                                                            {"mac", f.device.MAC}}},
                                     {"card", card}});
        }
        context.PrintJson(array);
    } else if (format == u"csv") {
        QStringList lines;
        QStringList header = deviceHeader + CardHeader();
        header << QStringLiteral("Until");
        lines << header.join(QLatin1Char(','));
        for (const CardOnDevice& f : found) {
            QStringList fields = {QString::number(f.device.ID), f.device.LocalName, f.device.IP,
                                  f.device.MAC};
            fields << CardRow(f.card) << f.ends;
            // Every field, whether device or card, is escaped by CsvField before joining.
            for (QString& field : fields)
                field = CCliContext::CsvField(field);
            lines << fields.join(QLatin1Char(','));
        }
        CCliContext::Print(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    } else {
        std::vector<QStringList> rows;
        for (const CardOnDevice& f : found) {
            QStringList row = {QString::number(f.device.ID), f.device.LocalName, f.device.IP,
                               f.device.MAC};
            // Only the table replaces each 'T' in the end text with a space; CSV and JSON keep the
            // text as stored.
            row << CardRow(f.card) << QString(f.ends).replace(QLatin1Char('T'), QLatin1Char(' '));
            rows.push_back(row);
        }
        CCliContext::PrintTable(deviceHeader + CardHeader() + QStringList{"Until"}, rows);
    }
    return kExitOk;
}

// The change's report, then, with --push, each changed device sent its list.
int Finish(const CCliContext& context, const Outcome& outcome, const SiteChange& change, bool push)
{
    // A failure that changed nothing is reported only as an error. A failure after some devices
    // changed still reports them and may push them, but keeps the failure status.
    if (!outcome.Ok() && change.changed.empty())
        return CCliContext::Fail(outcome);
    // Fail is called here for its message and status even though the run goes on.
    int status = outcome.Ok() ? kExitOk : CCliContext::Fail(outcome);
    const QJsonObject summary{{"changed", DevicesJson(change.changed)}, {"cards", change.cards}};
    // On success the line starts with the outcome's own message, otherwise with "Stopped:". For
    // example, 3 cards on 2 devices fill %2 with 3 and %3 with 2.
    const QString line =
        QCoreApplication::translate("kestrovane-cli", "%1 %2 cards on %3 devices.")
            .arg(outcome.Ok() ? outcome.message
                              : QCoreApplication::translate("kestrovane-cli", "Stopped:"))
            .arg(change.cards)
            .arg(change.changed.size());
    // Without --push, or with no device changed, only the summary is printed.
    if (!push || change.changed.empty()) {
        if (context.json)
            context.PrintJson(summary);
        else
            context.Report(line);
        return status;
    }
    // With --push and --json, the summary is not printed on its own; the changed devices go into
    // the JSON passed to PushDevices.
    if (!context.json)
        context.Report(line);
    const int pushed =
        PushDevices(context, change.changed, QJsonObject{{"changed", summary["changed"]}});
    // An earlier failure status takes precedence over the push result.
    return status != kExitOk ? status : pushed;
}

// Adds the target devices, --all and --push to the card fields from CardOptions.
struct GrantOptions : CardOptions {
    std::vector<std::string> to;
    bool all = false;
    bool push = false;
};

int GrantCard(const CCliContext& context, const GrantOptions& o)
{
    std::vector<DeviceRecord> devices;
    int status = kExitOk;
    if (!ChooseDevices(o.to, o.all, devices, status))
        return status;
    RfcardFields fields;
    fields.name = FromArg(o.name);
    fields.code = FromArg(o.code);
    // Apply fills the remaining card fields from the options and returns a message when a value is
    // bad.
    const QString problem = o.Apply(fields);
    if (!problem.isEmpty())
        return CCliContext::Fail(kExitUsage, problem);
    const Result<SiteChange> granted = CSiteCards::Grant(fields, o.Until(), devices);
    const SiteChange& change = granted.value;
    return Finish(context, granted, change, o.push);
}

struct RevokeOptions {
    std::vector<std::string> codes;
    std::vector<std::string> from;
    bool all = false;
    bool push = false;
};

int RevokeCards(const CCliContext& context, const RevokeOptions& o)
{
    // Exactly one of --from and --all is needed, so giving both or neither is a usage error.
    if (o.all == !o.from.empty())
        return CCliContext::Fail(
            kExitUsage,
            QCoreApplication::translate("kestrovane-cli", "give --from DEVICE... or --all"));
    std::vector<DeviceRecord> devices;
    int status = kExitOk;
    // With --all no devices are chosen and Revoke gets nullptr, which the help text describes as
    // every device that holds the codes.
    if (!o.all && !ChooseDevices(o.from, false, devices, status))
        return status;
    QStringList codes;
    for (const std::string& c : o.codes)
        codes << FromArg(c);
    const Result<SiteChange> revoked = CSiteCards::Revoke(codes, o.all ? nullptr : &devices);
    const SiteChange& change = revoked.value;
    return Finish(context, revoked, change, o.push);
}

int ExpireCards(const CCliContext& context, bool push)
{
    // The current local time is the cutoff for ending cards.
    const Result<SiteChange> expired = CSiteCards::Expire(QDateTime::currentDateTime());
    const SiteChange& change = expired.value;
    return Finish(context, expired, change, push);
}

struct CheckOptions {
    std::vector<std::string> devices;
    bool all = false;
    bool online = false;
};

int CheckDeviceAccess(const CCliContext& context, const CheckOptions& o)
{
    QStringList names;
    for (const std::string& n : o.devices)
        names << FromArg(n);
    std::vector<DeviceRecord> devices;
    QString error;
    // Unlike grant and revoke, this choice can be limited to on-line devices.
    if (!CDeviceSelector().Choose(names, o.all, o.online, devices, error))
        return CCliContext::Fail(kExitUsage, error);
    const Result<std::vector<DeviceCheckResult>> checked = CheckDevices(devices, context.jobs);
    const std::vector<DeviceCheckResult>& results = checked.value;
    QJsonArray array;
    std::vector<QStringList> rows;
    for (const DeviceCheckResult& r : results) {
        // Only Accepted counts as accepted, while any state but Unreachable counts as reachable,
        // so refused credentials are reachable but not accepted.
        const bool ok = r.state == DeviceCheckResult::State::Accepted;
        array.append(QJsonObject{{"id", r.device.ID},
                                 {"name", r.device.LocalName},
                                 {"ip", r.device.IP},
                                 {"mac", r.device.MAC},
                                 {"reachable", r.state != DeviceCheckResult::State::Unreachable},
                                 {"accepted", ok},
                                 {"result", r.Text()},
                                 {"httpStatus", int(r.httpStatus)},
                                 {"milliseconds", double(r.milliseconds)}});
        rows.push_back({QString::number(r.device.ID), r.device.LocalName, r.device.IP, r.Text(),
                        r.httpStatus ? QString::number(r.httpStatus) : QString(),
                        QStringLiteral("%1 ms").arg(r.milliseconds)});
    }
    if (context.json) {
        context.PrintJson(QJsonObject{{"devices", array}, {"summary", checked.message}});
    } else {
        CCliContext::PrintTable({"ID", "Name", "IP", "Result", "HTTP", "Time"}, rows);
        CCliContext::Print(checked.message + QLatin1Char('\n'));
    }
    // The exit status follows the overall check result, not any single device's state.
    return checked.Ok() ? kExitOk : kExitFailed;
}

} // namespace

void RegisterSiteCardsCommands(CLI::App& app, CCliContext& context)
{
    // Both parents must already be registered, because CLI11's get_subcommand throws when the name
    // is missing.
    CLI::App* cards = app.get_subcommand("cards");
    CLI::App* devices = app.get_subcommand("devices");

    auto checked = std::make_shared<CheckOptions>();
    CLI::App* check = devices->add_subcommand(
        "check",
        "Ask each device's web interface with its credentials (nothing is stored): "
        "reachable, credentials accepted or refused, or unreachable, and how long it took");
    check->add_option("DEVICE", checked->devices, "IDs, names, MACs or IPs");
    check->add_flag("--all", checked->all, "Every stored device");
    check->add_flag("--online", checked->online, "Every device the store holds as on-line");
    check->callback([&context, checked] {
        context.SetAction([&context, checked] { return CheckDeviceAccess(context, *checked); });
    });

    // first holds TEXT and second holds --format.
    auto found = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* find = cards->add_subcommand(
        "find", "Every stored card on every device whose code is TEXT or whose name holds it "
                "(any letter case)");
    find->add_option("TEXT", found->first, "A card code or a part of a name")->required();
    find->add_option("--format", found->second,
                     "table, csv or json (default table; json with "
                     "--json)")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    find->callback([&context, found] {
        context.SetAction([&context, found] {
            return FindCards(context, FromArg(found->first), FromArg(found->second));
        });
    });

    auto granted = std::make_shared<GrantOptions>();
    CLI::App* grant = cards->add_subcommand(
        "grant", "Store a card on many devices (one of the same code is replaced)");
    grant->add_option("NAME", granted->name, "The card holder's name")->required();
    grant->add_option("CODE", granted->code, "The card code")->required();
    grant->add_option("--to", granted->to, "IDs, names, MACs or IPs of the devices");
    grant->add_flag("--all", granted->all, "Every stored device");
    grant->add_flag("--push", granted->push, "Then send each changed device its list");
    // The card's remaining options are added from CardOptions.
    granted->AddTo(grant, false);
    grant->callback([&context, granted] {
        context.SetAction([&context, granted] { return GrantCard(context, *granted); });
    });

    auto revoked = std::make_shared<RevokeOptions>();
    CLI::App* revoke =
        cards->add_subcommand("revoke", "Remove cards by code from many devices at once");
    revoke->add_option("CODE", revoked->codes, "Codes of the cards")->required();
    revoke->add_option("--from", revoked->from, "IDs, names, MACs or IPs of the devices");
    revoke->add_flag("--all", revoked->all, "Every device that holds them");
    revoke->add_flag("--push", revoked->push, "Then send each changed device its list");
    revoke->callback([&context, revoked] {
        context.SetAction([&context, revoked] { return RevokeCards(context, *revoked); });
    });

    // Held by shared pointer so the flag outlives this function for the deferred action.
    auto pushExpired = std::make_shared<bool>(false);
    CLI::App* expire = cards->add_subcommand(
        "expire", "Remove every card whose end (cards add/grant --until) has passed");
    expire->add_flag("--push", *pushExpired, "Then send each changed device its list");
    expire->callback([&context, pushExpired] {
        context.SetAction([&context, pushExpired] { return ExpireCards(context, *pushExpired); });
    });
}
