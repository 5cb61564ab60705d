// A pull or push of a device that another workstation (here another process
// on the same store) is transferring: refused before anything is touched,
// naming who holds it; and a holder that crashed leaves no hold behind.
#include "support/StoreBackends.h"
#include "transfer/DeviceSync.h"
#include "transfer/DeviceWorkDirs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>

namespace {

const QString kMac = QStringLiteral("0C1105000036");
const QString kIp = QStringLiteral("127.0.0.36");
constexpr int kDevice = 7;

class DeviceHold : public BackendTest {
protected:
    // Another process holding the device, as a workstation in the middle of a transfer.
    bool StartHolder(QProcess& holder, const QString& url)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_STORE_URL"), url);
        holder.setProcessEnvironment(env);
        holder.start(QStringLiteral(KV_FAULT_WORKER),
                     {dir.Path(), QStringLiteral("hold"), QString::number(kDevice)});
        return holder.waitForReadyRead(10000) && holder.readLine().trimmed() == "held";
    }
};

} // namespace

TEST_P(DeviceHold, ATransferOfAHeldDeviceIsRefusedNamingItsHolder)
{
    const QString url =
        OnServer() ? PgTestServer::Get().FreshDatabase(QStringLiteral("kvhold")) : QString();
    if (OnServer())
        ASSERT_EQ(OpenStoreAt(url), QString());
    // A download of the holder's that a second preparation must not clear.
    ASSERT_EQ(CreateDeviceWorkDirs(kMac), 0);
    const QString download = GetUpdateFromFile(kMac);
    QFile file(download);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<in progress/>");
    file.close();

    QProcess holder;
    ASSERT_TRUE(StartHolder(holder, url)) << holder.readAllStandardError().toStdString();
    const QString busy = QStringLiteral("being updated by ") + ThisWorkstation();
    {
        SyncJob from;
        EXPECT_EQ(PrepareUpdateFromDevice(kDevice, kIp, kMac, from), kDeviceBusy);
        EXPECT_EQ(from.Message, busy);
        SyncJob to;
        EXPECT_EQ(PrepareUpdateToDevice(kDevice, kIp, kMac, to), kDeviceBusy);
        EXPECT_EQ(to.Message, busy);
        EXPECT_TRUE(QFile::exists(download)) << "the holder's download was left alone";
        SyncJob other;
        EXPECT_EQ(PrepareUpdateFromDevice(kDevice + 1, kIp, QStringLiteral("0C1105000037"), other),
                  0)
            << "another device is free";
    }

    // The holder crashes: its hold goes with it (the server's side of its
    // connection ends a moment after the process).
    ::kill(pid_t(holder.processId()), SIGKILL);
    holder.waitForFinished();
    SyncJob mine;
    QElapsedTimer waited;
    waited.start();
    int prepared = kDeviceBusy;
    while ((prepared = PrepareUpdateFromDevice(kDevice, kIp, kMac, mine)) == kDeviceBusy &&
           waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(prepared, 0) << "still held " << waited.elapsed() << " ms after the holder died";
    // While this process holds it, a second job of its own (the window and the
    // fleet at once) and another process are refused too.
    SyncJob second;
    EXPECT_EQ(PrepareUpdateToDevice(kDevice, kIp, kMac, second), kDeviceBusy);
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_STORE_URL"), url);
    other.setProcessEnvironment(env);
    other.start(QStringLiteral(KV_FAULT_WORKER),
                {dir.Path(), QStringLiteral("hold"), QString::number(kDevice)});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    EXPECT_EQ(QString::fromUtf8(other.readLine().trimmed()),
              QStringLiteral("busy ") + ThisWorkstation());
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(10000));
    mine.Hold.reset();
    SyncJob again;
    EXPECT_EQ(PrepareUpdateToDevice(kDevice, kIp, kMac, again), 0) << "released when the job ends";
}

KV_ON_EVERY_BACKEND(DeviceHold);
