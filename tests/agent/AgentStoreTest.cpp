// The agents' tables on both stores: registration and heartbeats read against
// the store's own clock, which agent heard each device, and the pushes asked
// and recorded.
#include "store/AgentStore.h"
#include "store/DbAccess.h"
#include "store/DeviceFields.h"
#include "support/StoreBackends.h"
#include "usecase/Agents.h"

#include <QSet>

namespace {

class AgentStore : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        for (const auto& [name, ip, mac] : {std::tuple{"Gate", "198.51.100.11", "0C1105000001"},
                                            std::tuple{"Lobby", "198.51.100.12", "0C1105000002"},
                                            std::tuple{"Yard", "203.0.113.21", "0C1105000003"}}) {
            DeviceFields fields{name, ip, mac, "20.1.2"};
            ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(NewDeviceRecord(fields)), 0);
        }
        DeviceRecord* all = CDbAccess::GetInstance()->ListDevices(QString());
        for (const DeviceRecord* d = all; d; d = d->next)
            ids[d->MAC] = d->ID;
        FreeDeviceList(all);
    }

    static CAgentStore::Agent Agent(const QString& name, int periodS = 10)
    {
        CAgentStore::Agent a;
        a.name = name;
        a.host = name + ".example";
        a.version = "1.0";
        a.interfaces = QStringList{"lan0 198.51.100.2"};
        a.subnets = QStringList{"198.51.100.0/24"};
        a.periodS = periodS;
        return a;
    }

    // The agent's last heartbeat `seconds` before the store's now.
    void BeatAgo(const QString& name, int seconds)
    {
        const QString sql =
            OnServer() ? "update Agents set Heartbeat = now() - make_interval(secs => ?1) where "
                         "Name=?2"
                       : "update Agents set Heartbeat = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', "
                         "'-' || ?1 || ' seconds') where Name=?2";
        ASSERT_EQ(Store().Execute(sql, {seconds, name}), 0);
    }

    static const CAgentStore::Agent* Find(const std::vector<CAgentStore::Agent>& list,
                                          const QString& name)
    {
        for (const CAgentStore::Agent& a : list)
            if (a.name == name)
                return &a;
        return nullptr;
    }

    std::map<QString, int> ids;
};

TEST_P(AgentStore, AnAgentIsUpUntilItMissesThreeHeartbeatsOrStops)
{
    ASSERT_EQ(CAgentStore::Register(Agent("site-a")), 0);
    ASSERT_EQ(CAgentStore::Register(Agent("site-b", 2)), 0);
    bool failed = true;
    std::vector<CAgentStore::Agent> agents = CAgentStore::List(&failed);
    ASSERT_FALSE(failed);
    ASSERT_EQ(agents.size(), 2u);
    const CAgentStore::Agent* a = Find(agents, "site-a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "site-a.example");
    EXPECT_EQ(a->interfaces, QStringList{"lan0 198.51.100.2"});
    EXPECT_EQ(a->subnets, QStringList{"198.51.100.0/24"});
    EXPECT_TRUE(QDateTime::fromString(a->started, Qt::ISODate).isValid())
        << a->started.toStdString();
    EXPECT_LE(a->silentS, 1);
    EXPECT_TRUE(a->Up());

    // Down after three of its own periods without a heartbeat, whatever the others'.
    const struct {
        const char* agent;
        int silentS;
        bool up;
    } cases[] = {
        {"site-a", 29, true}, {"site-a", 31, false}, {"site-b", 5, true}, {"site-b", 6, false}};
    for (const auto& c : cases) {
        BeatAgo(c.agent, c.silentS);
        const std::vector<CAgentStore::Agent> listed = CAgentStore::List();
        const CAgentStore::Agent* found = Find(listed, c.agent);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Up(), c.up) << c.agent << " silent " << c.silentS;
    }

    // A heartbeat brings it back with its interfaces as they are now.
    ASSERT_EQ(CAgentStore::Beat("site-a", {"lan1 198.51.100.3"}, {"198.51.100.0/24"}), 0);
    agents = CAgentStore::List();
    EXPECT_TRUE(Find(agents, "site-a")->Up());
    EXPECT_EQ(Find(agents, "site-a")->interfaces, QStringList{"lan1 198.51.100.3"});
    // One that was never registered, or whose row went, says so.
    EXPECT_EQ(CAgentStore::Beat("site-x", {}, {}), 1);

    // A clean stop reads as down at once; the same name again takes the row over.
    ASSERT_EQ(CAgentStore::Stopped("site-a"), 0);
    EXPECT_FALSE(Find(CAgentStore::List(), "site-a")->Up());
    ASSERT_EQ(CAgentStore::Register(Agent("site-a")), 0);
    agents = CAgentStore::List();
    EXPECT_EQ(agents.size(), 2u);
    EXPECT_TRUE(Find(agents, "site-a")->Up());
}

TEST_P(AgentStore, EachDeviceIsHeardByTheAgentThatHeardItLast)
{
    ASSERT_EQ(CAgentStore::Register(Agent("site-a")), 0);
    ASSERT_EQ(CAgentStore::Register(Agent("site-b")), 0);
    // MACs as the reports give them, in any letter case; one not stored is no device.
    ASSERT_EQ(CAgentStore::RecordHeard("site-a", {"0c1105000001", "0C1105000002", "0C11050000FF"}),
              0);
    ASSERT_EQ(CAgentStore::RecordHeard("site-b", {"0C1105000003"}), 0);
    EXPECT_EQ(CAgentStore::DevicesOf("site-a"),
              (std::vector<int>{ids["0C1105000001"], ids["0C1105000002"]}));
    // A device that moved to the other LAN is the other agent's from its next report.
    ASSERT_EQ(CAgentStore::RecordHeard("site-b", {"0C1105000002"}), 0);
    EXPECT_EQ(CAgentStore::DevicesOf("site-a"), std::vector<int>{ids["0C1105000001"]});
    const std::map<int, CAgentStore::Heard> heard = CAgentStore::HeardDevices();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard.at(ids["0C1105000002"]).agent, "site-b");
    EXPECT_LE(heard.at(ids["0C1105000002"]).silentS, 1);
    EXPECT_EQ(Find(CAgentStore::List(), "site-b")->devices, 2);

    // The devices of an agent that went down read as unknown: its up is read
    // from its heartbeat, never stored on the device. (Agents work for a
    // server only: the file's devices are never anyone's.)
    BeatAgo("site-b", 31);
    const std::map<int, CAgents::Reach> reach = CAgents::DeviceReach();
    if (!OnServer()) {
        EXPECT_TRUE(reach.empty());
        return;
    }
    EXPECT_TRUE(reach.at(ids["0C1105000001"]).agentUp);
    EXPECT_FALSE(reach.at(ids["0C1105000002"]).agentUp);
    EXPECT_FALSE(reach.at(ids["0C1105000003"]).agentUp);
}

TEST_P(AgentStore, PushesAskedAndDoneAreRecordedForEveryone)
{
    const int gate = ids["0C1105000001"];
    const int lobby = ids["0C1105000002"];
    const int asked = CAgentStore::AskPush(gate, "site-a", "anna on office");
    ASSERT_GT(asked, 0);
    ASSERT_GT(CAgentStore::AskPush(lobby, "site-b", "anna on office"), 0);
    std::vector<CAgentStore::Push> open = CAgentStore::OpenRequests("site-a");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, asked);
    EXPECT_EQ(open[0].deviceId, gate);
    EXPECT_FALSE(open[0].done);

    CAgentStore::Push result = open[0];
    result.ok = true;
    result.message = "Updating Succeeded.";
    result.httpStatus = 200;
    result.cards = 7;
    result.changes = 5000000000LL; // a count of changes is no 32-bit number
    ASSERT_EQ(CAgentStore::RecordResult(result), 0);
    EXPECT_TRUE(CAgentStore::OpenRequests("site-a").empty());
    // A second result for the same request changes nothing: the first one stands.
    result.ok = false;
    result.message = "late";
    ASSERT_EQ(CAgentStore::RecordResult(result), 0);
    CAgentStore::Push stored;
    ASSERT_TRUE(CAgentStore::Find(asked, &stored));
    EXPECT_TRUE(stored.done);
    EXPECT_TRUE(stored.ok);
    EXPECT_EQ(stored.message, "Updating Succeeded.");
    EXPECT_EQ(stored.httpStatus, 200);
    EXPECT_EQ(stored.cards, 7);
    EXPECT_EQ(stored.changes, 5000000000LL);
    EXPECT_EQ(stored.requestedBy, "anna on office");

    // The agent's own push of a pending change is a row of its own.
    CAgentStore::Push own;
    own.deviceId = lobby;
    own.agent = "site-b";
    own.message = "Authentication failed.";
    own.httpStatus = 401;
    ASSERT_EQ(CAgentStore::RecordResult(own), 0);
    const std::vector<CAgentStore::Push> latest = CAgentStore::Latest(lobby, 10);
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_TRUE(latest[0].done);
    EXPECT_FALSE(latest[0].ok);
    EXPECT_TRUE(latest[0].requestedBy.isEmpty());
    EXPECT_EQ(latest[0].message, "Authentication failed.");
    EXPECT_FALSE(latest[1].done); // the request still open
    EXPECT_EQ(CAgentStore::Latest(0, 10).size(), 3u);
    EXPECT_FALSE(CAgentStore::Find(asked + 1000, nullptr));
}

TEST_P(AgentStore, OldPushesGoExceptEachDevicesNewestAndTheOpenRequests)
{
    const int gate = ids["0C1105000001"];
    const int lobby = ids["0C1105000002"];
    const auto own = [](int device, const char* agent, const char* message) {
        CAgentStore::Push p;
        p.deviceId = device;
        p.agent = agent;
        p.message = message;
        p.ok = true;
        ASSERT_EQ(CAgentStore::RecordResult(p), 0);
    };
    own(gate, "site-a", "gate old");
    own(gate, "site-a", "gate newest, old");
    own(lobby, "site-a", "lobby old");
    own(lobby, "site-b", "lobby old, another agent's");
    ASSERT_GT(CAgentStore::AskPush(lobby, "site-a", "anna on office"), 0);
    // All of that a hundred days ago, by the store's own clock.
    const QString ago = OnServer() ? "now() - interval '100 days'"
                                   : "strftime('%Y-%m-%dT%H:%M:%SZ','now','-100 days')";
    const QString old = QStringLiteral("update AgentPushes set Requested=%1, Done=case when "
                                       "Done is null then null else %1 end")
                            .arg(ago);
    ASSERT_EQ(Store().Execute(old, {}), 0);
    own(lobby, "site-a", "lobby newest, recent");

    ASSERT_EQ(CAgentStore::Prune("site-a", 90), 0);
    QStringList left;
    for (const CAgentStore::Push& p : CAgentStore::Latest(0, 100))
        left << (p.done ? p.message : "open request");
    EXPECT_EQ(left, QStringList({"lobby newest, recent", "open request",
                                 "lobby old, another agent's", "gate newest, old"}));
}

KV_ON_EVERY_BACKEND(AgentStore);

} // namespace
