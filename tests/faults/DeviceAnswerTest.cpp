// Devices whose answer to Update From Device goes wrong halfway: one that
// sends half its card list and closes, one that sends the headers and half the
// body and then stalls past the time-out, one whose 200 carries no card list.
// Each gets its described message, and no card of a cut-off body is stored.
#include "TransferTestSupport.h"
#include "cardlist/RfKeyXml.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceSync.h"

#include <thread>

namespace {

using Fault = SimWebServer::Fault;

const QString kMac = QStringLiteral("0C1105000032");
const QString kIp = QStringLiteral("127.0.0.32");

QStringList UpdateFrom(MessageRecorder& messages)
{
    SyncJob job;
    EXPECT_EQ(PrepareUpdateFromDevice(4, kIp, kMac, job), 0);
    std::atomic<int> status{0};
    job.Status = &status;
    std::thread([&] { UpdateFromDeviceThread(&job); }).join();
    EXPECT_EQ(messages.Take(), QStringList()) << "a box from the worker thread";
    return {Shown(job.Message)};
}

} // namespace

TEST(DeviceAnswers, CutOffOrForeignBodiesStoreNothing)
{
    TestProgramDir dir;
    MessageRecorder messages;
    SimWebServer device;
    ASSERT_TRUE(device.Start(kIp.toStdString()));

    CardRecord* served = nullptr;
    for (int i = 0; i < 40; ++i) {
        auto* c = new CardRecord;
        c->Code = QStringLiteral("NEW%1").arg(i);
        c->Name = QStringLiteral("Holder %1").arg(i);
        c->next = served;
        served = c;
    }
    const QString file = dir.File(QStringLiteral("served.xml"));
    ASSERT_EQ(WriteRfxmlFile(served, file.toUtf8().constData()), 0);
    FreeCardList(served);
    ASSERT_TRUE(device.SeedFromFile(file.toStdString()));

    CardRecord keep;
    keep.Code = QStringLiteral("KEEP");
    keep.Name = QStringLiteral("Kept");
    keep.Owner = OwnerKey(4);
    Save(keep);
    const std::map<QString, QString> before = Cards(4);

    const QString failed = QStringLiteral("Update failed\uFF0Cplease try again.");
    const struct {
        Fault fault;
        QString message;
        size_t requests;
    } cases[] = {
        {Fault::HalfBody, failed, 3},                                   // every attempt cut short
        {Fault::StallBody, failed, 3},                                  // every attempt timed out
        {Fault::NotCardList, QStringLiteral("Updating Succeeded."), 1}, // an empty list
    };
    for (const auto& c : cases) {
        device.SetFault(c.fault);
        const size_t seen = device.Requests().size();
        EXPECT_EQ(UpdateFrom(messages), QStringList{Shown(c.message)}) << int(c.fault);
        EXPECT_EQ(device.Requests().size() - seen, c.requests) << int(c.fault);
        EXPECT_EQ(Cards(4), before) << int(c.fault);
    }
}
