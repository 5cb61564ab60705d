/*
 * Registers the persons, groups, plan and apply commands, which keep card holders, access groups
 * and their device windows in the store and turn them into each device's card list. Every parse
 * callback only stores a deferred action in the shared context, and the action calls a CPeople use
 * case. Done, Report or the list printers then turn the result into an exit status and output.
 * Options live in shared pointers captured by the callbacks. Plan and apply build a per-device
 * plan, and with --push the changed devices are sent their lists through PushDevices. Removing a
 * person with --push also reads every changed device back to confirm the codes are gone.
 */
#include "cli/PeopleCommands.h"

#include "cli/CardJson.h"
#include "cli/CliContext.h"
#include "cli/SyncCommands.h"
#include "usecase/DeviceSelector.h"
#include "usecase/People.h"
#include "usecase/SiteTransfers.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <map>
#include <memory>

namespace {

// Converts each raw argument through FromArg, in order.
QStringList Args(const std::vector<std::string>& args)
{
    QStringList texts;
    for (const std::string& a : args)
        texts << FromArg(a);
    return texts;
}

// The devices named, or every stored one when none is.
bool ChooseDevices(const std::vector<std::string>& names, std::vector<DeviceRecord>& devices,
                   int& status)
{
    QString error;
    if (CDeviceSelector().Choose(Args(names), names.empty(), false, devices, error))
        return true;
    status = CCliContext::Fail(kExitUsage, error);
    return false;
}

// Resolves one device by ID, name, MAC or IP. On failure it reports the error and leaves
// kExitUsage in status for the caller to return.
bool FindDevice(const std::string& name, DeviceRecord& device, int& status)
{
    QString error;
    if (CDeviceSelector().Find(FromArg(name), device, error))
        return true;
    status = CCliContext::Fail(kExitUsage, error);
    return false;
}

// A failed outcome gives Fail's status. A successful one reports its message and always exits 0.
int Done(const CCliContext& context, const Outcome& outcome)
{
    if (!outcome.Ok())
        return CCliContext::Fail(outcome);
    context.Report(outcome.message);
    return kExitOk;
}

// Maps each stored device's ID to its local name, for showing groups by device name.
std::map<int, QString> DeviceNames()
{
    std::map<int, QString> names;
    const CDeviceSelector selector;
    for (const DeviceRecord& d : selector.Devices())
        names[d.ID] = d.LocalName;
    return names;
}

QJsonObject PersonJson(const PersonRecord& p)
{
    return QJsonObject{{"name", p.Name},
                       {"codes", QJsonArray::fromStringList(p.Codes)},
                       {"groups", QJsonArray::fromStringList(p.Groups)},
                       {"until", p.Until},
                       {"note", p.Note}};
}

// A group device that is no longer stored keeps its ID but gets an empty name. Member IDs with no
// person in the model are left out instead of failing.
QJsonObject GroupJson(const GroupRecord& g, const PeopleModel& model,
                      const std::map<int, QString>& devices)
{
    QJsonArray doors, members;
    for (const GroupDevice& d : g.Devices) {
        const auto name = devices.find(d.DeviceID);
        doors.append(QJsonObject{{"id", d.DeviceID},
                                 {"name", name == devices.end() ? QString() : name->second},
                                 {"doors", d.Doors}});
    }
    for (int id : g.Members)
        if (const PersonRecord* p = model.PersonById(id))
            members.append(p->Name);
    return QJsonObject{{"name", g.Name},       {"days", CPeople::DaysText(g.Day)},
                       {"start", g.TimeStart}, {"end", g.TimeEnd},
                       {"devices", doors},     {"members", members}};
}

// With a name, exactly that person is shown, and an unknown name fails with kExitUsage before
// anything is printed. JSON then gives one object, not a one-element array.
int ListPersons(const CCliContext& context, const QString& only)
{
    const Result<PeopleModel> loaded = CPeople::Load();
    if (!loaded.Ok())
        return CCliContext::Fail(loaded);
    PeopleModel model = loaded.value;
    QJsonArray array;
    std::vector<QStringList> rows;
    // The loop below matches by address, so chosen must point into model.persons of this same copy
    // of the model.
    const PersonRecord* chosen = only.isEmpty() ? nullptr : model.Person(only);
    if (!only.isEmpty() && !chosen)
        return CCliContext::Fail(
            kExitUsage,
            QCoreApplication::translate("kestrovane-cli", "there is no person \"%1\"").arg(only));
    for (const PersonRecord& p : model.persons) {
        if (chosen && chosen != &p)
            continue;
        array.append(PersonJson(p));
        // The table shows Until with its T as a space, for example 2024-05-01T18:00 as 2024-05-01
        // 18:00, while JSON keeps the stored text.
        rows.push_back({p.Name, p.Codes.join(QLatin1Char(' ')), p.Groups.join(QStringLiteral(", ")),
                        QString(p.Until).replace(QLatin1Char('T'), QLatin1Char(' ')), p.Note});
    }
    if (context.json)
        context.PrintJson(chosen ? QJsonValue(array[0]) : QJsonValue(array));
    else
        CCliContext::PrintTable({"Name", "Codes", "Groups", "Until", "Note"}, rows);
    return kExitOk;
}

// Works like ListPersons, but for groups. It also needs the device names to label each group's
// devices.
int ListGroups(const CCliContext& context, const QString& only)
{
    const Result<PeopleModel> loaded = CPeople::Load();
    if (!loaded.Ok())
        return CCliContext::Fail(loaded);
    PeopleModel model = loaded.value;
    const std::map<int, QString> devices = DeviceNames();
    const GroupRecord* chosen = only.isEmpty() ? nullptr : model.Group(only);
    if (!only.isEmpty() && !chosen)
        return CCliContext::Fail(
            kExitUsage,
            QCoreApplication::translate("kestrovane-cli", "there is no group \"%1\"").arg(only));
    QJsonArray array;
    std::vector<QStringList> rows;
    for (const GroupRecord& g : model.groups) {
        if (chosen && chosen != &g)
            continue;
        // The table cells are taken from the group's JSON, so the devices and members shown match
        // in both output modes. A device with no stored name shows as " (13)".
        const QJsonObject json = GroupJson(g, model, devices);
        array.append(json);
        QStringList where, members;
        for (const QJsonValue& d : json["devices"].toArray())
            where << QStringLiteral("%1 (%2)").arg(d["name"].toString(), d["doors"].toString());
        for (const QJsonValue& m : json["members"].toArray())
            members << m.toString();
        rows.push_back({g.Name, CPeople::DaysText(g.Day), g.TimeStart, g.TimeEnd,
                        where.join(QStringLiteral(", ")), members.join(QStringLiteral(", "))});
    }
    if (context.json)
        context.PrintJson(chosen ? QJsonValue(array[0]) : QJsonValue(array));
    else
        CCliContext::PrintTable({"Name", "Days", "Start", "End", "Devices", "Members"}, rows);
    return kExitOk;
}

QString CardLine(const CardRecord& c)
{
    // The seven weekday fields are gathered Monday first into the array DaysText reads.
    int day[7] = {c.Mon, c.Tue, c.Wed, c.Thur, c.Fri, c.Sat, c.Sun};
    return QStringLiteral("%1  %2  doors %3  %4  %5-%6")
        .arg(c.Code, c.Name, c.DoorNumber, CPeople::DaysText(day), c.TimeStart, c.TimeEnd);
}

// The plan per device as text or JSON.
void PrintPlan(const CCliContext& context, const PeoplePlan& plan, QJsonObject* json)
{
    QJsonArray devices;
    QString text;
    int conflicts = 0, changedDevices = 0;
    for (const DevicePlan& d : plan.devices) {
        QJsonArray added, changed, removed, clashes;
        for (const CardRecord& c : d.added)
            added.append(CardJson(c));
        for (const PlannedChange& c : d.changed)
            changed.append(
                QJsonObject{{"before", CardJson(c.before)}, {"after", CardJson(c.after)}});
        for (const CardRecord& c : d.removed)
            removed.append(CardJson(c));
        for (const PlanConflict& c : d.conflicts)
            clashes.append(QJsonObject{
                {"person", c.person}, {"group", c.group}, {"otherGroup", c.otherGroup}});
        // Conflicts are added up over every device, including those without card changes.
        conflicts += int(d.conflicts.size());
        devices.append(QJsonObject{{"id", d.device.ID},
                                   {"name", d.device.LocalName},
                                   {"ip", d.device.IP},
                                   {"mac", d.device.MAC},
                                   {"add", added},
                                   {"change", changed},
                                   {"remove", removed},
                                   {"conflicts", clashes},
                                   {"notManaged", d.notManaged}});
        if (d.Empty() && d.conflicts.empty())
            continue;
        if (!d.Empty())
            ++changedDevices;
        text += QCoreApplication::translate(
                    "kestrovane-cli", "%1: %2 to add, %3 to change, %4 to remove, %5 not managed\n")
                    .arg(DescribeDevice(d.device))
                    .arg(d.added.size())
                    .arg(d.changed.size())
                    .arg(d.removed.size())
                    .arg(d.notManaged);
        for (const CardRecord& c : d.added)
            text += QStringLiteral("  + %1\n").arg(CardLine(c));
        for (const PlannedChange& c : d.changed)
            text += QStringLiteral("  ~ %1 (was %2)\n").arg(CardLine(c.after), CardLine(c.before));
        for (const CardRecord& c : d.removed)
            text += QStringLiteral("  - %1\n").arg(CardLine(c));
        for (const PlanConflict& c : d.conflicts)
            text +=
                QCoreApplication::translate(
                    "kestrovane-cli",
                    "  ! conflict: %1 on %2: the groups \"%3\" and \"%4\" give windows one card "
                    "cannot carry; the cards are left as they are\n")
                    .arg(c.person, d.device.LocalName, c.group, c.otherGroup);
    }
    // The summary is built once, so the text and the JSON carry the same sentence.
    const QString summary =
        plan.Empty() ? QCoreApplication::translate("kestrovane-cli", "No change.")
                     : QCoreApplication::translate(
                           "kestrovane-cli", "%1 cards to change on %2 devices, %3 conflicts.")
                           .arg(plan.Cards())
                           .arg(changedDevices)
                           .arg(conflicts);
    if (json) {
        json->insert("devices", devices);
        json->insert("cards", plan.Cards());
        json->insert("conflicts", conflicts);
        json->insert("summary", summary);
        return;
    }
    CCliContext::Print(text + summary + QLatin1Char('\n'));
    (void)context;
}

// Apply stores the plan, while Plan only computes it, so the same code prints both. With push,
// only the devices whose lists change are sent.
int PlanCommand(const CCliContext& context, const std::vector<std::string>& names, bool apply,
                bool push)
{
    std::vector<DeviceRecord> devices;
    int status = kExitOk;
    if (!ChooseDevices(names, devices, status))
        return status;
    const Result<PeoplePlan> plan = apply ? CPeople::Apply(&devices) : CPeople::Plan(&devices);
    if (!plan.Ok())
        return CCliContext::Fail(plan);
    QJsonObject json;
    // A null pointer selects text output, which is printed right away. The JSON is only filled
    // here and printed further down.
    PrintPlan(context, plan.value, context.json ? &json : nullptr);
    const std::vector<DeviceRecord> changed = CPeople::Changed(plan.value);
    if (apply && !context.json)
        context.Report(QCoreApplication::translate("kestrovane-cli", "%1 %2 cards on %3 devices.")
                           .arg(plan.message)
                           .arg(plan.value.Cards())
                           .arg(changed.size()));
    // With nothing to send, the plan's JSON is printed here. Otherwise it is handed to PushDevices
    // under "plan" and not printed here.
    if (!push || changed.empty()) {
        if (context.json)
            context.PrintJson(json);
        return kExitOk;
    }
    return PushDevices(context, changed, QJsonObject{{"plan", json}});
}

// One struct serves several person commands, and each uses only the fields it binds. The option
// pointers tell a value left out apart from a value given as empty.
struct PersonOptions {
    std::string name, newName, until, note;
    std::vector<std::string> codes;
    CLI::Option* newNameOption = nullptr;
    CLI::Option* untilOption = nullptr;
    CLI::Option* noteOption = nullptr;
    bool push = false;

    // A null pointer, or an option not given on the command line, yields nullopt, meaning keep the
    // current value. Modify's --until "" yields an empty string, which clears the end.
    std::optional<QString> Given(CLI::Option* option, const std::string& value) const
    {
        if (option && *option)
            return FromArg(value);
        return std::nullopt;
    }
};

// Removal from the store and its device lists happens first. With --push the changed devices are
// sent their lists, and each one is then read back.
int RemovePerson(const CCliContext& context, const PersonOptions& o)
{
    QStringList codes;
    // Codes receives the removed person's codes, which are used for the report and the read-back
    // check.
    const Result<SiteChange> removed = CPeople::RemovePerson(FromArg(o.name), &codes);
    if (!removed.Ok())
        return CCliContext::Fail(removed);
    const SiteChange& change = removed.value;
    if (!context.json)
        context.Report(QCoreApplication::translate("kestrovane-cli",
                                                   "%1 The codes %2 were removed from %3 devices.")
                           .arg(removed.message, codes.isEmpty() ? QCoreApplication::translate(
                                                                       "kestrovane-cli", "(none)")
                                                                 : codes.join(QLatin1Char(' ')))
                           .arg(change.changed.size()));
    QJsonArray changedJson;
    for (const DeviceRecord& d : change.changed)
        changedJson.append(QJsonObject{{"id", d.ID}, {"name", d.LocalName}});
    // Without --push, or with no device touched, the command ends after reporting.
    if (!o.push || change.changed.empty()) {
        if (context.json)
            context.PrintJson(QJsonObject{{"codes", QJsonArray::fromStringList(codes)},
                                          {"changed", changedJson}});
        return kExitOk;
    }
    // The push status is kept but can be overridden below. A device that fails the read-back turns
    // the result into kExitFailed even when the push itself succeeded.
    int status = PushDevices(context, change.changed,
                             QJsonObject{{"codes", QJsonArray::fromStringList(codes)}});
    // Each changed device's list read back: none may hold one of the codes.
    int holding = 0;
    for (const DeviceRecord& d : change.changed) {
        // Compare reads the device's list and compares it with the stored one. After removal, the
        // store no longer has the codes, so any code still on the device appears as only-on-device
        // or changed.
        const Result<FleetResult> read = CSiteTransfers::Compare(d);
        if (!read.Ok()) {
            // A device that cannot be read counts as still holding the codes, because the removal
            // cannot be confirmed.
            ++holding;
            CCliContext::Fail(kExitFailed, QCoreApplication::translate(
                                               "kestrovane-cli", "%1 could not be read back: %2")
                                               .arg(DescribeDevice(d), read.message));
            continue;
        }
        QStringList still;
        // Device codes are upper-cased before the lookup, and contains compares case-sensitively,
        // so the codes list must hold upper-case codes for a match.
        for (const CardRecord& c : read.value.diff.onlyOnDevice)
            if (codes.contains(c.Code.toUpper()))
                still << c.Code;
        for (const CardChange& c : read.value.diff.changed)
            if (codes.contains(c.device.Code.toUpper()))
                still << c.device.Code;
        if (!still.isEmpty()) {
            ++holding;
            CCliContext::Fail(kExitFailed,
                              QCoreApplication::translate("kestrovane-cli", "%1 still holds %2")
                                  .arg(DescribeDevice(d), still.join(QLatin1Char(' '))));
        }
    }
    if (holding > 0)
        return kExitFailed;
    if (!context.json)
        context.Report(
            QCoreApplication::translate("kestrovane-cli",
                                        "Read back: none of the %1 devices holds a code of %2.")
                .arg(change.changed.size())
                .arg(FromArg(o.name)));
    return status;
}

// Shared by adopt and sync. A failed result exits with Fail's status. Otherwise the report lines
// are printed and then the counts, or, in JSON mode, one object carrying both.
int Report(const CCliContext& context, const Result<PeopleReport>& r)
{
    if (!r.Ok())
        return CCliContext::Fail(r);
    if (context.json) {
        context.PrintJson(QJsonObject{{"lines", QJsonArray::fromStringList(r.value.lines)},
                                      {"added", r.value.added},
                                      {"changed", r.value.changed},
                                      {"removed", r.value.removed},
                                      {"summary", r.message}});
        return kExitOk;
    }
    QString text;
    for (const QString& line : r.value.lines)
        text += line + QLatin1Char('\n');
    CCliContext::Print(text);
    context.Report(r.value.Empty() ? QCoreApplication::translate("kestrovane-cli", "No change.")
                                   : QCoreApplication::translate(
                                         "kestrovane-cli", "%1 %2 added, %3 changed, %4 removed.")
                                         .arg(r.message)
                                         .arg(r.value.added)
                                         .arg(r.value.changed)
                                         .arg(r.value.removed));
    return kExitOk;
}

// Doors defaults to "1" because only devices add binds --doors, and remove still passes through
// the same struct. Names holds the people for members add and remove.
struct GroupOptions {
    std::string name, newName, days, start, end, device, doors = "1";
    std::vector<std::string> names;
    CLI::Option* newNameOption = nullptr;
    CLI::Option* daysOption = nullptr;
    CLI::Option* startOption = nullptr;
    CLI::Option* endOption = nullptr;

    // Must run on the command before Apply or ModifyGroup, because both dereference the three
    // window option pointers without checking for null.
    void AddWindow(CLI::App* command)
    {
        daysOption = command->add_option("--days", days,
                                         "Weekdays it opens on: all, none or a list such as "
                                         "Mon,Tue,Fri (default all)");
        startOption = command->add_option("--start", start, "Start time HH:MM (default 00:00)");
        endOption = command->add_option("--end", end, "End time HH:MM (default 23:59)");
    }
    // The window with the given options applied to `window`; the reason when one is wrong.
    QString Apply(CPeople::Window& window) const
    {
        // Only options actually given overwrite the window, so a caller can seed it with current
        // values. ParseDays reports a bad day list as text, and that stops the apply. Start and
        // end are only trimmed here.
        if (*daysOption) {
            const QString problem = CPeople::ParseDays(FromArg(days), window.day);
            if (!problem.isEmpty())
                return problem;
        }
        if (*startOption)
            window.start = FromArg(start).trimmed();
        if (*endOption)
            window.end = FromArg(end).trimmed();
        return QString();
    }
};

// The window is built only when a days, start or end option was given. It starts from the group's
// current days and hours, so the options left out keep their value. For a group open Mon-Fri
// 08:00-17:00, --end 18:00 gives Mon-Fri 08:00-18:00.
int ModifyGroup(const CCliContext& context, const GroupOptions& o)
{
    std::optional<CPeople::Window> window;
    if (*o.daysOption || *o.startOption || *o.endOption) {
        const Result<PeopleModel> loaded = CPeople::Load();
        PeopleModel model = loaded.value;
        // A group not found fails with kExitUsage before ModifyGroup is called.
        const GroupRecord* g = model.Group(FromArg(o.name));
        if (!g)
            return CCliContext::Fail(kExitUsage, QCoreApplication::translate(
                                                     "kestrovane-cli", "there is no group \"%1\"")
                                                     .arg(FromArg(o.name)));
        CPeople::Window w;
        std::copy(g->Day, g->Day + 7, w.day);
        w.start = g->TimeStart;
        w.end = g->TimeEnd;
        const QString problem = o.Apply(w);
        if (!problem.isEmpty())
            return CCliContext::Fail(kExitUsage, problem);
        window = w;
    }
    // An unset name and an unset window both mean keep the current value.
    std::optional<QString> newName;
    if (*o.newNameOption)
        newName = FromArg(o.newName);
    return Done(context, CPeople::ModifyGroup(FromArg(o.name), newName, window));
}

} // namespace

// Each callback only calls SetAction, so nothing touches the store until the chosen action runs
// after parsing. Context is captured by reference and must outlive that run.
void RegisterPeopleCommands(CLI::App& app, CCliContext& context)
{
    CLI::App* persons = app.add_subcommand("persons", "Card holders and their card codes");
    // The persons command does nothing alone, so exactly one subcommand is required.
    persons->require_subcommand(1);
    auto person = std::make_shared<PersonOptions>();

    CLI::App* add = persons->add_subcommand("add", "Add a person with their cards");
    add->add_option("NAME", person->name, "The name their cards carry")->required();
    add->add_option("--code", person->codes, "A card code (again for more)");
    person->untilOption =
        add->add_option("--until", person->until, "A visitor's last day, YYYY-MM-DD[THH:MM]");
    person->noteOption = add->add_option("--note", person->note, "A free note");
    add->callback([&context, person] {
        context.SetAction([&context, person] {
            // Until and note are passed as text even when left out, so an empty string stands for
            // none here, unlike in modify.
            return Done(context, CPeople::AddPerson(FromArg(person->name), Args(person->codes),
                                                    FromArg(person->until), FromArg(person->note)));
        });
    });

    auto changed = std::make_shared<PersonOptions>();
    CLI::App* modify = persons->add_subcommand("modify", "Change a person's name, end or note");
    modify->add_option("NAME", changed->name, "The person")->required();
    changed->newNameOption = modify->add_option("--name", changed->newName, "A new name");
    changed->untilOption = modify->add_option("--until", changed->until,
                                              "A visitor's last day, YYYY-MM-DD[THH:MM]; \"\" "
                                              "for none");
    changed->noteOption = modify->add_option("--note", changed->note, "A free note");
    modify->callback([&context, changed] {
        context.SetAction([&context, changed] {
            // Each optional field goes through Given, so only the options typed on the command
            // line are changed.
            return Done(context, CPeople::ModifyPerson(
                                     FromArg(changed->name),
                                     changed->Given(changed->newNameOption, changed->newName),
                                     changed->Given(changed->untilOption, changed->until),
                                     changed->Given(changed->noteOption, changed->note)));
        });
    });

    auto shown = std::make_shared<std::string>();
    persons->add_subcommand("list", "Every person with their codes and groups")
        ->callback([&context] {
            context.SetAction([&context] { return ListPersons(context, QString()); });
        });
    CLI::App* show = persons->add_subcommand("show", "One person");
    show->add_option("NAME", *shown, "The person")->required();
    show->callback([&context, shown] {
        context.SetAction([&context, shown] { return ListPersons(context, FromArg(*shown)); });
    });

    CLI::App* cards = persons->add_subcommand("cards", "A person's card codes");
    cards->require_subcommand(1);
    auto coded = std::make_shared<PersonOptions>();
    // Add and remove bind the same storage. Cards requires exactly one subcommand, so only one of
    // them fills it in a run.
    for (const bool adding : {true, false}) {
        CLI::App* c = cards->add_subcommand(adding ? "add" : "remove",
                                            adding ? "Give the person these codes"
                                                   : "Take these codes from the person");
        c->add_option("NAME", coded->name, "The person")->required();
        c->add_option("CODE", coded->codes, "Card codes")->required();
        c->callback([&context, coded, adding] {
            context.SetAction([&context, coded, adding] {
                return Done(context,
                            adding
                                ? CPeople::AddCodes(FromArg(coded->name), Args(coded->codes))
                                : CPeople::RemoveCodes(FromArg(coded->name), Args(coded->codes)));
            });
        });
    }

    auto removed = std::make_shared<PersonOptions>();
    CLI::App* remove = persons->add_subcommand(
        "remove", "Remove a person and each of their codes from every device's list");
    remove->add_option("NAME", removed->name, "The person")->required();
    remove->add_flag("--push", removed->push,
                     "Then send each changed device its list and read it back");
    remove->callback([&context, removed] {
        context.SetAction([&context, removed] { return RemovePerson(context, *removed); });
    });

    auto adoptDry = std::make_shared<bool>(false);
    CLI::App* adopt = persons->add_subcommand(
        "adopt", "One person per card name on the devices, with groups from the devices and "
                 "windows their cards share");
    // With --dry-run, Adopt only reports what it would make.
    adopt->add_flag("--dry-run", *adoptDry, "Print what it would make; store nothing");
    adopt->callback([&context, adoptDry] {
        context.SetAction(
            [&context, adoptDry] { return Report(context, CPeople::Adopt(*adoptDry)); });
    });

    struct SyncOptions {
        std::string file, max;
        bool dry = false;
    };
    auto synced = std::make_shared<SyncOptions>();
    CLI::App* sync = persons->add_subcommand(
        "sync", "Make the people and their memberships those of a CSV file "
                "(Name,Codes,Groups,Until; several in a field separated by ;)");
    sync->add_option("FILE", synced->file, "The CSV file")->required();
    sync->add_flag("--dry-run", synced->dry, "Print the difference; store nothing");
    // Kept as raw text, so a plain number or a percentage both reach Sync, which does the
    // checking.
    sync->add_option("--max-removals", synced->max,
                     "Refuse to remove more people than N or P% (default 10%)");
    sync->callback([&context, synced] {
        context.SetAction([&context, synced] {
            return Report(context,
                          CPeople::Sync(FromArg(synced->file), synced->dry, FromArg(synced->max)));
        });
    });

    CLI::App* groups =
        app.add_subcommand("groups", "Access groups: the devices, doors, days and hours they open");
    groups->require_subcommand(1);
    auto made = std::make_shared<GroupOptions>();
    CLI::App* gadd = groups->add_subcommand("add", "Add a group");
    gadd->add_option("NAME", made->name, "The group's name")->required();
    made->AddWindow(gadd);
    gadd->callback([&context, made] {
        context.SetAction([&context, made] {
            // The window starts from Window's own defaults, and the given options override it. A
            // bad day list fails with kExitUsage before anything is stored.
            CPeople::Window window;
            const QString problem = made->Apply(window);
            if (!problem.isEmpty())
                return CCliContext::Fail(kExitUsage, problem);
            return Done(context, CPeople::AddGroup(FromArg(made->name), window));
        });
    });
    auto gchanged = std::make_shared<GroupOptions>();
    CLI::App* gmodify = groups->add_subcommand("modify", "Change a group's name, days or hours");
    gmodify->add_option("NAME", gchanged->name, "The group")->required();
    gchanged->newNameOption = gmodify->add_option("--name", gchanged->newName, "A new name");
    gchanged->AddWindow(gmodify);
    gmodify->callback([&context, gchanged] {
        context.SetAction([&context, gchanged] { return ModifyGroup(context, *gchanged); });
    });
    auto gremoved = std::make_shared<std::string>();
    CLI::App* gremove = groups->add_subcommand("remove", "Remove a group (its members stay)");
    gremove->add_option("NAME", *gremoved, "The group")->required();
    gremove->callback([&context, gremoved] {
        context.SetAction([&context, gremoved] {
            return Done(context, CPeople::RemoveGroup(FromArg(*gremoved)));
        });
    });
    groups->add_subcommand("list", "Every group")->callback([&context] {
        context.SetAction([&context] { return ListGroups(context, QString()); });
    });
    auto gshown = std::make_shared<std::string>();
    CLI::App* gshow = groups->add_subcommand("show", "One group");
    gshow->add_option("NAME", *gshown, "The group")->required();
    gshow->callback([&context, gshown] {
        context.SetAction([&context, gshown] { return ListGroups(context, FromArg(*gshown)); });
    });

    CLI::App* gdevices = groups->add_subcommand("devices", "The devices a group opens");
    gdevices->require_subcommand(1);
    auto placed = std::make_shared<GroupOptions>();
    // Both subcommands bind one shared GroupOptions, and devices requires exactly one of them.
    // Only add binds --doors, so remove ignores it.
    for (const bool adding : {true, false}) {
        CLI::App* c = gdevices->add_subcommand(adding ? "add" : "remove",
                                               adding ? "Let the group open the device's doors"
                                                      : "Take the device from the group");
        c->add_option("GROUP", placed->name, "The group")->required();
        c->add_option("DEVICE", placed->device, "ID, name, MAC or IP")->required();
        if (adding)
            c->add_option("--doors", placed->doors,
                          "The doors it opens, digits of 1 to 3, e.g. 13 (default 1)");
        c->callback([&context, placed, adding] {
            context.SetAction([&context, placed, adding] {
                DeviceRecord device;
                int status = kExitOk;
                // A device name that cannot be resolved ends with kExitUsage, already reported,
                // and the group is not touched.
                if (!FindDevice(placed->device, device, status))
                    return status;
                return Done(context,
                            adding ? CPeople::SetGroupDevice(FromArg(placed->name), device,
                                                             FromArg(placed->doors))
                                   : CPeople::RemoveGroupDevice(FromArg(placed->name), device));
            });
        });
    }
    CLI::App* gmembers = groups->add_subcommand("members", "The people of a group");
    gmembers->require_subcommand(1);
    auto joined = std::make_shared<GroupOptions>();
    // As with devices, one shared GroupOptions holds the group and the list of names for whichever
    // of add and remove runs.
    for (const bool adding : {true, false}) {
        CLI::App* c = gmembers->add_subcommand(adding ? "add" : "remove",
                                               adding ? "Add people to the group"
                                                      : "Take people from the group");
        c->add_option("GROUP", joined->name, "The group")->required();
        c->add_option("NAME", joined->names, "The people")->required();
        c->callback([&context, joined, adding] {
            context.SetAction([&context, joined, adding] {
                return Done(
                    context,
                    adding ? CPeople::AddMembers(FromArg(joined->name), Args(joined->names))
                           : CPeople::RemoveMembers(FromArg(joined->name), Args(joined->names)));
            });
        });
    }

    // Devices lists the names to resolve, and push sends the changed devices their new lists after
    // storing. An empty device list means every stored device.
    struct PlanOptions {
        std::vector<std::string> devices;
        bool all = false;
        bool push = false;
    };
    auto planned = std::make_shared<PlanOptions>();
    CLI::App* plan = app.add_subcommand(
        "plan", "Each device's list as the people and groups make it, against the stored one: "
                "the cards to add, change and remove, and the conflicts");
    plan->add_option("DEVICE", planned->devices, "IDs, names, MACs or IPs (default all)");
    plan->add_flag("--all", planned->all, "Every stored device");
    plan->callback([&context, planned] {
        // Plan never stores and never pushes.
        context.SetAction(
            [&context, planned] { return PlanCommand(context, planned->devices, false, false); });
    });
    auto applied = std::make_shared<PlanOptions>();
    CLI::App* apply = app.add_subcommand("apply", "Store the plan as one operation");
    apply->add_option("DEVICE", applied->devices, "IDs, names, MACs or IPs (default all)");
    apply->add_flag("--all", applied->all, "Every stored device");
    apply->add_flag("--push", applied->push, "Then send each changed device its list");
    apply->callback([&context, applied] {
        context.SetAction([&context, applied] {
            // Apply stores the plan, and pushes too when --push was given.
            return PlanCommand(context, applied->devices, true, applied->push);
        });
    });
}
