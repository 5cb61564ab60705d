/*
 * Registers the "devices" subcommands (list, add, rename, modify, trust, remove and scan). Each
 * binds its arguments into a shared holder and defers its work to an action set through
 * CCliContext::SetAction. The workers resolve devices with CDeviceSelector and call the device,
 * HTTPS and scan use cases. They print JSON objects built by DeviceJson or table rows built by
 * DeviceRow under kDeviceHeader. PrintDevices adds the pending column and, where agents exist, the
 * agent's reach to each row or object.
 */
#include "cli/DevicesCommands.h"

#include "cli/CliContext.h"
#include "usecase/Agents.h"
#include "usecase/DeviceHttpsService.h"
#include "usecase/DeviceScan.h"
#include "usecase/DeviceSelector.h"
#include "usecase/DeviceService.h"
#include "usecase/SiteCards.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// "online" is true only for State 1; every other value counts as offline.
QJsonObject DeviceJson(const DeviceRecord& d)
{
    return {{"id", d.ID},
            {"name", d.LocalName},
            {"ip", d.IP},
            {"mac", d.MAC},
            {"model", d.Model},
            {"firmware", d.Firmware},
            {"online", d.State == 1}};
}

// Cells follow kDeviceHeader's order; the State cell is at index 6, which PrintDevices may
// overwrite.
QStringList DeviceRow(const DeviceRecord& d)
{
    return {QString::number(d.ID),
            d.LocalName,
            d.IP,
            d.MAC,
            d.Model,
            d.Firmware,
            d.State == 1 ? QCoreApplication::translate("kestrovane-cli", "on-line")
                         : QCoreApplication::translate("kestrovane-cli", "off-line")};
}

// English headings; PrintTable translates each one through the shared heading table.
const QStringList kDeviceHeader = {"ID", "Name", "IP", "MAC", "Model", "Firmware", "State"};

// With a column "Pending": "yes" for a device whose stored list has changes
// it has not had yet (push --pending sends them). Where agents serve the
// devices, two more: the agent that heard the device last and when; a device
// whose agent is down reads "unknown", whatever its last mark said.
void PrintDevices(const CCliContext& context, const std::vector<DeviceRecord>& devices)
{
    // Holds the IDs of the devices CSiteCards::Pending returns, for an O(1) check per device.
    QSet<int> pending;
    for (const DeviceRecord& d : CSiteCards::Pending())
        pending.insert(d.ID);
    // Agents count as present when CAgents::List returns any entry; DeviceReach is queried only
    // then, and otherwise the map stays empty.
    const bool agents = !CAgents::List().value.empty();
    const std::map<int, CAgents::Reach> reach =
        agents ? CAgents::DeviceReach() : std::map<int, CAgents::Reach>();
    const auto reachOf = [&](const DeviceRecord& d) -> const CAgents::Reach* {
        const auto r = reach.find(d.ID);
        return r == reach.end() ? nullptr : &r->second;
    };
    // True only when a reach entry exists and its agent is down; a device that no agent has heard
    // is not "unknown".
    const auto unknown = [&](const DeviceRecord& d) {
        const CAgents::Reach* r = reachOf(d);
        return r && !r->agentUp;
    };
    if (context.json) {
        QJsonArray array;
        for (const DeviceRecord& d : devices) {
            QJsonObject o = DeviceJson(d);
            o.insert("pending", pending.contains(d.ID));
            if (agents) {
                const CAgents::Reach* r = reachOf(d);
                const bool lost = unknown(d);
                // Overrides DeviceJson's "online": a device whose agent is down reads false, with
                // state "unknown", even if its State is 1.
                o.insert("online", d.State == 1 && !lost);
                o.insert("state", lost           ? QStringLiteral("unknown")
                                  : d.State == 1 ? QStringLiteral("online")
                                                 : QStringLiteral("offline"));
                // Devices without a reach entry get JSON nulls for all four agent fields, so every
                // object has the same keys.
                o.insert("agent", r ? QJsonValue(r->agent) : QJsonValue());
                o.insert("agentUp", r ? QJsonValue(r->agentUp) : QJsonValue());
                o.insert("heard", r ? QJsonValue(r->heard) : QJsonValue());
                o.insert("silentSeconds", r ? QJsonValue(r->silentS) : QJsonValue());
            }
            array.append(o);
        }
        context.PrintJson(array);
        return;
    }
    std::vector<QStringList> rows;
    for (const DeviceRecord& d : devices) {
        QStringList row = DeviceRow(d)
                          << (pending.contains(d.ID)
                                  ? QCoreApplication::translate("kestrovane-cli", "yes")
                                  : QString());
        if (agents) {
            const CAgents::Reach* r = reachOf(d);
            if (unknown(d))
                row[6] = QCoreApplication::translate("kestrovane-cli", "unknown");
            // The heard time is stored as ISO text and shown in local time to the second.
            row << (r ? r->agent : QString())
                << (r ? QDateTime::fromString(r->heard, Qt::ISODate)
                            .toLocalTime()
                            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                      : QString());
        }
        rows.push_back(row);
    }
    // The header grows exactly as the rows do; without it, PrintTable would drop the extra cells.
    CCliContext::PrintTable(kDeviceHeader + QStringList{"Pending"} +
                                (agents ? QStringList{"Agent", "Heard"} : QStringList()),
                            rows);
}

int ListDevices(const CCliContext& context, const QString& search)
{
    const std::vector<DeviceRecord> devices = CDeviceService::List(search);
    PrintDevices(context, devices);
    return kExitOk;
}

// MacForm::Lenient is passed for the MAC; a failed Add goes through Fail(Outcome), so refused
// input exits with kExitUsage.
int AddDevice(const CCliContext& context, const DeviceFields& fields)
{
    const Result<DeviceRecord> added = CDeviceService::Add(fields, MacForm::Lenient);
    if (!added.Ok())
        return CCliContext::Fail(added);
    const DeviceRecord& record = added.value;
    if (context.json)
        context.PrintJson(DeviceJson(record));
    else
        context.Report(QStringLiteral("%1 %2").arg(added.message, DescribeDevice(record)));
    return kExitOk;
}

// Shared by add, rename and modify; only modify's flag sets `https`.
struct ModifyOptions {
    std::string device;
    std::string name, ip, mac, firmware;
    bool https = false;
};

// The *Given flags decide which fields are set, so an option given as an empty string is still
// applied, and fields not given stay as they are.
int ModifyDevice(const CCliContext& context, const ModifyOptions& o, bool nameGiven, bool ipGiven,
                 bool macGiven, bool firmwareGiven, bool httpsGiven = false)
{
    DeviceRecord device;
    QString error;
    if (!CDeviceSelector().Find(FromArg(o.device), device, error))
        return CCliContext::Fail(kExitUsage, error);
    const bool fieldsGiven = nameGiven || ipGiven || macGiven || firmwareGiven;
    // The field change runs when any field is given, or when no HTTPS flag is given. For example,
    // "modify X --https" alone skips it, while "modify X" with no options calls Modify with a
    // change that sets nothing.
    if (fieldsGiven || !httpsGiven) {
        // The options given are set on the device as it is when the change runs.
        const auto change = [&](DeviceFields& f) {
            if (nameGiven)
                f.name = FromArg(o.name);
            if (ipGiven)
                f.ip = FromArg(o.ip);
            if (macGiven)
                f.mac = FromArg(o.mac);
            if (firmwareGiven)
                f.firmware = FromArg(o.firmware);
        };
        const Outcome modified = CDeviceService::Modify(device.ID, change, MacForm::Lenient,
                                                        ChangeBasis::AsItIs, &device);
        if (!modified.Ok())
            return CCliContext::Fail(modified);
        if (!context.json)
            context.Report(QStringLiteral("%1 %2").arg(modified.message, DescribeDevice(device)));
    }
    // Runs after the field change, on `device` as it stands after that call.
    if (httpsGiven) {
        const Outcome marked = CDeviceHttpsService::SetHttps(device, o.https);
        if (!marked.Ok())
            return CCliContext::Fail(marked);
        if (!context.json)
            context.Report(QStringLiteral("%1 %2").arg(marked.message, DescribeDevice(device)));
    }
    // In JSON mode each step stays silent and one object is printed at the end; in text mode each
    // step reports its own line.
    if (context.json)
        context.PrintJson(DeviceJson(device));
    return kExitOk;
}

int TrustDevice(const CCliContext& context, const QString& name)
{
    DeviceRecord device;
    QString error;
    if (!CDeviceSelector().Find(name, device, error))
        return CCliContext::Fail(kExitUsage, error);
    // With --json, both the newly pinned key and the previous pin are included.
    const Result<TrustedPin> trusted = CDeviceHttpsService::Trust(device);
    if (!trusted.Ok())
        return CCliContext::Fail(trusted);
    if (context.json) {
        QJsonObject o = DeviceJson(device);
        o.insert("pin", trusted.value.pinned);
        o.insert("previousPin", trusted.value.previous);
        context.PrintJson(o);
    } else {
        context.Report(trusted.message);
    }
    return kExitOk;
}

int RemoveDevices(const CCliContext& context, const QStringList& names)
{
    std::vector<DeviceRecord> devices;
    QString error;
    if (!CDeviceSelector().Choose(names, false, false, devices, error))
        return CCliContext::Fail(kExitUsage, error);
    QJsonArray removed;
    int status = kExitOk;
    for (const DeviceRecord& d : devices) {
        // As the window does: the device row first, then its cards, then its directories.
        const Result<int> removedOne = CDeviceService::Remove(d);
        const int cards = removedOne.value;
        // A failed device prints an error and sets the exit status to kExitFailed, but removal
        // goes on for the rest.
        if (!removedOne.Ok()) {
            status = CCliContext::Fail(
                kExitFailed, QStringLiteral("%1 %2").arg(removedOne.message, DescribeDevice(d)));
            continue;
        }
        QJsonObject entry = DeviceJson(d);
        entry.insert("cards", cards);
        removed.append(entry);
        context.Report(QCoreApplication::translate("kestrovane-cli", "Removed %1 and its %2 cards.")
                           .arg(DescribeDevice(d))
                           .arg(cards));
    }
    if (context.json)
        context.PrintJson(removed);
    return status;
}

int ScanDevices(const CCliContext& context, double waitSeconds, const QStringList& interfaces)
{
    // The note is printed from the callback, and only when the scan invokes it; --quiet hides it.
    const Result<std::vector<CDeviceScan::Answer>> scanned =
        CDeviceScan::Run(waitSeconds, interfaces, [&] {
            context.Note(QCoreApplication::translate("kestrovane-cli",
                                                     "Invitation sent; waiting %1 s for answers.")
                             .arg(waitSeconds));
        });
    // A failed scan exits with kExitSetup and shows only the detail.
    if (!scanned.Ok())
        return CCliContext::Fail(kExitSetup, scanned.detail);
    if (context.json) {
        QJsonArray array;
        for (const CDeviceScan::Answer& a : scanned.value) {
            QJsonObject o = DeviceJson(a.device);
            o.insert("stored", a.stored);
            o.insert("interface", a.interface);
            // Devices not yet stored have no meaningful ID, so "id" is removed; "online" is
            // removed for every answer.
            if (!a.stored)
                o.remove("id");
            o.remove("online");
            array.append(o);
        }
        context.PrintJson(array);
    } else {
        std::vector<QStringList> rows;
        for (const CDeviceScan::Answer& a : scanned.value) {
            const DeviceRecord& d = a.device;
            // "stored" rows show the stored ID; "new" rows leave the ID cell empty.
            rows.push_back({a.stored ? QCoreApplication::translate("kestrovane-cli", "stored")
                                     : QCoreApplication::translate("kestrovane-cli", "new"),
                            a.stored ? QString::number(d.ID) : QString(), d.LocalName, d.IP, d.MAC,
                            d.Model, d.Firmware, a.interface});
        }
        CCliContext::PrintTable(
            {"Kind", "ID", "Name", "IP", "MAC", "Model", "Firmware", "Interface"}, rows);
    }
    return kExitOk;
}

} // namespace

void RegisterDevicesCommands(CLI::App& app, CCliContext& context)
{
    CLI::App* devices = app.add_subcommand("devices", "List, add, change, remove and find devices");
    devices->require_subcommand(1);

    auto search = std::make_shared<std::string>();
    CLI::App* list = devices->add_subcommand("list", "List the stored devices");
    list->add_option("--search", *search,
                     "Only devices whose MAC, IP, firmware or name contains the text");
    list->callback([&context, search] {
        context.SetAction([&context, search] { return ListDevices(context, FromArg(*search)); });
    });

    auto added = std::make_shared<ModifyOptions>();
    CLI::App* add = devices->add_subcommand("add", "Store a device and make its work directories");
    add->add_option("NAME", added->name, "The device's name")->required();
    add->add_option("IP", added->ip, "Its IP address")->required();
    add->add_option("MAC", added->mac, "Its MAC, 12 hexadecimal digits (colons allowed)")
        ->required();
    add->add_option("FIRMWARE", added->firmware, "Its firmware version");
    add->callback([&context, added] {
        context.SetAction([&context, added] {
            // FIRMWARE is optional; when it is absent, an empty string is passed.
            return AddDevice(context, {FromArg(added->name), FromArg(added->ip),
                                       FromArg(added->mac), FromArg(added->firmware)});
        });
    });

    auto renamed = std::make_shared<ModifyOptions>();
    CLI::App* rename = devices->add_subcommand("rename", "Give a device another name");
    rename->add_option("DEVICE", renamed->device, "ID, name, MAC or IP")->required();
    rename->add_option("NAME", renamed->name, "The new name")->required();
    rename->callback([&context, renamed] {
        context.SetAction([&context, renamed] {
            // A rename is a modify with only the name marked as given.
            return ModifyDevice(context, *renamed, true, false, false, false);
        });
    });

    auto modified = std::make_shared<ModifyOptions>();
    CLI::App* modify =
        devices->add_subcommand("modify", "Change a device's name, IP, MAC, firmware or HTTPS");
    modify->add_option("DEVICE", modified->device, "ID, name, MAC or IP")->required();
    CLI::Option* name = modify->add_option("--name", modified->name, "The new name");
    CLI::Option* ip = modify->add_option("--ip", modified->ip, "The new IP address");
    CLI::Option* mac = modify->add_option("--mac", modified->mac, "The new MAC");
    CLI::Option* firmware =
        modify->add_option("--firmware", modified->firmware, "The new firmware");
    // --no-https sets false and --https sets true; either one counts as given, so both take the
    // HTTPS branch.
    CLI::Option* https = modify->add_flag(
        "--https,!--no-https", modified->https,
        "Reach the device over HTTPS, trusting the key it shows at the first contact and only "
        "that key after it (--no-https: plain HTTP again)");
    modify->callback([&context, modified, name, ip, mac, firmware, https] {
        context.SetAction([&context, modified, name, ip, mac, firmware, https] {
            // count() tells whether each option appeared on the command line, not whether its
            // value is empty.
            return ModifyDevice(context, *modified, name->count() > 0, ip->count() > 0,
                                mac->count() > 0, firmware->count() > 0, https->count() > 0);
        });
    });

    auto trusted = std::make_shared<std::string>();
    CLI::App* trust = devices->add_subcommand(
        "trust", "Accept the new HTTPS key of a device whose key was refused (or, with none "
                 "refused, the key it shows now) as its pinned key");
    trust->add_option("DEVICE", *trusted, "ID, name, MAC or IP")->required();
    trust->callback([&context, trusted] {
        context.SetAction([&context, trusted] { return TrustDevice(context, FromArg(*trusted)); });
    });

    auto removedNames = std::make_shared<std::vector<std::string>>();
    CLI::App* remove =
        devices->add_subcommand("remove", "Remove devices with their cards and work directories");
    remove->add_option("DEVICE", *removedNames, "ID, name, MAC or IP")->required();
    remove->callback([&context, removedNames] {
        context.SetAction([&context, removedNames] {
            QStringList names;
            for (const std::string& n : *removedNames)
                names << FromArg(n);
            return RemoveDevices(context, names);
        });
    });

    // The default of 5 seconds is shown in the help; values outside 0 to 600 are refused at parse
    // time.
    auto wait = std::make_shared<double>(5);
    auto interfaces = std::make_shared<std::vector<std::string>>();
    CLI::App* scan = devices->add_subcommand(
        "scan", "Invite the devices on the LAN and list those that answer, stored or not");
    scan->add_option("--wait", *wait, "Seconds to wait for answers")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 600.0));
    scan->add_option("--interface", *interfaces,
                     "Invite only on these interfaces (names, addresses or subnets such as "
                     "192.168.7.0/24; repeated or comma-separated) instead of the settings "
                     "file's [Network] Interfaces")
        ->option_text("WHERE");
    scan->callback([&context, wait, interfaces] {
        context.SetAction([&context, wait, interfaces] {
            QStringList limits;
            // Each --interface value is passed to the scan as given.
            for (const std::string& entry : *interfaces)
                limits << FromArg(entry);
            return ScanDevices(context, *wait, limits);
        });
    });
}
