/*
 * Registers the `agents` command group (list, pushes, wait) on the CLI parser and implements each
 * command as a function that queries CAgents and prints JSON or a table. Parsing fills option
 * storage held in shared_ptrs. Each subcommand's callback then hands context.SetAction a closure,
 * which later runs the matching function with the parsed values. Device arguments are resolved
 * through CDeviceSelector before the agent queries run. Failures return through CCliContext::Fail
 * with an exit status.
 */
#include "cli/AgentsCommands.h"

#include "cli/CliContext.h"
#include "usecase/Agents.h"
#include "usecase/CoreTexts.h"
#include "usecase/DeviceSelector.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

// A stored UTC time in the machine's local time, as the tables show times.
QString LocalTime(const QString& utc)
{
    // Text that does not parse as an ISO time is returned unchanged, so an empty or malformed
    // stored time still shows in its cell.
    const QDateTime t = QDateTime::fromString(utc, Qt::ISODate);
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : utc;
}

QString UpText(bool up)
{
    return up ? QCoreApplication::translate("kestrovane-cli", "up")
              : QCoreApplication::translate("kestrovane-cli", "down");
}

int ListAgents(const CCliContext& context)
{
    const Result<std::vector<CAgents::Agent>> agents = CAgents::List();
    // A failed query returns before anything is printed.
    if (!agents.Ok())
        return CCliContext::Fail(agents);
    // JSON output keeps the stored UTC times and the numeric silent seconds. Only the table
    // converts times to local time and shows the state as a translated word.
    if (context.json) {
        QJsonArray array;
        for (const CAgents::Agent& a : agents.value)
            array.append(QJsonObject{{"name", a.name},
                                     {"host", a.host},
                                     {"version", a.version},
                                     {"interfaces", QJsonArray::fromStringList(a.interfaces)},
                                     {"subnets", QJsonArray::fromStringList(a.subnets)},
                                     {"started", a.started},
                                     {"heartbeat", a.heartbeat},
                                     {"silentSeconds", a.silentS},
                                     {"devices", a.devices},
                                     {"up", a.Up()}});
        context.PrintJson(array);
        return kExitOk;
    }
    // Each row holds nine values in the order of the header passed to PrintTable below.
    std::vector<QStringList> rows;
    for (const CAgents::Agent& a : agents.value)
        rows.push_back({a.name, a.host, a.version, a.interfaces.join(QLatin1String(", ")),
                        a.subnets.join(QLatin1String(", ")), LocalTime(a.started),
                        LocalTime(a.heartbeat), UpText(a.Up()), QString::number(a.devices)});
    CCliContext::PrintTable({"Agent", "Host", "Version", "Interfaces", "Subnets", "Started",
                             "Heartbeat", "State", "Devices"},
                            rows);
    return kExitOk;
}

int ListPushes(const CCliContext& context, const QString& device, int limit)
{
    // Stays 0 when no device is named, and 0 is then what Pushes receives.
    int deviceId = 0;
    if (!device.isEmpty()) {
        DeviceRecord d;
        QString error;
        // A device text that the selector cannot resolve is a usage error (kExitUsage), not a
        // failed query.
        if (!CDeviceSelector().Find(device, d, error))
            return CCliContext::Fail(kExitUsage, error);
        deviceId = d.ID;
    }
    const std::vector<CAgents::PushResult> pushes = CAgents::Pushes(deviceId, limit);
    if (context.json) {
        QJsonArray array;
        for (const CAgents::PushResult& p : pushes) {
            QJsonObject o{{"id", p.id},
                          {"device", p.deviceId},
                          {"agent", p.agent},
                          {"requestedBy", p.requestedBy},
                          {"requested", p.requested},
                          {"done", p.done}};
            // Result keys are added only for finished pushes, so a waiting entry has no ok,
            // message, httpStatus or cards keys.
            if (p.done) {
                o.insert("ok", p.ok);
                o.insert("message", p.message);
                o.insert("httpStatus", p.httpStatus);
                o.insert("cards", p.cards);
            }
            array.append(o);
        }
        context.PrintJson(array);
        return kExitOk;
    }
    std::vector<QStringList> rows;
    for (const CAgents::PushResult& p : pushes)
        rows.push_back({QString::number(p.id), QString::number(p.deviceId), p.agent,
                        p.requestedBy.isEmpty()
                            ? QCoreApplication::translate("kestrovane-cli", "pending")
                            : p.requestedBy,
                        LocalTime(p.requested),
                        !p.done ? QCoreApplication::translate("kestrovane-cli", "waiting")
                                : TranslatedCoreText(p.message),
                        p.httpStatus ? QString::number(p.httpStatus) : QString(),
                        p.done ? QString::number(p.cards) : QString()});
    CCliContext::PrintTable(
        {"Entry", "Device ID", "Agent", "Requested by", "Time", "Result", "HTTP", "Cards"}, rows);
    return kExitOk;
}

int WaitSettled(const CCliContext& context, const QStringList& names, int timeoutS)
{
    std::vector<int> ids;
    // With no names the id list stays empty and is passed as it is to CAgents::WaitSettled.
    if (!names.isEmpty()) {
        std::vector<DeviceRecord> devices;
        QString error;
        if (!CDeviceSelector().Choose(names, false, false, devices, error))
            return CCliContext::Fail(kExitUsage, error);
        for (const DeviceRecord& d : devices)
            ids.push_back(d.ID);
    }
    const Outcome settled = CAgents::WaitSettled(ids, timeoutS);
    if (!settled.Ok())
        return CCliContext::Fail(settled);
    // On success only the outcome's message is reported.
    context.Report(settled.message);
    return kExitOk;
}

} // namespace

void RegisterAgentsCommands(CLI::App& app, CCliContext& context)
{
    CLI::App* agents =
        app.add_subcommand("agents", "The site agents that serve the devices of their LANs");
    // require_subcommand(1) makes a bare `agents` with no subcommand a parse error.
    agents->require_subcommand(1);

    CLI::App* list = agents->add_subcommand(
        "list", "List the agents: where they run, their interfaces, heartbeat and state (an "
                "agent that missed three heartbeats is down)");
    // The callback only records the action; ListAgents runs when the context executes it after
    // parsing.
    list->callback([&context] { context.SetAction([&context] { return ListAgents(context); }); });

    // The option storage lives in shared_ptrs captured by value, so it outlives this function and
    // is still valid when the deferred action reads it.
    auto device = std::make_shared<std::string>();
    auto limit = std::make_shared<int>(20);
    CLI::App* pushes = agents->add_subcommand(
        "pushes", "List the latest pushes agents did on their own or were asked, newest first");
    pushes->add_option("--device", *device, "Only this device's (ID, name, MAC or IP)");
    // capture_default_str shows the default of 20 in help, and the range rejects 0 and negative
    // limits at parse time.
    pushes->add_option("--limit", *limit, "How many")
        ->capture_default_str()
        ->check(CLI::Range(1, 100000));
    pushes->callback([&context, device, limit] {
        context.SetAction(
            [&context, device, limit] { return ListPushes(context, FromArg(*device), *limit); });
    });

    auto names = std::make_shared<std::vector<std::string>>();
    auto timeout = std::make_shared<int>(300);
    CLI::App* wait = agents->add_subcommand(
        "wait", "Wait until the agents have pushed every pending change of the devices (status "
                "3 when a push failed or the time ran out)");
    // A positional vector option takes any number of device arguments, including none.
    wait->add_option("DEVICE", *names,
                     "IDs, names, MACs or IPs; default: every device an agent heard");
    wait->add_option("--timeout", *timeout, "Seconds to wait at most")
        ->capture_default_str()
        ->check(CLI::Range(1, 86400));
    wait->callback([&context, names, timeout] {
        // The arguments are converted with FromArg only when the action runs, not when the command
        // line is parsed.
        context.SetAction([&context, names, timeout] {
            QStringList texts;
            for (const std::string& n : *names)
                texts << FromArg(n);
            return WaitSettled(context, texts, *timeout);
        });
    });
}
