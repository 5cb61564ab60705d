// A device link as an object of its own: started and stopped again and again
// in one process with devices reporting, and stopped in the middle of a save.
// The devices are kestrovane-devsim in a process of its own, so every thread
// and socket counted here is the test's or the link's.
#include "Logic/DeviceLink.h"
#include "SimDeviceConfig.h"
#include "base/CommControl.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/StoreReportSink.h"
#include "support/TestProgramDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

template <class Pred> bool WaitUntil(Pred pred, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 2) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

int Threads()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

int Sockets()
{
    int sockets = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        if (readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1) >
                0 &&
            std::strncmp(target, "socket:", 7) == 0)
            ++sockets;
    }
    return sockets;
}

int Online()
{
    return CDbAccess::GetInstance()->CountDevicesByState(1, QString());
}

DeviceRecord Stored(const QString& mac)
{
    DeviceRecord r;
    r.MAC = mac;
    r.LocalName = QStringLiteral("Door ") + mac;
    r.IP = QStringLiteral("10.9.9.9");
    r.Firmware = QStringLiteral("old");
    return r;
}

// kestrovane-devsim playing `count` devices from `first` on.
class Devsim {
public:
    Devsim(int count, const SimDeviceConfig& first)
    {
        m_process.start(QStringLiteral(KV_DEVSIM),
                        {QStringLiteral("--count"), QString::number(count),
                         QStringLiteral("--first-ip"), first.ip, QStringLiteral("--first-mac"),
                         first.mac, QStringLiteral("--firmware"), first.firmware,
                         QStringLiteral("--http"), QStringLiteral("off")});
        m_ready = m_process.waitForReadyRead(10000) && m_process.readLine().startsWith("ready");
    }
    bool Ready() const { return m_ready; }
    // Ends the simulator and gives its summary line.
    QByteArray Finish()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        return m_process.readAllStandardOutput();
    }
    ~Devsim() { Finish(); }

private:
    QProcess m_process;
    bool m_ready = false;
};

SimDeviceConfig First(const char* ip, const char* mac)
{
    SimDeviceConfig d;
    d.ip = QString::fromLatin1(ip);
    d.mac = QString::fromLatin1(mac);
    d.firmware = QStringLiteral("20.1.2");
    return d;
}

} // namespace

TEST(LinkLife, StartedAndStoppedFiftyTimesLeavesNoThreadNorSocket)
{
    constexpr int kRuns = 50;
    constexpr int kDevices = 20;
    TestProgramDir dir;
    // The log channel is the process's, opened once as the program opens it.
    CCommUdp& channel = CCommControl::GetInstance()->Channel();
    if (channel.LocalPort() < 0)
        ASSERT_EQ(channel.Open(), 0);
    const SimDeviceConfig first = First("127.0.6.1", "0C1105700000");
    for (const SimDeviceConfig& d : MakeSimDevices(kDevices, first))
        ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(Stored(d.mac)), 0);
    Devsim devsim(kDevices, first);
    ASSERT_TRUE(devsim.Ready());

    // A runtime may start a helper thread of its own with the process's first
    // thread (the thread sanitizer does): let that happen before the count.
    std::thread([] {}).join();
    const int threads = Threads();
    const int sockets = Sockets();
    qint64 slowestStopMs = 0;
    {
        CDeviceLink link;
        for (int run = 1; run <= kRuns; ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(link.Start(), CDeviceLink::kStarted);
            EXPECT_GT(Threads(), threads);
            ASSERT_EQ(link.Control().ProcessMulticastAddress(), 0);
            ASSERT_TRUE(WaitUntil([] { return Online() == kDevices; })) << Online() << " on-line";
            QElapsedTimer stop;
            stop.start();
            link.Stop();
            slowestStopMs = std::max(slowestStopMs, stop.elapsed());
            EXPECT_FALSE(link.IsRunning());
            // A joined thread may still be listed for the moment the kernel
            // takes to release it; one that runs on never goes.
            EXPECT_TRUE(WaitUntil([&] { return Threads() == threads; }, 2000))
                << Threads() << " threads, " << threads << " before the link";
            EXPECT_EQ(Sockets(), sockets);
            if (HasFailure())
                break;
        }
    }
    EXPECT_EQ(Threads(), threads);
    EXPECT_EQ(Sockets(), sockets);
    RecordProperty("slowest_stop_ms", int(slowestStopMs));
    RecordProperty("threads", threads);
    RecordProperty("sockets", sockets);
    const QByteArray summary = devsim.Finish();
    const QList<QByteArray> words = summary.simplified().split(' ');
    const qsizetype at = words.indexOf("reports");
    ASSERT_GE(at, 0) << summary.toStdString();
    EXPECT_GE(words.value(at + 1).toInt(), kRuns * kDevices) << summary.toStdString();
    RecordProperty("reports", words.value(at + 1).toInt());
}

namespace {

// The store's own sink, with a hold on the save of one device's report: it
// waits until the link's stop has been called, and then until the stop has
// returned or a second has passed. A stop that waits for the save makes the
// second run out; one that does not returns first, and the save is late.
class HeldSink : public IReportSink {
public:
    explicit HeldSink(QString mac) : m_mac(std::move(mac)) {}

    std::vector<Outcome> SaveReports(const std::vector<DeviceRecord>& reports) override
    {
        const bool held = std::any_of(reports.begin(), reports.end(),
                                      [this](const DeviceRecord& r) { return r.MAC == m_mac; });
        if (held) {
            std::unique_lock lock(m_lock);
            m_saving = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_stopCalled; });
            m_changed.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopReturned; });
        }
        std::vector<Outcome> outcomes = CStoreReportSink::GetInstance()->SaveReports(reports);
        if (held) {
            std::lock_guard guard(m_lock);
            m_saved = true;
        }
        return outcomes;
    }
    int MarkAllOffline() override { return CStoreReportSink::GetInstance()->MarkAllOffline(); }
    bool NoStoredDeviceOnline() override
    {
        return CStoreReportSink::GetInstance()->NoStoredDeviceOnline();
    }

    bool WaitSaving()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_saving; });
    }
    void StopCalled() { Set(m_stopCalled); }
    void StopReturned() { Set(m_stopReturned); }
    bool Saved()
    {
        std::lock_guard guard(m_lock);
        return m_saved;
    }

private:
    void Set(bool& flag)
    {
        std::lock_guard guard(m_lock);
        flag = true;
        m_changed.notify_all();
    }

    const QString m_mac;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_saving = false;
    bool m_saved = false;
    bool m_stopCalled = false;
    bool m_stopReturned = false;
};

} // namespace

TEST(LinkLife, AStopDuringASaveLeavesTheRowWhole)
{
    TestProgramDir dir;
    const SimDeviceConfig device = First("127.0.7.1", "0C1105710001");
    ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(Stored(device.mac)), 0);
    Devsim devsim(1, device);
    ASSERT_TRUE(devsim.Ready());

    HeldSink sink(device.mac);
    CDeviceLink link(&sink);
    ASSERT_EQ(link.Start(), CDeviceLink::kStarted);
    ASSERT_EQ(link.Control().ProcessMulticastAddress(), 0);
    ASSERT_TRUE(sink.WaitSaving());
    bool savedWhenStopped = false;
    std::thread stopper([&] {
        sink.StopCalled();
        link.Stop();
        savedWhenStopped = sink.Saved();
        sink.StopReturned();
    });
    stopper.join();
    EXPECT_TRUE(savedWhenStopped) << "the stop returned while a report was being saved";

    DeviceRecord r;
    ASSERT_EQ(
        CDbAccess::GetInstance()->GetDeviceByLocalName(QStringLiteral("Door ") + device.mac, &r),
        0);
    EXPECT_EQ(r.State, 1);
    EXPECT_EQ(r.IP, device.ip);
    EXPECT_EQ(r.Firmware, device.firmware);
    EXPECT_EQ(r.Model, QStringLiteral("R20"));

    // Started again, it works as before.
    ASSERT_EQ(CDbAccess::GetInstance()->ResetDeviceStates(), 0);
    ASSERT_EQ(link.Start(), CDeviceLink::kStarted);
    ASSERT_EQ(link.Control().ProcessMulticastAddress(), 0);
    EXPECT_TRUE(WaitUntil([] { return Online() == 1; }));
    link.Stop();
}
