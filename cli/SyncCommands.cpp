/*
 * Builds the pull, push and diff commands that act on many devices, plus the reporting they share.
 * Each command's callback queues RunSync. RunSync picks the devices by name, --all/--online,
 * --agent or --pending, and turns a dry-run push into a diff. RunEngine then drives a
 * CSiteTransfers engine with a progress line and a Ctrl-C hook, sending pushes through the agents.
 * ReportFleet renders the resulting FleetSummary as a table, as JSON or as a dated watch report,
 * and derives the exit status. PushDevices lets other commands reuse this path.
 */
#include "cli/SyncCommands.h"

#include "cli/CardJson.h"
#include "cli/CliContext.h"
#include "usecase/Agents.h"
#include "usecase/CoreTexts.h"
#include "usecase/DeviceSelector.h"
#include "usecase/History.h"
#include "usecase/SiteCards.h"
#include "usecase/SiteTransfers.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The engine now running, for the signal handler; set only while RunEngine runs, null otherwise.
CSiteTransfers* g_running = nullptr;

// The first Ctrl-C lets running transfers end and starts no more; a second one
// ends the program as usual.
void OnInterrupt(int)
{
    if (g_running)
        g_running->RequestStop();
    // The handler removes itself here, so the next SIGINT gets the default action.
    std::signal(SIGINT, SIG_DFL);
}

// Parsed options of one sync command; dryRun and pending stay false except on push, the only
// command that registers them.
struct SyncOptions {
    std::vector<std::string> devices;
    bool all = false;
    bool online = false;
    bool dryRun = false;
    bool report = false; // diff: the nightly watch's report
    bool pending = false;
    std::string agent; // the devices this agent heard last
};

// NotStarted leaves the switch for the shared return, so every enumerator gets a name.
QString OutcomeName(FleetOutcome outcome)
{
    switch (outcome) {
    case FleetOutcome::Done:
        return QStringLiteral("done");
    case FleetOutcome::Failed:
        return QStringLiteral("failed");
    case FleetOutcome::NotStarted:
        break;
    }
    return QStringLiteral("not started");
}

QString Describe(const FleetTarget& d)
{
    return QStringLiteral("ID %1 \"%2\" %3 %4").arg(d.ID).arg(d.LocalName, d.IP, d.MAC);
}

// Cards found on one side only are listed whole; a changed card gives its code, the names of the
// differing fields and both versions.
QJsonObject DiffJson(const CardListDiff& diff)
{
    QJsonArray onlyOnDevice, onlyStored, changed;
    for (const CardRecord& c : diff.onlyOnDevice)
        onlyOnDevice.append(CardJson(c));
    for (const CardRecord& c : diff.onlyStored)
        onlyStored.append(CardJson(c));
    for (const CardChange& c : diff.changed)
        changed.append(QJsonObject{{"code", c.stored.Code},
                                   {"fields", QJsonArray::fromStringList(CardFieldNames(c.fields))},
                                   {"device", CardJson(c.device)},
                                   {"stored", CardJson(c.stored)}});
    return {{"onlyOnDevice", onlyOnDevice}, {"onlyStored", onlyStored}, {"changed", changed}};
}

// The diff is added only when the caller asks for it and the device finished.
QJsonObject ResultJson(const FleetResult& r, bool withDiff)
{
    QJsonObject o{{"id", r.device.ID},
                  {"name", r.device.LocalName},
                  {"ip", r.device.IP},
                  {"mac", r.device.MAC},
                  {"outcome", OutcomeName(r.outcome)},
                  {"message", r.message},
                  {"httpStatus", int(r.httpStatus)},
                  {"cards", r.cards}};
    if (withDiff && r.outcome == FleetOutcome::Done)
        o.insert("diff", DiffJson(r.diff));
    return o;
}

QString DiffText(const FleetResult& r)
{
    const CardListDiff& d = r.diff;
    // A device that matches the store gets a single line with its card count.
    if (d.Empty())
        return QCoreApplication::translate("kestrovane-cli", "%1: the same %2 cards\n")
            .arg(Describe(r.device))
            .arg(r.cards);
    QString text = QCoreApplication::translate(
                       "kestrovane-cli", "%1: %2 only on the device, %3 only stored, %4 differ\n")
                       .arg(Describe(r.device))
                       .arg(d.onlyOnDevice.size())
                       .arg(d.onlyStored.size())
                       .arg(d.changed.size());
    // Line breaks inside a card name are written as \n so each card stays on one output line.
    const auto card = [](const CardRecord& c) {
        return QStringLiteral("%1 \"%2\"").arg(c.Code, QString(c.Name).replace('\n', "\\n"));
    };
    for (const CardRecord& c : d.onlyOnDevice)
        text += QCoreApplication::translate("kestrovane-cli", "  + %1 only on the device\n")
                    .arg(card(c));
    for (const CardRecord& c : d.onlyStored)
        text += QCoreApplication::translate("kestrovane-cli", "  - %1 only stored\n").arg(card(c));
    for (const CardChange& c : d.changed)
        text += QCoreApplication::translate("kestrovane-cli", "  ~ %1 differs in %2\n")
                    .arg(card(c.stored), CardFieldNames(c.fields).join(QLatin1String(", ")));
    return text;
}

// "12/20 devices, 3400 cards stored" over itself on a terminal's standard error.
class ProgressLine {
public:
    // The caller decides shown: off when quiet or when standard error is not a terminal.
    ProgressLine(bool shown, const char* verb) : m_shown(shown), m_verb(verb) {}
    void Show(const FleetProgress& p)
    {
        if (!m_shown)
            return;
        // \r returns to the start of the line and \033[K erases whatever an earlier, longer line
        // left after it.
        std::fprintf(stderr, "\r%d/%d devices, %lld cards %s\033[K", p.done, p.total, p.cards,
                     m_verb);
        std::fflush(stderr);
        m_dirty = true;
    }
    void End()
    {
        // Clears only when something was drawn, so a run without progress leaves standard error
        // untouched.
        if (m_dirty)
            std::fputs("\r\033[K", stderr);
    }

private:
    bool m_shown;
    const char* m_verb;
    bool m_dirty = false;
};

// Runs the operation on the devices through the fleet engine, with a progress
// line on a terminal; the first Ctrl-C starts no further device.
FleetSummary RunEngine(const CCliContext& context, FleetOperation operation,
                       const std::vector<DeviceRecord>& chosen)
{
    // The engine lives in this stack frame, which is why g_running is cleared before returning.
    CSiteTransfers engine(context.jobs);
    // The verb follows the operation, e.g. "3/10 devices, 120 cards sent" for a push.
    ProgressLine progress(!context.quiet && isatty(STDERR_FILENO),
                          operation == FleetOperation::Pull   ? "stored"
                          : operation == FleetOperation::Push ? "sent"
                                                              : "compared");
    engine.SetProgress([&progress](const FleetProgress& p) { progress.Show(p); });
    g_running = &engine;
    // Installed after g_running is set, so a Ctrl-C that reaches the handler finds this engine.
    std::signal(SIGINT, OnInterrupt);
    FleetSummary summary;
    if (operation == FleetOperation::Push) {
        // A device an agent serves is pushed by its agent; this one waits for its result.
        summary = CAgents::Push(chosen, context.jobs, &engine,
                                [&context](const DeviceRecord& d, const QString& agent) {
                                    // The callback only prints a note; which devices go to an
                                    // agent is decided inside CAgents::Push.
                                    context.Note(QCoreApplication::translate(
                                                     "kestrovane-cli",
                                                     "%1: handed to agent %2, waiting for its "
                                                     "result.")
                                                     .arg(DescribeDevice(d), agent));
                                })
                      .value;
    } else {
        // Pull and diff go straight to the engine.
        summary = engine.Run(operation, chosen).value;
    }
    // Ctrl-C gets its default action back, and the pointer is dropped before the engine goes out
    // of scope.
    std::signal(SIGINT, SIG_DFL);
    g_running = nullptr;
    progress.End();
    return summary;
}

int RunSync(const CCliContext& context, FleetOperation operation, bool dryRun, const SyncOptions& o)
{
    QStringList names;
    for (const std::string& n : o.devices)
        names << FromArg(n);
    std::vector<DeviceRecord> chosen;
    QString error;
    // --agent and --pending each choose the devices themselves, so combining either with names,
    // --all, --online or each other is a usage error; --agent is checked first.
    if (!o.agent.empty()) {
        if (!names.isEmpty() || o.all || o.online || o.pending)
            return CCliContext::Fail(
                kExitUsage, QCoreApplication::translate("kestrovane-cli",
                                                        "--agent chooses the devices itself"));
        chosen = CAgents::DevicesOf(FromArg(o.agent));
        // An agent that heard no device is a usage error, not an empty run.
        if (chosen.empty())
            return CCliContext::Fail(
                kExitUsage,
                QCoreApplication::translate("kestrovane-cli", "No device was heard by agent %1.")
                    .arg(FromArg(o.agent)));
    } else if (o.pending) {
        if (!names.isEmpty() || o.all || o.online)
            return CCliContext::Fail(
                kExitUsage, QCoreApplication::translate("kestrovane-cli",
                                                        "--pending chooses the devices itself"));
        chosen = CSiteCards::Pending();
        // Nothing pending counts as success; JSON output keeps the devices/done/failed shape with
        // an empty list.
        if (chosen.empty()) {
            if (context.json)
                context.PrintJson(QJsonObject{{"devices", QJsonArray()},
                                              {"done", 0},
                                              {"failed", 0},
                                              {"summary", QStringLiteral("no device is pending")}});
            else
                context.Report(QCoreApplication::translate("kestrovane-cli",
                                                           "No device has changes to send."));
            return kExitOk;
        }
    } else if (!CDeviceSelector().Choose(names, o.all, o.online, chosen, error)) {
        return CCliContext::Fail(kExitUsage, error);
    }
    // push --dry-run becomes a diff, so nothing is sent and the exit status follows the diff
    // rules.
    if (dryRun)
        operation = FleetOperation::Diff;
    // o.report can be true only for diff, the one command that registers --report.
    return ReportFleet(context, RunEngine(context, operation, chosen), QJsonObject(), o.report);
}

} // namespace

int PushDevices(const CCliContext& context, const std::vector<DeviceRecord>& devices,
                const QJsonObject& extra)
{
    // Goes through the same engine as push, so Ctrl-C, progress and agent hand-off behave the same
    // way.
    return ReportFleet(context, RunEngine(context, FleetOperation::Push, devices), extra);
}

int ReportFleet(const CCliContext& context, const FleetSummary& summary, const QJsonObject& extra,
                bool watchReport)
{
    const FleetOperation operation = summary.operation;
    const bool compared = operation == FleetOperation::Diff;
    QJsonArray devices;
    int differing = 0;
    // differing counts finished devices with a non-empty diff and grows only in a diff run; e.g.
    // 10 devices compared with 2 differing gives 2.
    for (const FleetResult& r : summary.results) {
        devices.append(ResultJson(r, compared));
        if (compared && r.outcome == FleetOutcome::Done && !r.diff.Empty())
            ++differing;
    }
    // The object has the same keys for every operation; differs is false outside a diff.
    QJsonObject json{{"devices", devices},
                     {"done", summary.done},
                     {"failed", summary.failed},
                     {"notStarted", summary.notStarted},
                     {"cards", double(summary.cards)},
                     {"stopped", summary.stopped},
                     {"differs", compared && summary.AnyDifference()},
                     {"summary", summary.Line()}};
    // Members of extra are added last and replace any key of the same name.
    for (auto i = extra.begin(); i != extra.end(); ++i)
        json.insert(i.key(), i.value());
    // A watch report goes to a file even with --json; only one summary line reaches standard
    // output.
    if (watchReport) {
        // The history's head, kept apart from the store, for verify to hold
        // the history to later.
        json.insert("history", CHistory::HeadJson());
        // For the journal: one line; the details go to the report file.
        const QDateTime now = QDateTime::currentDateTime();
        const QString line =
            QStringLiteral("Watch %1: %2, %3 differ from the store")
                .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm")), summary.Line())
                .arg(differing);
        const QString path = SaveWatchReport(json, line, differing, now);
        // An empty path means the report was not saved; the failure names the reports directory.
        if (path.isEmpty())
            return CCliContext::Fail(kExitFailed, QCoreApplication::translate(
                                                      "kestrovane-cli", "the report could not be "
                                                                        "written to %1")
                                                      .arg(WatchReportsDir()));
        CCliContext::Print(
            QCoreApplication::translate("kestrovane-cli", "%1; report %2\n").arg(line, path));
    } else if (context.json) {
        context.PrintJson(json);
    } else {
        QString text;
        std::vector<QStringList> rows;
        for (const FleetResult& r : summary.results) {
            if (compared && r.outcome == FleetOutcome::Done)
                text += DiffText(r);
            // An unstarted device shows "not started", others their translated message; the HTTP
            // cell stays blank when the status is zero.
            rows.push_back({QString::number(r.device.ID), r.device.LocalName, r.device.IP,
                            r.outcome == FleetOutcome::NotStarted ? OutcomeName(r.outcome)
                                                                  : TranslatedCoreText(r.message),
                            r.httpStatus ? QString::number(r.httpStatus) : QString(),
                            QString::number(r.cards)});
        }
        // With --quiet the per-device lines are dropped unless some device failed; the summary
        // line below is printed either way.
        if (!context.quiet || summary.failed > 0) {
            if (compared)
                CCliContext::Print(text);
            CCliContext::PrintTable({"ID", "Name", "IP", "Result", "HTTP", "Cards"}, rows);
        }
        CCliContext::Print(summary.Line() + QLatin1Char('\n'));
    }
    // A Ctrl-C that left devices unstarted wins over failures, and failures win over differences.
    // A stop after the last device had started returns as if there had been no stop.
    if (summary.stopped && summary.notStarted > 0)
        return kExitStopped;
    if (summary.failed > 0)
        return kExitFailed;
    return compared && summary.AnyDifference() ? kExitDiffers : kExitOk;
}

namespace {

CLI::App* AddSyncCommand(CLI::App& app, CCliContext& context, const char* name,
                         const char* description, FleetOperation operation)
{
    // Each command gets its own options object, kept alive by the callbacks.
    auto o = std::make_shared<SyncOptions>();
    CLI::App* command = app.add_subcommand(name, description);
    command->add_option("DEVICE", o->devices, "IDs, names, MACs or IPs");
    command->add_flag("--all", o->all, "Every stored device");
    command->add_flag("--online", o->online, "Every device the store holds as on-line");
    // --dry-run and --pending exist only on push.
    if (operation == FleetOperation::Push) {
        command->add_flag("--dry-run", o->dryRun,
                          "Only show how each device's list differs from the stored one");
        command->add_flag("--pending", o->pending,
                          "Every device whose stored list changed since it last had it");
    }
    command
        ->add_option("--agent", o->agent,
                     "The devices this agent heard last (an agent's nightly watch runs "
                     "diff --report --agent NAME with the agent's program directory)")
        ->option_text("NAME");
    // --report exists only on diff.
    if (operation == FleetOperation::Diff)
        command->add_flag(
            "--report", o->report,
            "The nightly watch: write the result as JSON to Reports/watch-<time>.json "
            "in the program directory and print one summary line");
    // The callback only queues RunSync; o->dryRun is read when the action runs, after every option
    // is parsed.
    command->callback([&context, o, operation] {
        context.SetAction(
            [&context, o, operation] { return RunSync(context, operation, o->dryRun, *o); });
    });
    return command;
}

} // namespace

void RegisterSyncCommands(CLI::App& app, CCliContext& context)
{
    // The three commands differ only in their operation and in the options AddSyncCommand adds for
    // it.
    AddSyncCommand(app, context, "pull",
                   "Update From Device: fetch each device's card list into the store",
                   FleetOperation::Pull);
    AddSyncCommand(app, context, "push", "Update To Device: send each device its stored cards",
                   FleetOperation::Push);
    AddSyncCommand(app, context, "diff",
                   "Compare each device's card list with the stored one by code (status 1 when "
                   "any differs)",
                   FleetOperation::Diff);
}
