// On-line marks: every workstation invites and hears the devices of its own
// LAN; a device any of them heard in its last cycle reads on-line on all.
#include "store/DbAccess.h"
#include "store/PgStore.h"
#include "store/ReportSaver.h"
#include "support/StoreBackends.h"

namespace {

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

class OnlineMarks : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        for (const char* mac : {"0C1105000001", "0C1105000002"}) {
            DeviceRecord d;
            d.MAC = QString::fromLatin1(mac);
            d.LocalName = d.MAC;
            ASSERT_EQ(Db()->InsertDevice(d), 0);
        }
    }
    static DeviceRecord Report(int n)
    {
        DeviceRecord r;
        r.Type = 3;
        r.Model = QStringLiteral("R20");
        r.IP = QStringLiteral("127.0.0.%1").arg(n);
        r.MAC = QStringLiteral("0c110500000%1").arg(n);
        r.Firmware = QStringLiteral("20.0.1.5");
        return r;
    }
    static std::vector<int> Online()
    {
        std::vector<int> ids;
        DeviceRecord* list = Db()->ListDevicesByState(1, QString());
        for (const DeviceRecord* d = list; d; d = d->next)
            ids.push_back(d->ID);
        FreeDeviceList(list);
        return ids;
    }
};

} // namespace

TEST_P(OnlineMarks, OneWorkstationMarksAsItAlwaysDid)
{
    ASSERT_EQ(CReportSaver::Save(Report(1)), CReportSaver::kStored);
    ASSERT_EQ(CReportSaver::Save(Report(2)), CReportSaver::kStored);
    EXPECT_EQ(Online(), (std::vector<int>{1, 2}));
    ASSERT_EQ(Db()->ResetDeviceStates(), 0);
    EXPECT_EQ(Online(), std::vector<int>{});
    ASSERT_EQ(CReportSaver::Save(Report(2)), CReportSaver::kStored);
    EXPECT_EQ(Online(), std::vector<int>{2});
    EXPECT_EQ(CReportSaver::Save(Report(7)), CReportSaver::kUnknown);
}

TEST_P(OnlineMarks, AnInvitationNeverMarksOffLineWhatAnotherWorkstationHears)
{
    if (!OnServer())
        GTEST_SKIP() << "one database file serves one workstation";
    // Workstation B: a connection of its own to the same database.
    CPgStore b;
    b.SetWorkstation(QStringLiteral("b"));
    ASSERT_EQ(b.Open(PgTestServer::Get().Url(QStringLiteral("kvtest"))), QString());

    ASSERT_EQ(CReportSaver::Save(Report(1)), CReportSaver::kStored);  // A hears 1
    ASSERT_EQ(b.SaveReport(Report(1)), CStoreBackend::kReportStored); // B hears 1 and 2
    ASSERT_EQ(b.SaveReport(Report(2)), CStoreBackend::kReportStored);
    ASSERT_EQ(Db()->ResetDeviceStates(), 0); // A's next invitation
    EXPECT_EQ(Online(), (std::vector<int>{1, 2})) << "B still hears both";
    ASSERT_EQ(b.ClearOwnOnlineMarks(), 0); // B's next invitation; B hears only 2 now
    ASSERT_EQ(b.SaveReport(Report(2)), CStoreBackend::kReportStored);
    EXPECT_EQ(Online(), std::vector<int>{2});

    // B ends without a word: its marks count no longer than their lifetime.
    ASSERT_EQ(b.Execute(QStringLiteral("update OnlineMarks set Seen = now() - interval '%1 "
                                       "seconds' where Workstation='b'")
                            .arg(CPgStore::kMarkLifetimeS + 1)),
              0);
    ASSERT_EQ(Db()->ResetDeviceStates(), 0);
    EXPECT_EQ(Online(), std::vector<int>{});
}

KV_ON_EVERY_BACKEND(OnlineMarks);
