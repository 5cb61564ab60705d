/*
 * Tests CControl, which handles status reports from door phones: a report whose MAC is stored
 * refreshes that row and marks it on-line, and a report from an unknown device with a known model
 * goes to an in-memory scan list. Other tests cover its message queue fed by several threads, the
 * TCP path from a simulated device that connects, the handling of a burst of reports in grouped
 * transactions, and CDeviceLink::Init failing in a child process. The Core fixture builds a stream
 * socket on port 0, a multicast socket and a CControl holding both; members are constructed in the
 * order they are declared, so `control` must stay after `server` and `multicast`. Reports are
 * built from SimDeviceConfig through SimReportPacket and then given a chosen message ID.
 */
#include "DeviceSimulator.h"
#include "Logic/Control.h"
#include "Logic/DeviceControl.h"
#include "Logic/DeviceLink.h"
#include "Logic/MsgPacket.h"
#include "Logic/MulticastSocket.h"
#include "Logic/StreamSocket.h"
#include "SimReport.h"
#include "base/MessageBox.h"
#include "base/ProgramDir.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "support/LogCapture.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

SimDeviceConfig Sim(const QString& mac, const QString& firmware, const QString& ip = "127.0.0.7")
{
    // Only MAC, firmware and address are set; the model a report yields follows from the firmware,
    // as the expectations below show.
    SimDeviceConfig d;
    d.mac = mac;
    d.firmware = firmware;
    d.ip = ip;
    return d;
}

std::unique_ptr<SocketMsg> Report(const SimDeviceConfig& device, int id = MSG_ID_REPORT_STATUS)
{
    auto msg = std::make_unique<SocketMsg>();
    // Zeroes the whole message first, so bytes past the packet are defined.
    std::memset(msg.get(), 0, sizeof *msg);
    const QByteArray packet = SimReportPacket(device);
    std::memcpy(msg->Data, packet.constData(), size_t(packet.size()));
    // The header is rewritten with the chosen ID and a payload length equal to the packet size
    // minus the header, so the same body can pose as another message type.
    WritePacketHeader(msg->Data, id, int(packet.size()) - kPacketHeaderLength);
    msg->Length = int(packet.size());
    return msg;
}

DeviceRecord Stored(const QString& mac, const QString& name)
{
    DeviceRecord r;
    r.MAC = mac;
    r.LocalName = name;
    // A placeholder address and firmware "old", so a refresh shows as changed fields and a refused
    // update shows as these values left in place.
    r.IP = QStringLiteral("10.9.9.9");
    r.Firmware = QStringLiteral("old");
    return r;
}

DeviceRecord ByName(const QString& name)
{
    DeviceRecord r;
    EXPECT_EQ(CDbAccess::GetInstance()->GetDeviceByLocalName(name, &r), 0);
    return r;
}

class Core : public ::testing::Test {
protected:
    TestProgramDir dir;
    // Port 0 lets the system pick a free port; LocalPort() gives the one chosen.
    CStreamSocket server{0};
    CMulticastSocket multicast;
    CControl control{server, multicast};
};

} // namespace

TEST_F(Core, ReportsRefreshStoredDevicesOrFillTheScanList)
{
    LogCapture log;
    CDbAccess* db = CDbAccess::GetInstance();
    ASSERT_EQ(db->InsertDevice(Stored(QStringLiteral("0C1105AABBCC"), QStringLiteral("Gate"))), 0);

    // The report spells the MAC with colons, yet it refreshes the row stored without them.
    SimDeviceConfig gate = Sim(QStringLiteral("0C:11:05:AA:BB:CC"), QStringLiteral("11.30.1.5"));
    gate.type = QStringLiteral("5");
    EXPECT_EQ(control.OnSocketMsg(Report(gate).get()), 0);
    const DeviceRecord g = ByName(QStringLiteral("Gate"));
    EXPECT_EQ(g.State, 1);
    EXPECT_EQ(g.Type, 5);
    EXPECT_EQ(g.Model, QStringLiteral("E11"));
    EXPECT_EQ(g.IP, QStringLiteral("127.0.0.7"));
    EXPECT_EQ(g.Firmware, QStringLiteral("11.30.1.5"));
    EXPECT_EQ(g.MAC, QStringLiteral("0C1105AABBCC"));

    SimDeviceConfig lobby = Sim(QStringLiteral("0C1105000001"), QStringLiteral("26.0.1"));
    // A type that is not a number is stored as 0 (scan[0].Type below).
    lobby.type = QStringLiteral("abc");
    SimDeviceConfig hall = Sim(QStringLiteral("0C1105000002"), QStringLiteral("915.30.1.1"));
    SimDeviceConfig lobbyAgain = lobby;
    lobbyAgain.ip = QStringLiteral("127.0.0.8");
    struct Case {
        const char* name;
        SimDeviceConfig device;
        int id;
        int result;
    } cases[] = {
        {"unknown device", lobby, 0x102, 0},
        {"upper id bits ignored", hall, 0x2102, 0},
        {"same MAC again", lobbyAgain, 0x1102, 0},
        {"not a report", Sim(QStringLiteral("0C1105000003"), QStringLiteral("20.1")), 0x0103, 0},
        {"unsupported firmware", Sim(QStringLiteral("0C1105000004"), QStringLiteral("21.0.1")),
         0x102, 0},
    };
    // Every case returns 0, including the ignored ones; only a failed parse or a null message
    // returns -1.
    for (const Case& c : cases)
        EXPECT_EQ(control.OnSocketMsg(Report(c.device, c.id).get()), c.result) << c.name;

    const std::vector<DeviceRecord> scan = Chain(control.GetScanDevices());
    // lobbyAgain updated lobby's entry instead of adding one, and neither the non-report nor the
    // unsupported firmware entered the list.
    ASSERT_EQ(scan.size(), 2u);
    EXPECT_EQ(scan[0].MAC, QStringLiteral("0C1105000001"));
    EXPECT_EQ(scan[0].IP, QStringLiteral("127.0.0.8"));
    EXPECT_EQ(scan[0].Type, 0);
    EXPECT_EQ(scan[0].Model, QStringLiteral("R26"));
    EXPECT_EQ(scan[1].Model, QStringLiteral("X91"));
    // Unknown devices go to the scan list only and never to the store.
    EXPECT_EQ(db->CountDevices(QString()), 1);

    SimDeviceConfig broken = gate;
    broken.fault = SimFault::WrongRoot;
    // Earlier captured lines are drained first, so the wait below matches this report's line.
    log.Drain(20);
    EXPECT_EQ(control.OnSocketMsg(Report(broken).get()), -1);
    EXPECT_TRUE(log.WaitFor(QStringLiteral("CControl::OnSocketMsg: ParseReportStatusMsg failed.")));
    EXPECT_EQ(control.OnSocketMsg(nullptr), -1);

    EXPECT_EQ(control.ClearScanDevices(), 0);
    EXPECT_EQ(control.GetScanDevices(), nullptr);
    EXPECT_EQ(control.AddScanDevice(nullptr), -1);
}

TEST_F(Core, MessagesFromManyProducersAreHandledInPostingOrder)
{
    control.StartThreads();
    constexpr int kProducers = 4;
    constexpr int kEach = 150;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([this, p] {
            for (int seq = 0; seq < kEach; ++seq) {
                // A MAC such as P2S0007 encodes the producer and its sequence number, which 695
                // and 696 read back out.
                const QString mac = QStringLiteral("P%1S%2").arg(p).arg(seq, 4, 10, QChar(u'0'));
                const auto msg = Report(Sim(mac, QStringLiteral("20.1.2")));
                // msg is freed when this iteration ends, so the test relies on PostCtrlMsg copying
                // the bytes it is given.
                ASSERT_EQ(control.PostCtrlMsg(msg.get(), sizeof *msg, CTRL_MSG_TCP_PACKET), 0);
            }
        });
    }
    for (std::thread& t : producers)
        t.join();
    ASSERT_TRUE(control.WaitIdle(20000));

    // Newest first: each producer's reports appear in reverse posting order.
    const std::vector<DeviceRecord> scan = Chain(control.GetScanDevices());
    ASSERT_EQ(scan.size(), size_t(kProducers * kEach));
    // Starting at kEach means each producer's first entry in the list must be sequence 149, and
    // every later one must be one lower.
    std::vector<int> last(kProducers, kEach);
    for (const DeviceRecord& r : scan) {
        const int p = r.MAC.mid(1, 1).toInt();
        const int seq = r.MAC.mid(3).toInt();
        EXPECT_EQ(seq, last[p] - 1) << r.MAC.toStdString();
        last[p] = seq;
    }
}

TEST_F(Core, ConnectedDeviceIsAskedForItsStatusAndGoesOnline)
{
    CDbAccess::GetInstance()->InsertDevice(
        Stored(QStringLiteral("0C1105000010"), QStringLiteral("Lift")));
    server.SetHandlers(
        [this](const QString& ip, int port) {
            DeviceConnectedInfo info;
            CopyIpText(info.PeerIP, ip);
            info.PeerPort = port;
            control.PostCtrlMsg(&info, sizeof info, CTRL_MSG_DEVICE_CONNECTED);
        },
        [this](const SocketMsg& msg) {
            control.PostCtrlMsg(&msg, sizeof msg, CTRL_MSG_TCP_PACKET);
        });
    ASSERT_EQ(server.Listen(), 0);
    std::thread run([this] { server.Run(); });
    control.StartThreads();

    SimDeviceConfig split =
        Sim(QStringLiteral("0C1105000010"), QStringLiteral("28.1.0"), "127.0.0.11");
    // The Split report arrives in pieces and must be reassembled; Garbage adds noise around the
    // report.
    split.fault = SimFault::Split;
    SimDeviceConfig noisy =
        Sim(QStringLiteral("0C1105000011"), QStringLiteral("20.1.0"), "127.0.0.12");
    noisy.fault = SimFault::Garbage;
    CDeviceSimulator devices({split, noisy});
    ASSERT_TRUE(devices.Start(false).isEmpty());
    devices.Invite(QStringLiteral("127.0.0.1"), server.LocalPort());
    EXPECT_TRUE(devices.WaitReports(2, 5000));
    // Written is not yet read: wait for the server to have handed on both reports.
    for (int i = 0; i < 500 && (ByName(QStringLiteral("Lift")).State != 1 ||
                                Chain(control.GetScanDevices()).empty());
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    EXPECT_EQ(devices.Requests(), 2u);
    const DeviceRecord lift = ByName(QStringLiteral("Lift"));
    EXPECT_EQ(lift.State, 1);
    EXPECT_EQ(lift.Model, QStringLiteral("R28"));
    const std::vector<DeviceRecord> scan = Chain(control.GetScanDevices());
    ASSERT_EQ(scan.size(), 1u);
    // The unknown device enters the scan list with the address it connected from.
    EXPECT_EQ(scan[0].IP, QStringLiteral("127.0.0.12"));

    devices.Stop();
    server.Stop();
    // Stop makes Run return, so join cannot block.
    run.join();
}

namespace {

// A device row as the comparisons see it: everything but the ID, which a
// refilled store numbers afresh.
QString Row(const DeviceRecord& r)
{
    // The ID is left out, and an empty Model leaves two spaces, as the refused row at 903 shows.
    return QStringLiteral("%1 %2 type=%3 state=%4 %5 %6 %7")
        .arg(r.LocalName, r.MAC)
        .arg(r.Type)
        .arg(r.State)
        .arg(r.Model, r.IP, r.Firmware);
}

// Plain strings, so a failure prints the rows that differ readably.
std::vector<std::string> Rows()
{
    std::vector<std::string> rows;
    for (const DeviceRecord& r : Chain(CDbAccess::GetInstance()->ListDevices(QString())))
        rows.push_back(Row(r).toStdString());
    // Sorted, so the store's row order does not matter, whereas ScanMacs keeps the list's order
    // and compares it exactly.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool Has(const std::vector<std::string>& rows, const QString& row)
{
    return std::find(rows.begin(), rows.end(), row.toStdString()) != rows.end();
}

std::vector<std::string> ScanMacs(CControl& control)
{
    std::vector<std::string> macs;
    for (const DeviceRecord& r : Chain(control.GetScanDevices()))
        macs.push_back((r.MAC + QLatin1Char(' ') + r.IP).toStdString());
    return macs;
}

// What the report of a simulated device asks of the store.
DeviceRecord Reported(const SimDeviceConfig& d)
{
    DeviceRecord r;
    r.Type = d.type.toInt();
    r.IP = d.ip;
    r.Firmware = d.firmware;
    // Only the colons are removed and the case is kept, so a lower-case report yields a lower-case
    // MAC here.
    r.MAC = QString(d.mac).remove(u':');
    r.Model = CControl::ModelCode(d.firmware);
    return r;
}

} // namespace

// The dispatcher stores a burst of reports in groups, each one transaction,
// with compiled statements. It must leave the store, the scan list and the log
// exactly as handling the reports one by one with the statements built as text
// does, also when one device's update fails in the middle of a group: then the
// others keep their updates, whether the failure ends the statement (ABORT,
// FAIL) or the whole transaction (ROLLBACK).
TEST_F(Core, ABurstStoredInGroupsEndsAsReportsStoredOneByOne)
{
    constexpr int kStored = 520; // more than one group of CControl::kReportsPerCommit
    auto mac = [](int i) { return QStringLiteral("0C1105B%1").arg(i, 5, 10, QChar(u'0')); };
    std::vector<SimDeviceConfig> burst;
    for (int i = 0; i < kStored; ++i) {
        SimDeviceConfig d = Sim(mac(i), i % 2 ? QStringLiteral("20.1.2") : QStringLiteral("915.3"),
                                QStringLiteral("127.0.%1.%2").arg(20 + i / 200).arg(1 + i % 200));
        d.type = QString::number(i % 9);
        if (i % 7 == 0) // reported in lower case with colons, stored without
            d.mac = d.mac.toLower().replace(QRegularExpression(QStringLiteral("(..)(?!$)")),
                                            QStringLiteral("\\1:"));
        burst.push_back(d);
        // For i = 50, 150, 250, 350 and 450 an unknown device with a model is added, which gives
        // the five scan entries checked at 910.
        if (i % 100 == 50)
            burst.push_back(Sim(QStringLiteral("0C1105C0%1").arg(i, 4, 10, QChar(u'0')),
                                QStringLiteral("27.0.1"),
                                QStringLiteral("127.0.9.%1").arg(i / 100)));
        if (i == 60)
            burst.push_back(
                Sim(QStringLiteral("0C1105D00001"), QStringLiteral("21.0.1"))); // no model
    }
    // burst[3] is device 3, since no extra report comes before i = 50, so its row must end with
    // the later address 127.0.8.8.
    burst.push_back(burst[3]); // the same device twice: the later report wins
    burst.back().ip = QStringLiteral("127.0.8.8");

    auto fill = [&](const char* action, int failing) {
        CppSQLite3DB& db = CppSQLite3DB::GetInstance();
        // Each fill starts from the same 520 rows, inserted in one transaction, with no trigger
        // left from the case before.
        db.Execute(QStringLiteral("drop trigger if exists RefuseOne"));
        db.Execute(QStringLiteral("delete from Devices"));
        db.Execute(QStringLiteral("begin"));
        for (int i = 0; i < kStored; ++i)
            ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(
                          Stored(mac(i), QStringLiteral("Door %1").arg(i))),
                      0);
        db.Execute(QStringLiteral("commit"));
        if (action)
            db.Execute(QStringLiteral("create trigger RefuseOne before update on Devices when "
                                      "old.MAC='%1' begin select raise(%2, 'refused'); end")
                           .arg(mac(failing), QLatin1String(action)));
        // The scan list is not in the store, so it has to be emptied on its own.
        control.ClearScanDevices();
    };

    struct Case {
        const char* name;
        const char* action; // of the trigger that refuses one device's updates
        int failing;
    } cases[] = {
        {"every update done", nullptr, -1},
        {"abort in the first group", "ABORT", 250},
        {"fail in the first group", "FAIL", 7},
        {"rollback in the first group", "ROLLBACK", 120},
        {"rollback in the second group", "ROLLBACK", 515},
    };
    control.StartThreads();
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One by one, each report written on its own.
        fill(c.action, c.failing);
        QStringList failedOneByOne;
        for (const SimDeviceConfig& d : burst) {
            const DeviceRecord r = Reported(d);
            // A report without a model is dropped, so the no-model device never reaches the scan
            // list.
            if (r.Model.isEmpty())
                continue;
            CDbAccess* db = CDbAccess::GetInstance();
            if (db->DeviceMacExists(r.MAC) != 1)
                control.AddScanDevice(&r);
            else if (db->UpdateDeviceByMac(r) != 0 || db->SetDeviceState(r.MAC, 1) != 0)
                failedOneByOne << r.MAC;
        }
        const std::vector<std::string> rowsOneByOne = Rows();
        const std::vector<std::string> scanOneByOne = ScanMacs(control);

        // The burst as the server hands it on: one chain the dispatcher takes at once.
        fill(c.action, c.failing);
        log.Drain(20);
        CCtrlMsgChain chain;
        for (const SimDeviceConfig& d : burst)
            ASSERT_EQ(chain.Add(Report(d).get(), sizeof(SocketMsg), CTRL_MSG_TCP_PACKET), 0);
        control.PostCtrlMsgs(chain);
        ASSERT_TRUE(control.WaitIdle(20000));

        EXPECT_EQ(Rows(), rowsOneByOne);
        EXPECT_EQ(ScanMacs(control), scanOneByOne);
        QStringList failed;
        for (const QString& line : log.Drain(200))
            if (line.startsWith(QStringLiteral("CControl::OnSocketMsg: storing the report of ")))
                failed << line.section(u' ', 5, 5);
        EXPECT_EQ(failed.join(u' ').toStdString(), failedOneByOne.join(u' ').toStdString());

        // And what both should be: the refused device as stored, every other on-line
        // with what it reported, the unknown ones offered.
        const std::vector<std::string> rows = Rows();
        EXPECT_EQ(std::count_if(
                      rows.begin(), rows.end(),
                      [](const std::string& r) { return r.find("state=1") != std::string::npos; }),
                  kStored - (c.action ? 1 : 0));
        EXPECT_EQ(failedOneByOne.join(u' ').toUpper(), c.action ? mac(c.failing) : QString());
        if (c.action)
            EXPECT_TRUE(Has(rows, QStringLiteral("Door %1 %2 type=0 state=0  10.9.9.9 old")
                                      .arg(c.failing)
                                      .arg(mac(c.failing))));
        EXPECT_TRUE(
            Has(rows, QStringLiteral("Door 3 %1 type=3 state=1 R20 127.0.8.8 20.1.2").arg(mac(3))));
        EXPECT_TRUE(Has(
            rows, QStringLiteral("Door 14 %1 type=5 state=1 X91 127.0.20.15 915.3").arg(mac(14))));
        EXPECT_EQ(scanOneByOne.size(), 5);
    }
}

namespace {

// Init opens the process's fixed resources once; each case runs it in a child
// process of its own, which prints what Init returned and exits 1 when it failed.
class InitFails : public ::testing::Test {
protected:
    // The threadsafe style runs each death-test child through the test binary from the start,
    // which avoids forking a process that already runs threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    static void InitInChild()
    {
        const QString failure = CDeviceLink::GetDefault()->Init();
        std::fprintf(stderr, "init[%s]\n", qPrintable(failure));
        // _Exit ends the child without running exit handlers or static destructors; the exit code
        // and the printed line are what the parent checks.
        std::_Exit(failure.isEmpty() ? 0 : 1);
    }
};

int Hold(int type, int port)
{
    // Binds the port on every local address; the TCP socket also listens, so Init cannot open the
    // same port.
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (type == SOCK_STREAM)
        listen(fd, 1);
    return fd;
}

} // namespace

TEST_F(InitFails, WithTheReasonAndShowsNoBoxItself)
{
    // Any message box would print "box[...]" to stderr. The ^ in each expected pattern means the
    // init line comes first, so Init showed no box before returning.
    SetMessageBoxHandler([](const QString& text, const QString&, int) {
        std::fprintf(stderr, "box[%s]\n", qPrintable(text));
        return 1;
    });
    {
        TestProgramDir dir;
        const int held = Hold(SOCK_STREAM, CStreamSocket::kPort);
        EXPECT_EXIT(InitInChild(), ::testing::ExitedWithCode(1),
                    "^init\\[TCP port 8501, where the door phones connect, cannot be opened");
        ::close(held);
    }
    {
        TestProgramDir dir;
        const int held = Hold(SOCK_DGRAM, CMulticastSocket::kPort);
        EXPECT_EXIT(InitInChild(), ::testing::ExitedWithCode(1),
                    "^init\\[UDP port 8500, where the invitations leave, cannot be opened");
        ::close(held);
    }
    {
        TestProgramDir dir;
        // With the database file removed, Init must fail and must not create a new one.
        ASSERT_TRUE(QFile::remove(dir.File(QStringLiteral("DB/Kestrovane.db"))));
        EXPECT_EXIT(InitInChild(), ::testing::ExitedWithCode(1),
                    "^init\\[The database .*/DB/Kestrovane.db is missing.\\]");
        EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("DB/Kestrovane.db"))));
    }
    {
        TestProgramDir dir;
        ASSERT_TRUE(QFile::remove(dir.File(QStringLiteral("DB/Kestrovane.db"))));
        // A directory where the database file belongs also counts as missing.
        ASSERT_TRUE(QDir().mkpath(dir.File(QStringLiteral("DB/Kestrovane.db"))));
        EXPECT_EXIT(InitInChild(), ::testing::ExitedWithCode(1), "^init\\[.*is missing");
    }
    {
        TestProgramDir dir;
        // A fresh program directory with no port held succeeds and returns an empty reason.
        EXPECT_EXIT(InitInChild(), ::testing::ExitedWithCode(0), "^init\\[\\]");
    }
}
