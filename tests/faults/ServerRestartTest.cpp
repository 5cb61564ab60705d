// The store's server stopped and started again in the middle of an import, an
// Update From Device and a device removal: the operation ends with its failure
// message, nothing of it is stored, and the next operation reconnects by
// itself and succeeds. The server is this test's own (PgTestServer), so
// stopping it disturbs no other test.
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "store/StoreBackend.h"
#include "support/PgTestServer.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceSync.h"
#include "usecase/CardService.h"
#include "usecase/DeviceService.h"

#include <QThread>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

constexpr int kCards = 20000;
const QString kDb = QStringLiteral("kvrestart");
const QString kMac = QStringLiteral("0C1105000034");
const QString kIp = QStringLiteral("127.0.0.34");

QString WriteCards(const TestProgramDir& dir)
{
    CardRecord* list = nullptr;
    for (int i = kCards - 1; i >= 0; --i) {
        auto* c = new CardRecord;
        c->Code = QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'));
        c->Name = QStringLiteral("Holder %1").arg(i);
        c->next = list;
        list = c;
    }
    const QString file = dir.File(QStringLiteral("cards.xml"));
    EXPECT_EQ(WriteRfxmlFile(list, file.toUtf8().constData()), 0);
    FreeCardList(list);
    return file;
}

// Runs `operation` (which gives its message) and stops and starts the server
// while the operation's transaction is open: another connection holds the
// table of the lists' change counts, which every card written touches, so the
// operation waits inside its transaction until the server goes.
QString RunThroughARestart(const std::function<QString()>& operation)
{
    PgTestServer& server = PgTestServer::Get();
    PGconn* holder = PQconnectdb(server.Url(kDb).toUtf8().constData());
    EXPECT_EQ(PQstatus(holder), CONNECTION_OK);
    PQclear(PQexec(holder, "begin"));
    PGresult* locked = PQexec(holder, "lock table CardListChanges in exclusive mode");
    EXPECT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQresultErrorMessage(locked);
    PQclear(locked);
    auto running = std::async(std::launch::async, operation);
    bool restarted = false;
    while (running.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        const QString waiting = server.Admin(
            QStringLiteral("select count(*) from pg_stat_activity where datname='%1' and "
                           "wait_event_type='Lock' and backend_xid is not null")
                .arg(kDb));
        if (waiting.toInt() > 0) {
            EXPECT_TRUE(server.Stop());
            EXPECT_TRUE(server.Start());
            restarted = true;
            break;
        }
    }
    PQfinish(holder);
    const QString message = running.get();
    return restarted ? message : QString();
}

} // namespace

TEST(ServerRestart, MidOperationStoresNothingAndTheNextOneReconnects)
{
    TestProgramDir dir;
    const QString file = WriteCards(dir);
    const QString url = PgTestServer::Get().FreshDatabase(kDb);
    ASSERT_EQ(OpenStoreAt(url), QString());
    CDbAccess* db = CDbAccess::GetInstance();

    // A device holding the cards, for the removal.
    DeviceRecord removed;
    removed.LocalName = QStringLiteral("Removed");
    removed.MAC = QStringLiteral("0C1105000035");
    ASSERT_EQ(db->InsertDevice(removed), 0);
    ASSERT_EQ(db->GetDeviceByLocalName(removed.LocalName, &removed), 0);
    ASSERT_TRUE(CCardService::Import(file, OwnerKey(removed.ID)).Ok());

    SimWebServer device;
    ASSERT_TRUE(device.Start(kIp.toStdString()));
    ASSERT_TRUE(device.SeedFromFile(file.toStdString()));

    const QString updateFailed = QStringLiteral("Update failed\uFF0Cplease try again.");
    const struct {
        const char* name;
        std::function<QString()> run;
        QString failed, done;
        std::function<void()> unchanged, changed;
    } cases[] = {
        {"import", [&] { return CCardService::Import(file, OwnerKey(101)).message; },
         QStringLiteral("Importing failed."), QStringLiteral("Importing succeeded."),
         [&] { EXPECT_EQ(db->CountCards(OwnerKey(101)), 0); },
         [&] { EXPECT_EQ(db->CountCards(OwnerKey(101)), kCards); }},
        {"update from device",
         [&] {
             SyncJob job;
             EXPECT_EQ(PrepareUpdateFromDevice(102, kIp, kMac, job), 0);
             return UpdateFromDevice(job).Message;
         },
         updateFailed, QStringLiteral("Updating Succeeded."),
         [&] { EXPECT_EQ(db->CountCards(OwnerKey(102)), 0); },
         [&] { EXPECT_EQ(db->CountCards(OwnerKey(102)), kCards); }},
        {"device removal", [&] { return CDeviceService::RemoveStored(removed.ID).message; },
         QStringLiteral("Deleting device failed."), QStringLiteral("Deleting device succeeded."),
         [&] {
             DeviceRecord d;
             EXPECT_EQ(db->GetDeviceById(removed.ID, &d), 0);
             EXPECT_EQ(d.ID, removed.ID);
             EXPECT_EQ(db->CountCards(OwnerKey(removed.ID)), kCards);
         },
         [&] {
             DeviceRecord d;
             EXPECT_EQ(db->GetDeviceById(removed.ID, &d), 0);
             EXPECT_EQ(d.ID, 0);
             EXPECT_EQ(db->CountCards(OwnerKey(removed.ID)), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = RunThroughARestart(c.run);
        ASSERT_FALSE(message.isEmpty()) << "the operation ended before the server was stopped";
        EXPECT_EQ(message, c.failed);
        c.unchanged();
        EXPECT_EQ(c.run(), c.done) << "the next operation reconnects";
        c.changed();
    }
}
