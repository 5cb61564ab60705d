// The device link end to end: the core started as the program starts it, and
// simulated devices that hear its invitations on 238.8.8.1.
#include "DeviceSimulator.h"
#include "Logic/Control.h"
#include "Logic/DeviceControl.h"
#include "Logic/DeviceLink.h"
#include "Logic/MsgPacket.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "support/LogCapture.h"
#include "support/ProcessFigures.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"

#include <QDir>
#include <QProcess>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Set once by the environment's SetUp and never reset; it points into the LogCapture that the
// environment owns, so it stays valid for every test in this file.
LogCapture* g_log = nullptr;

// One core per process, as in the program: started once for every test here.
class LinkEnvironment : public ::testing::Environment {
public:
    // Runs once, before the first test. The program directory and the log capture are made before
    // Init, and Init gives an empty string on success or the failure text, which is printed with
    // the assertion.
    void SetUp() override
    {
        m_dir = std::make_unique<TestProgramDir>();
        m_log = std::make_unique<LogCapture>();
        g_log = m_log.get();
        const QString failure = CDeviceLink::GetDefault()->Init();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

private:
    // Held as members so the directory and the capture last for the whole run, not just for SetUp.
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<LogCapture> m_log;
};

// gtest takes ownership of the environment. Doing this in a namespace-scope initializer registers
// it before main calls RUN_ALL_TESTS; the pointer itself is never read.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LinkEnvironment);

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}
// Always the default link's control, so its scan list and the store carry over from test to test;
// ClearStore exists for that reason.
CControl* Core()
{
    return &CDeviceLink::GetDefault()->Control();
}

// Polls every 5 ms, then checks once more after the last sleep so that a condition reached during
// that sleep still counts. With the default of 10000 ms that is up to 2000 sleeps; the time the
// predicate takes is not counted, so the real wait can be longer.
template <class Pred> bool WaitUntil(Pred pred, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// Once the server has seen every connection end, all that the devices sent has
// been queued; once the queue is idle, all of it has been handled.
void Quiesce()
{
    // The order matters: a device's bytes may still be on their way to the queue until its
    // connection ends, so WaitIdle before ClientCount reaches 0 could pass with work still to
    // come.
    CStreamSocket& server = CDeviceLink::GetDefault()->Device().StreamSocket();
    EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 0; }));
    EXPECT_TRUE(Core()->WaitIdle(5000));
}

int Online()
{
    return Db()->CountDevicesByState(1, QString());
}

void Store(const QString& mac, const QString& name)
{
    // Type 1, the IP and the firmware "old" are placeholders, so a test can see a report overwrite
    // them, for example Type 7 from Sim. An ASSERT failure here returns from Store only, not from
    // the calling test.
    DeviceRecord r;
    r.MAC = mac;
    r.LocalName = name;
    r.Type = 1;
    r.IP = QStringLiteral("10.9.9.9");
    r.Firmware = QStringLiteral("old");
    ASSERT_EQ(Db()->InsertDevice(r), 0);
}

void ClearStore()
{
    // Both are needed because the core is shared: deleting rows alone would leave unknown devices
    // from an earlier test on the scan list.
    CppSQLite3DB::GetInstance().Execute(QStringLiteral("delete from Devices"));
    Core()->ClearScanDevices();
}

SimDeviceConfig Sim(const char* mac, const char* firmware, const char* ip)
{
    SimDeviceConfig d;
    d.mac = QString::fromLatin1(mac);
    d.firmware = QString::fromLatin1(firmware);
    d.ip = QString::fromLatin1(ip);
    d.type = QStringLiteral("7");
    return d;
}

} // namespace

TEST(DeviceLink, StoredDevicesGoOnlineAndUnknownOnesAreOffered)
{
    ClearStore();
    Store(QStringLiteral("0C1105E2E001"), QStringLiteral("Front"));
    Store(QStringLiteral("0C1105E2E002"), QStringLiteral("Back"));
    Store(QStringLiteral("0C1105E2E003"), QStringLiteral("Garage"));
    // Three stored devices that should go on-line, two unknown devices with a model that should
    // land on the scan list, and one whose firmware 21.0.1 yields an empty model code (see
    // ModelCode in MessagesTest).
    const std::vector<SimDeviceConfig> devices = {
        Sim("0C1105E2E001", "20.1.2", "127.0.3.1"),
        Sim("0C1105E2E002", "11.30.1.5", "127.0.3.2"),
        Sim("0C:11:05:E2:E0:03", "915.30.1.1", "127.0.3.3"), // stored without colons
        Sim("0C1105E2E101", "27.0.1", "127.0.3.4"),
        Sim("0C1105E2E102", "29.0", "127.0.3.5"),
        Sim("0C1105E2E201", "21.0.1", "127.0.3.6"), // no model: dropped
    };
    auto simulator = std::make_unique<CDeviceSimulator>(devices);
    ASSERT_TRUE(simulator->Start().isEmpty());

    // Old lines are drained first, so WaitFor can only match a line written by this invitation.
    g_log->Drain(20);
    ASSERT_EQ(Core()->ProcessMulticastAddress(), 0);
    EXPECT_TRUE(g_log->WaitFor(QStringLiteral("SendUDP Sucessful!!!")));
    ASSERT_TRUE(WaitUntil([] {
        return Online() == 3 && Chain(Core()->GetScanDevices()).size() == 2;
    })) << Online()
        << " on-line";
    // All six reports, including the one that is dropped, must have arrived, and WaitIdle must
    // pass, before rows are read; otherwise a late report could still change a row during the
    // checks.
    ASSERT_TRUE(simulator->WaitReports(devices.size(), 5000));
    ASSERT_TRUE(Core()->WaitIdle(5000));

    struct Expect {
        const char* name;
        const char* model;
        const char* ip;
        const char* firmware;
    } stored[] = {{"Front", "R20", "127.0.3.1", "20.1.2"},
                  {"Back", "E11", "127.0.3.2", "11.30.1.5"},
                  {"Garage", "X91", "127.0.3.3", "915.30.1.1"}};
    for (const Expect& e : stored) {
        SCOPED_TRACE(e.name);
        DeviceRecord r;
        ASSERT_EQ(Db()->GetDeviceByLocalName(QString::fromLatin1(e.name), &r), 0);
        EXPECT_EQ(r.State, 1);
        EXPECT_EQ(r.Type, 7);
        EXPECT_EQ(r.Model, QString::fromLatin1(e.model));
        EXPECT_EQ(r.IP, QString::fromLatin1(e.ip));
        EXPECT_EQ(r.Firmware, QString::fromLatin1(e.firmware));
        EXPECT_EQ(r.LocalName, QString::fromLatin1(e.name));
    }
    // Still 3: unknown devices go only to the scan list, never into the store.
    EXPECT_EQ(Db()->CountDevices(QString()), 3);
    std::vector<DeviceRecord> scan = Chain(Core()->GetScanDevices());
    ASSERT_EQ(scan.size(), 2u);
    QStringList macs{scan[0].MAC, scan[1].MAC};
    macs.sort();
    EXPECT_EQ(macs, (QStringList{QStringLiteral("0C1105E2E101"), QStringLiteral("0C1105E2E102")}));

    // With the devices gone quiet, the next invitation leaves everything off-line.
    simulator.reset();
    // Quiesce first, so that no late report from the old simulator sets a device on-line after the
    // invitation. The check is repeated after 200 ms to catch one that arrives late anyway.
    Quiesce();
    ASSERT_EQ(Core()->ProcessMulticastAddress(), 0);
    EXPECT_EQ(Online(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Online(), 0);

    // Until they report again; the scan list still holds each unknown device once.
    simulator = std::make_unique<CDeviceSimulator>(devices);
    ASSERT_TRUE(simulator->Start().isEmpty());
    ASSERT_EQ(Core()->ProcessMulticastAddress(), 0);
    ASSERT_TRUE(simulator->WaitReports(devices.size(), 5000));
    EXPECT_TRUE(WaitUntil([] { return Online() == 3; }));
    simulator.reset();
    Quiesce();
    // Still 2 after a second round of the same reports, so a repeated unknown device is not added
    // twice.
    EXPECT_EQ(Chain(Core()->GetScanDevices()).size(), 2u);
}

// 200 devices invited 30 times. The baseline is taken at cycle 5, so start-up allocations are
// excluded and growth is measured over the last 25 cycles against a 2048 kB limit.
TEST(DeviceLink, SoakKeepsDescriptorsAndMemoryFlat)
{
    constexpr int kDevices = 200;
    constexpr int kInvitations = 30;
    ClearStore();
    SimDeviceConfig first = Sim("0C1105500000", "20.1.2", "127.0.4.1");
    for (const SimDeviceConfig& d : MakeSimDevices(kDevices, first))
        Store(d.mac, QStringLiteral("Soak ") + d.mac);

    QProcess devsim;
    devsim.start(QStringLiteral(KV_DEVSIM),
                 {QStringLiteral("--count"), QString::number(kDevices),
                  QStringLiteral("--first-ip"), first.ip, QStringLiteral("--first-mac"), first.mac,
                  QStringLiteral("--firmware"), first.firmware, QStringLiteral("--http"),
                  QStringLiteral("off")});
    ASSERT_TRUE(devsim.waitForReadyRead(10000)) << devsim.readAllStandardError().toStdString();
    ASSERT_TRUE(devsim.readLine().startsWith("ready"));

    CStreamSocket& server = CDeviceLink::GetDefault()->Device().StreamSocket();
    int descriptors = 0;
    long resident = 0;
    for (int cycle = 1; cycle <= kInvitations; ++cycle) {
        ASSERT_EQ(Core()->ProcessMulticastAddress(), 0);
        ASSERT_TRUE(WaitUntil([] { return Online() == kDevices; }))
            << "cycle " << cycle << ": " << Online() << " on-line";
        // Every device must have connected in this cycle before WaitIdle, so the idle check covers
        // all 200 reports.
        ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == kDevices; })) << cycle;
        ASSERT_TRUE(Core()->WaitIdle(5000));
        if (cycle == 5) {
            descriptors = OpenDescriptors();
            resident = ResidentKb();
        }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
// Not under the sanitizers: the address sanitizer holds freed memory back on
// purpose, and the thread sanitizer's own shadow and history grow with every
// thread's run time, more so when the machine is busy (2.7 MB seen in a loaded
// suite run, none alone).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(ResidentKb() - resident, 2048) << "kB grown over " << kInvitations - 5 << " cycles";
#endif
    // All 200 devices are stored, so any device on the scan list is a misfiled report.
    for (const DeviceRecord& r : Chain(Core()->GetScanDevices()))
        ADD_FAILURE() << "on the scan list: " << r.MAC.toStdString() << " " << r.IP.toStdString();

    devsim.terminate();
    ASSERT_TRUE(devsim.waitForFinished(5000));
    const QByteArray summary = devsim.readAllStandardOutput();
    // 200 devices × 30 invitations = 6000. The trailing space keeps a count such as 60000 from
    // matching.
    EXPECT_TRUE(summary.contains("reports " + QByteArray::number(kDevices * kInvitations) + " "))
        << summary.toStdString();
}

// SO_REUSEADDR lets this socket bind the multicast port alongside the link's own socket. Joining
// the group means the invitation is received as any device would receive it.
TEST(DeviceLink, EachAnnouncementIsOneRequestConnectionDatagram)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(CMulticastSocket::kPort);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ip_mreq group{};
    inet_pton(AF_INET, CMulticastSocket::kGroup, &group.imr_multiaddr);
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);

    ASSERT_EQ(Core()->ProcessMulticastAddress(), 0);
    QByteArray datagram(kMaxPacketLength, '\0');
    pollfd p{fd, POLLIN, 0};
    // One datagram must arrive within 2 s; then a further 200 ms with nothing more shows that the
    // announcement is sent only once.
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    datagram.resize(int(recv(fd, datagram.data(), size_t(datagram.size()), 0)));
    EXPECT_EQ(poll(&p, 1, 200), 0) << "more than one datagram";
    ::close(fd);

    const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.constData());
    ASSERT_GE(datagram.size(), kPacketHeaderLength);
    EXPECT_EQ(datagram.left(8), QByteArray::fromHex("BCDE00000110000A"));
    EXPECT_EQ(PacketPayloadLength(bytes), datagram.size() - kPacketHeaderLength);
    const QList<QByteArray> lines = datagram.mid(kPacketHeaderLength).split('\n');
    // Splitting on LF gives 11 pieces, the last one empty. Pieces 4 to 7 are IP, Port, Force and
    // HeartBeatPeriod, in the order of the RequestConnection body in MessagesTest. Only the IP
    // line's shape is checked, since the address depends on the host.
    ASSERT_EQ(lines.size(), 11); // ten lines, each ending in CR LF
    EXPECT_TRUE(lines[4].startsWith("\t\t<IP>") && lines[4].endsWith("</IP>\r"))
        << lines[4].constData();
    EXPECT_EQ(lines[5], "\t\t<Port>8501</Port>\r");
    EXPECT_EQ(lines[6], "\t\t<Force>1</Force>\r");
    EXPECT_EQ(lines[7], "\t\t<HeartBeatPeriod>10000</HeartBeatPeriod>\r");
}

TEST(DeviceLink, InvitationsThatNoStoredDeviceAnswersPointAtTheFirewallOnce)
{
    ClearStore();
    Store(QStringLiteral("0C1105E2E301"), QStringLiteral("Behind a firewall"));
    const QString firewall = QStringLiteral("No stored device has answered 3 invitations in a row: "
                                            "is TCP port 8501 open in this PC's firewall?");
    // With answered set, every row is given State=1 before the invitation. An ASSERT failure
    // inside this lambda returns from the lambda only.
    auto invite = [](int times, bool answered) {
        for (int i = 0; i < times; ++i) {
            if (answered) // as a report would between two invitations
                CppSQLite3DB::GetInstance().Execute(QStringLiteral("update Devices set State=1"));
            ASSERT_EQ(Core()->ProcessMulticastAddress(), 0);
        }
    };
    // Each call drains what has been logged, so every count covers only the invitations since the
    // previous call.
    auto firewallLines = [&firewall] { return int(g_log->Drain(200).count(firewall)); };

    // Trace: after this answer, 2 unanswered invitations give no line; 4 more (6 in a row) give
    // one line; after another answer, 3 unanswered invitations give one line again.
    invite(1, true); // the count starts afresh after an answer
    g_log->Drain(20);
    invite(2, false);
    EXPECT_EQ(firewallLines(), 0) << "two unanswered invitations are not yet a pattern";
    invite(4, false);
    EXPECT_EQ(firewallLines(), 1) << "said once, not at every invitation";
    invite(1, true);
    invite(3, false);
    EXPECT_EQ(firewallLines(), 1) << "said again after devices had answered in between";

    // No stored device at all: nothing to say.
    ClearStore();
    // Five unanswered invitations with an empty store give no line, because there is no stored
    // device to expect an answer from.
    invite(5, false);
    EXPECT_EQ(firewallLines(), 0);
}
