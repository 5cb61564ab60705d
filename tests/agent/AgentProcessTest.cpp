// kestrovane-agent as a site runs it: the real program on a PostgreSQL store
// of the test's own, a simulated door phone on loopback, and the command line
// as the office that reaches no device itself.
#include "CliRun.h"
#include "base/IniFile.h"
#include "cardlist/RfKeyXml.h"
#include "store/StoreBackend.h"
#include "support/PgTestServer.h"
#include "support/TestProgramDir.h"
#include "usecase/DeviceTransfer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>

namespace {

const QString kDatabase = QStringLiteral("kvagent");
const QString kMac = QStringLiteral("0C1105000001");

class AgentProcess : public testing::Test {
protected:
    void SetUp() override
    {
        m_url = PgTestServer::Get().FreshDatabase(kDatabase);
        ASSERT_EQ(Cli({"devices", "add", "Gate", "127.0.1.1", kMac}).exitCode, 0);
        // The door phone starts with an empty list.
        ASSERT_EQ(WriteRfxmlFile(nullptr, CardsFile().toUtf8().constData()), 0);
        QFile config(m_work.filePath("devices.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("mac=%1 ip=127.0.1.1 firmware=20.1.2 cards=%2 %3\n")
                         .arg(kMac, CardsFile(), SimOptions())
                         .toUtf8());
        config.close();
        m_devsim.start(QStringLiteral(KV_DEVSIM), {"--config", config.fileName()});
        ASSERT_TRUE(m_devsim.waitForReadyRead(10000))
            << m_devsim.readAllStandardError().toStdString();
        ASSERT_TRUE(m_devsim.readLine().startsWith("ready"));
    }

    void TearDown() override
    {
        for (QProcess* p : {&m_agent, &m_devsim}) {
            p->terminate();
            p->waitForFinished(30000);
        }
    }

    // The simulated door phone's own settings (devsim key=value pairs).
    virtual QString SimOptions() const { return QString(); }
    QString CardsFile() const { return m_work.filePath("gate.xml"); }
    QString AgentDir() const { return m_work.filePath("agent"); }

    CliResult Cli(const QStringList& args)
    {
        return RunCli(m_office.Path(), QStringList{"--store", m_url} + args);
    }
    QJsonArray CliJson(const QStringList& args)
    {
        return RunCliJson(m_office.Path(), QStringList{"--store", m_url} + args).array();
    }
    QJsonObject Gate()
    {
        const QJsonArray devices = CliJson({"devices", "list"});
        return devices.isEmpty() ? QJsonObject() : devices[0].toObject();
    }

    // The store from the command line, or with `fromSettings` from the
    // agent's settings file, as a service has it.
    void StartAgent(bool fromSettings = false)
    {
        m_said.clear();
        QStringList args{"--dir", AgentDir(), "--name", "site-a"};
        if (fromSettings) {
            QDir().mkpath(AgentDir() + "/config");
            ASSERT_EQ(
                CIniFile(AgentDir() + "/config/Setting.ini").WriteString("Store", "URL", m_url), 0);
        } else {
            args << "--store" << m_url;
        }
        m_agent.start(QStringLiteral(KV_AGENT), args);
        ASSERT_TRUE(m_agent.waitForStarted(10000));
    }

    // Waits for the agent to write `text` on standard error (its log); the
    // guard only stops a test that would hang.
    bool AgentSays(const QString& text)
    {
        const QDeadlineTimer guard(60000);
        while (!m_said.contains(text)) {
            if (guard.hasExpired() || m_agent.state() == QProcess::NotRunning) {
                m_said += QString::fromUtf8(m_agent.readAllStandardError());
                return m_said.contains(text);
            }
            m_agent.waitForReadyRead(1000);
            m_said += QString::fromUtf8(m_agent.readAllStandardError());
        }
        return true;
    }

    QByteArray DeviceCards() const
    {
        QFile f(CardsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_work;
    TestProgramDir m_office;
    QString m_url;
    QProcess m_devsim;
    QProcess m_agent;
    QString m_said;
};

TEST_F(AgentProcess, PushesAChangeOfADeviceItHearsWithNobodyPressingAButton)
{
    StartAgent();
    ASSERT_TRUE(AgentSays("hears device " + kMac)) << m_said.toStdString();
    const QJsonArray agents = CliJson({"agents", "list"});
    ASSERT_EQ(agents.size(), 1);
    EXPECT_EQ(agents[0]["name"].toString(), "site-a");
    EXPECT_TRUE(agents[0]["up"].toBool());
    EXPECT_EQ(agents[0]["devices"].toInt(), 1);
    EXPECT_FALSE(agents[0]["version"].toString().isEmpty());
    // (Its on-line mark itself is cleared at each invitation until the next
    // report, as the window's is.)
    QJsonObject gate = Gate();
    EXPECT_NE(gate["state"].toString(), "unknown");
    EXPECT_EQ(gate["agent"].toString(), "site-a");
    EXPECT_TRUE(gate["agentUp"].toBool());

    ASSERT_EQ(Cli({"cards", "grant", "Holder", "11223344", "--to", "Gate"}).exitCode, 0);
    const CliResult settled = Cli({"agents", "wait", "Gate", "--timeout", "120"});
    ASSERT_EQ(settled.exitCode, 0) << settled.err.toStdString();
    EXPECT_TRUE(DeviceCards().contains("11223344"));
    const QJsonArray pushes = CliJson({"agents", "pushes", "--device", "Gate"});
    ASSERT_FALSE(pushes.isEmpty());
    EXPECT_TRUE(pushes[0]["ok"].toBool());
    EXPECT_EQ(pushes[0]["agent"].toString(), "site-a");
    EXPECT_TRUE(pushes[0]["requestedBy"].toString().isEmpty());
    EXPECT_FALSE(Gate()["pending"].toBool());

    // Update To Device from the office is handed to the agent and shows its result.
    const CliResult pushed = Cli({"--json", "push", "Gate"});
    ASSERT_EQ(pushed.exitCode, 0) << pushed.err.toStdString();
    EXPECT_TRUE(pushed.err.contains("handed to agent site-a")) << pushed.err.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(pushed.out).object();
    EXPECT_EQ(result["done"].toInt(), 1);
    EXPECT_EQ(result["devices"][0]["message"].toString(), "Updating Succeeded.");
    const QJsonArray after = CliJson({"agents", "pushes", "--device", "Gate"});
    ASSERT_EQ(after.size(), pushes.size() + 1);
    EXPECT_FALSE(after[0]["requestedBy"].toString().isEmpty());
    EXPECT_TRUE(after[0]["ok"].toBool());

    // So is the window's Update To Device.
    ASSERT_TRUE(OpenStoreAt(m_url).isEmpty());
    const Result<TransferDetail> window =
        CDeviceTransfer::UpdateTo(Gate()["id"].toInt(), "127.0.1.1", kMac);
    CloseStore();
    EXPECT_TRUE(window.Ok()) << window.message.toStdString();
    EXPECT_EQ(window.message, "Updating Succeeded.");
    EXPECT_EQ(window.value.cards, 1);
    EXPECT_EQ(CliJson({"agents", "pushes", "--device", "Gate"}).size(), after.size() + 1);
}

// A door phone that asks for a password the agent does not have yet.
class AgentProcessWithAuth : public AgentProcess {
protected:
    QString SimOptions() const override
    {
        return QStringLiteral("auth=basic user=door password=s3cret");
    }
};

TEST_F(AgentProcessWithAuth, RecordsAFailedPushWithItsReasonAndUsesItsOwnCredentials)
{
    StartAgent();
    ASSERT_TRUE(AgentSays("hears device " + kMac)) << m_said.toStdString();
    ASSERT_EQ(Cli({"cards", "grant", "Holder", "11223344", "--to", "Gate"}).exitCode, 0);
    const CliResult failed = Cli({"agents", "wait", "Gate", "--timeout", "120"});
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_TRUE(failed.err.contains("A push failed")) << failed.err.toStdString();
    const QJsonObject push = CliJson({"agents", "pushes", "--device", "Gate"}).at(0).toObject();
    EXPECT_FALSE(push["ok"].toBool());
    EXPECT_EQ(push["message"].toString(), "Authentication failed.");
    EXPECT_EQ(push["httpStatus"].toInt(), 401);
    EXPECT_TRUE(Gate()["pending"].toBool());

    // The credentials go into the agent's own settings file, and a reload
    // tries the failed push again.
    const CliResult auth = RunCli(
        AgentDir(), {"settings", "auth", "--mode", "basic", "--user", "door", "--password-stdin"},
        "s3cret\n");
    ASSERT_EQ(auth.exitCode, 0) << auth.err.toStdString();
    QFile settings(AgentDir() + "/config/Setting.ini");
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("Password=s3cret"));
    ::kill(pid_t(m_agent.processId()), SIGHUP);
    const CliResult settled = Cli({"agents", "wait", "Gate", "--timeout", "120"});
    ASSERT_EQ(settled.exitCode, 0) << settled.err.toStdString() << m_said.toStdString();
    EXPECT_TRUE(DeviceCards().contains("11223344"));
}

TEST_F(AgentProcess, AnAgentDownLeavesItsDevicesUnknownAndItsWorkForItsRestart)
{
    StartAgent();
    ASSERT_TRUE(AgentSays("hears device " + kMac)) << m_said.toStdString();
    ASSERT_EQ(Cli({"cards", "grant", "Holder", "11223344", "--to", "Gate"}).exitCode, 0);
    ASSERT_EQ(Cli({"agents", "wait", "Gate", "--timeout", "120"}).exitCode, 0);

    // Killed, and silent for three heartbeats (made so on the store's clock).
    m_agent.kill();
    ASSERT_TRUE(m_agent.waitForFinished(10000));
    ASSERT_FALSE(
        PgTestServer::Get()
            .Admin("update Agents set Heartbeat = now() - interval '31 seconds'", kDatabase)
            .startsWith("ERROR"));
    QJsonObject gate = Gate();
    EXPECT_EQ(gate["state"].toString(), "unknown");
    EXPECT_FALSE(gate["online"].toBool());
    EXPECT_EQ(gate["agent"].toString(), "site-a");
    EXPECT_FALSE(gate["agentUp"].toBool());
    EXPECT_FALSE(CliJson({"agents", "list"}).at(0)["up"].toBool());
    const CliResult table = Cli({"devices", "list"});
    EXPECT_TRUE(table.out.contains("unknown")) << table.out.toStdString();

    // A revoke made meanwhile stays pending, and the restarted agent pushes it.
    ASSERT_EQ(Cli({"cards", "revoke", "11223344", "--from", "Gate"}).exitCode, 0);
    EXPECT_TRUE(Gate()["pending"].toBool());
    EXPECT_TRUE(DeviceCards().contains("11223344"));
    StartAgent();
    const CliResult settled = Cli({"agents", "wait", "Gate", "--timeout", "120"});
    ASSERT_EQ(settled.exitCode, 0) << settled.err.toStdString() << m_said.toStdString();
    EXPECT_FALSE(DeviceCards().contains("11223344"));
}

TEST_F(AgentProcess, ReloadsOnHangUpAndStopsCleanlyOnTerminate)
{
    StartAgent(true);
    ASSERT_TRUE(AgentSays("hears device " + kMac)) << m_said.toStdString();
    EXPECT_FALSE(CliJson({"agents", "list"}).at(0)["interfaces"].toArray().isEmpty());
    // Its settings file was made an agent's when it made the directory.
    const CIniFile settings(AgentDir() + "/config/Setting.ini");
    EXPECT_EQ(settings.ReadString("Agent", "Name", QString(), 64), "site-a");

    // An interface limit that names nothing here: after the reload the agent
    // invites on none, and says so in the store.
    ASSERT_EQ(settings.WriteString("Network", "Interfaces", "203.0.113.99"), 0);
    ::kill(pid_t(m_agent.processId()), SIGHUP);
    ASSERT_TRUE(AgentSays("settings reloaded")) << m_said.toStdString();
    EXPECT_TRUE(CliJson({"agents", "list"}).at(0)["interfaces"].toArray().isEmpty());
    EXPECT_EQ(m_agent.state(), QProcess::Running);
    // Another store named: the agent says it keeps the one it opened.
    ASSERT_EQ(settings.WriteString("Store", "URL", "postgresql://192.0.2.1/elsewhere"), 0);
    ::kill(pid_t(m_agent.processId()), SIGHUP);
    ASSERT_TRUE(AgentSays("keeps working for the one it opened")) << m_said.toStdString();
    EXPECT_TRUE(CliJson({"agents", "list"}).at(0)["up"].toBool());

    ::kill(pid_t(m_agent.processId()), SIGTERM);
    ASSERT_TRUE(m_agent.waitForFinished(30000));
    EXPECT_EQ(m_agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_agent.exitCode(), 0) << m_said.toStdString();
    // Down at once, its on-line marks gone.
    EXPECT_FALSE(CliJson({"agents", "list"}).at(0)["up"].toBool());
    EXPECT_EQ(PgTestServer::Get().Admin("select count(*) from OnlineMarks", kDatabase), "0");
    EXPECT_EQ(Gate()["state"].toString(), "unknown");
}

TEST_F(AgentProcess, RefusesTheDatabaseFile)
{
    for (const QStringList& store : {QStringList{}, QStringList{"--store", "sqlite"}}) {
        QProcess agent;
        agent.start(QStringLiteral(KV_AGENT), QStringList{"--dir", AgentDir()} + store);
        ASSERT_TRUE(agent.waitForFinished(30000));
        EXPECT_EQ(agent.exitCode(), 1);
        const QString said = QString::fromUtf8(agent.readAllStandardError());
        EXPECT_TRUE(said.contains("An agent works for a shared store server"))
            << said.toStdString();
    }
    EXPECT_TRUE(CliJson({"agents", "list"}).isEmpty());
}

} // namespace
