// kestrovane-agent: runs for one site what the window runs for its PC, the
// device link on the site's own interfaces with the on-line marks, and the
// pushes of the devices it hears, for a store server shared with the office.
// It connects outward only: to the store server and to its LAN's devices.
#include "agent/SiteAgent.h"
#include "base/CommControl.h"
#include "base/CommandLine.h"
#include "base/HistorySource.h"
#include "base/LogEcho.h"
#include "base/PrivateFiles.h"
#include "base/Translations.h"
#include "usecase/Agents.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <clocale>
#include <cstdio>

namespace {

int Fail(const QString& text)
{
    std::fprintf(stderr, "kestrovane-agent: %s\n", text.toUtf8().constData());
    return 1;
}

// Tests only: a shorter heartbeat than the agents' 10 s.
int HeartbeatPeriodS()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("KV_AGENT_HEARTBEAT_S", &ok);
    return ok && s > 0 ? s : CAgentWork::kHeartbeatS;
}

} // namespace

int main(int argc, char** argv)
{
    KeepNewFilesPrivate();
    CLI::App options{"The site agent: serves the door phones of its own LAN for a shared store "
                     "server.",
                     "kestrovane-agent"};
    std::string dir, store, name;
    int jobs = CSiteTransfers::kDefaultJobs;
    options
        .add_option("--dir", dir,
                    "Program directory to work in (its settings file config/Setting.ini holds "
                    "[Store] URL, [Network] and the devices' [HttpAuth] credentials); default: "
                    "as for kestrovane")
        ->option_text("DIR");
    options
        .add_option("--store", store,
                    "The store server, postgresql://HOST/DATABASE; default: [Store] URL of the "
                    "settings file. The database file is refused: an agent works for a shared "
                    "store")
        ->option_text("URL");
    options.add_option("--name", name, "The agent's name in the store; default: the host name")
        ->option_text("NAME");
    options.add_option("--jobs", jobs, "Devices pushed at once")
        ->capture_default_str()
        ->check(CLI::Range(1, CSiteTransfers::kMaxJobs));
    if (const auto status = ParseCommandLine(options, argc, argv))
        return *status;

    QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    CTranslations::Install();
    // Its own lines ("agent NAME: ...") and every error; not a line per packet.
    LogAlsoToStandardError(true, QStringLiteral("agent "));
    CHistorySource::SetProgram(QStringLiteral("kestrovane-agent"));
    CHistorySource::SetProcessLabel(QStringLiteral("agent"));

    QString agentName = QString::fromStdString(name).trimmed();
    const QString unusable = CAgentWork::UseProgramDir(QString::fromStdString(dir), agentName);
    if (!unusable.isEmpty())
        return Fail(unusable);
    // Refused before anything is opened.
    const QString refused = CAgentWork::RefusedStore(QString::fromStdString(store));
    if (!refused.isEmpty())
        return Fail(refused);
    // Diagnostics go to the log channel as well as to standard error.
    if (CCommControl::GetInstance()->Channel().LocalPort() < 0)
        CCommControl::GetInstance()->Channel().Open();

    CSiteAgent agent(agentName, jobs, HeartbeatPeriodS());
    const QString error = agent.Start();
    if (!error.isEmpty())
        return Fail(error);
    return application.exec();
}
