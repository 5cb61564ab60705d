// The database held under an exclusive lock by another program while a device
// report is stored and an import runs: within the busy time-out both wait and
// finish once it lets go, losing nothing; past it, both report the failure.
#include "Logic/Control.h"
#include "Logic/MsgPacket.h"
#include "Logic/MulticastSocket.h"
#include "Logic/StreamSocket.h"
#include "SimReport.h"
#include "cardlist/RfKeyXml.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "support/LogCapture.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "usecase/CardService.h"

#include <QProcess>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kMac = QStringLiteral("0C1105AABBCC");

// The sqlite3 shell, holding an exclusive lock on the file for `seconds`.
class LockHolder {
public:
    LockHolder(const QString& db, int seconds)
    {
        m_shell.start(QStringLiteral("sqlite3"), {db});
        m_shell.write(QStringLiteral("BEGIN EXCLUSIVE;\nSELECT 'held';\n.shell sleep %1\nCOMMIT;\n")
                          .arg(seconds)
                          .toUtf8());
        m_shell.closeWriteChannel();
        while (!m_held && m_shell.waitForReadyRead(10000))
            m_held = m_shell.readAll().contains("held");
    }
    ~LockHolder() { m_shell.waitForFinished(30000); }
    bool Held() const { return m_held && m_shell.state() == QProcess::Running; }
    bool Released() { return m_shell.waitForFinished(30000) && m_shell.exitCode() == 0; }

private:
    QProcess m_shell;
    bool m_held = false;
};

class StoreLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceRecord gate;
        gate.MAC = kMac;
        gate.LocalName = QStringLiteral("Gate");
        gate.IP = QStringLiteral("10.9.9.9");
        ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(gate), 0);

        CardRecord* list = nullptr;
        for (int i = 0; i < 20; ++i) {
            auto* c = new CardRecord;
            c->Code = QStringLiteral("C%1").arg(i);
            c->Name = QStringLiteral("Holder %1").arg(i);
            c->next = list;
            list = c;
        }
        ASSERT_EQ(WriteRfxmlFile(list, m_file.toUtf8().constData()), 0);
        FreeCardList(list);
    }
    void TearDown() override
    {
        CppSQLite3DB::GetInstance().SetBusyTimeout(CppSQLite3DB::kBusyTimeoutMs);
    }

    // A report of the stored device, from 127.0.0.7, and an import into device 1,
    // each on a thread of its own; the report's result and the import's.
    std::pair<int, int> ReportAndImport()
    {
        SimDeviceConfig d;
        d.mac = QStringLiteral("0C:11:05:AA:BB:CC");
        d.firmware = QStringLiteral("11.30.1.5");
        d.ip = QStringLiteral("127.0.0.7");
        auto msg = std::make_unique<SocketMsg>();
        std::memset(msg.get(), 0, sizeof *msg);
        const QByteArray packet = SimReportPacket(d);
        std::memcpy(msg->Data, packet.constData(), size_t(packet.size()));
        msg->Length = int(packet.size());

        int report = -5;
        Outcome imported;
        std::thread reporter([&] { report = m_control.OnSocketMsg(msg.get()); });
        std::thread importer([&] { imported = CCardService::Import(m_file, OwnerKey(1)); });
        reporter.join();
        importer.join();
        return {report, imported.Ok() ? 0 : -1};
    }
    DeviceRecord Gate()
    {
        DeviceRecord r;
        EXPECT_EQ(CDbAccess::GetInstance()->GetDeviceByLocalName(QStringLiteral("Gate"), &r), 0);
        return r;
    }

    TestProgramDir m_dir;
    const QString m_file = m_dir.File(QStringLiteral("import.xml"));
    CStreamSocket m_server{0};
    CMulticastSocket m_multicast;
    CControl m_control{m_server, m_multicast};
};

} // namespace

TEST_F(StoreLock, WorkWaitsForTheLockAndLosesNothing)
{
    LockHolder holder(m_dir.DbPath(), 3);
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(ReportAndImport(), std::make_pair(0, 0));
    EXPECT_TRUE(holder.Released());

    EXPECT_EQ(Gate().IP, QStringLiteral("127.0.0.7"));
    EXPECT_EQ(Gate().State, 1);
    EXPECT_EQ(Cards(1).size(), 20u);
    EXPECT_EQ(CDbAccess::GetInstance()->CountCards(OwnerKey(1)), 20);
}

TEST_F(StoreLock, HeldPastTheBusyTimeOutIsAFailure)
{
    LogCapture log;
    CppSQLite3DB::GetInstance().SetBusyTimeout(200);
    // Held well past the import's 20 refused inserts of 200 ms each, so a report
    // kept from the store's lock by the import still meets the held file.
    LockHolder holder(m_dir.DbPath(), 10);
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(ReportAndImport(), std::make_pair(-1, -1));
    EXPECT_TRUE(log.WaitFor(
        QStringLiteral("CControl::OnSocketMsg: storing the report of 0C1105AABBCC failed.")));
    EXPECT_TRUE(holder.Released());
    EXPECT_EQ(Gate().IP, QStringLiteral("10.9.9.9"));
}
