/*
 * Tests removing a device: its cards are deleted by its owner key while other owners' cards stay,
 * and both of its work folders are removed with all they hold, including read-only entries and a
 * symbolic link, which is removed without being followed. An empty owner key deletes nothing, and
 * a card the store refuses to delete is left while the others go.
 */
#include "transfer/DeviceRemoval.h"
#include "TransferTestSupport.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/StoreBatch.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceWorkDirs.h"

#include <QDir>
#include <sys/stat.h>
#include <thread>

namespace {

CDbAccess* Db()
{
    return CDbAccess::GetInstance();
}

void Save(const QString& code, int owner)
{
    CardRecord c;
    c.Code = code;
    c.Owner = OwnerKey(owner);
    ASSERT_EQ(Db()->SaveCard(&c), 0);
}

} // namespace

TEST(DeviceRemoval, DeletesOnlyTheDevicesCardsAndBothWorkDirectories)
{
    TestProgramDir dir;
    // Two cards each for owners 1, 11 and 21, so deleting owner 1's cards must leave the owners
    // whose numbers also begin with 1.
    for (int owner : {1, 11, 21})
        for (const char* code : {"A", "B"})
            Save(QString::fromUtf8(code), owner);

    const QString mac = QStringLiteral("0A0B0C0D0E0F");
    ASSERT_EQ(CreateDeviceWorkDirs(mac), 0);
    ASSERT_EQ(CreateDeviceWorkDirs(QStringLiteral("FFEEDDCCBBAA")), 0);
    const QString to = GetUpdateToDir(mac);
    const QString from = GetUpdateFromDir(mac);
    const QString outside = dir.File(QStringLiteral("outside.txt"));
    WriteAll(outside, "keep");
    WriteAll(to + QStringLiteral("/list.xml"), "x");
    ASSERT_TRUE(QDir().mkpath(to + QStringLiteral("/sub/deeper")));
    WriteAll(to + QStringLiteral("/sub/deeper/file"), "x");
    WriteAll(from + QStringLiteral("/readonly.xml"), "x");
    // A read-only file, a folder without write permission, and a link back to the program
    // directory make the removal work through entries a plain delete could trip on.
    chmod((from + QStringLiteral("/readonly.xml")).toUtf8().constData(), 0400);
    chmod((to + QStringLiteral("/sub")).toUtf8().constData(), 0500);
    ASSERT_TRUE(QFile::link(dir.Path(), from + QStringLiteral("/link-to-program-dir")));

    int cards = -5;
    // The deletion runs on a thread of its own; cards starts at -5 so a worker that never set it
    // would show.
    std::thread([&] { cards = DeleteDeviceCards(OwnerKey(1)); }).join();
    EXPECT_EQ(cards, 2);
    EXPECT_EQ(Db()->CountCards(OwnerKey(1)), 0);
    EXPECT_EQ(Db()->CountCards(OwnerKey(11)), 2);
    EXPECT_EQ(Db()->CountCards(OwnerKey(21)), 2);

    RemoveDeviceWorkDirs(mac);
    EXPECT_FALSE(QFileInfo::exists(to));
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_TRUE(QDir(GetUpdateToDir(QStringLiteral("FFEEDDCCBBAA"))).exists());
    // Following the link would have emptied the program directory, taking outside.txt and the
    // database file with it.
    EXPECT_EQ(ReadAll(outside), QByteArray("keep")) << "a link is removed, never followed";
    EXPECT_TRUE(QFileInfo::exists(dir.DbPath()));

    RemoveDeviceWorkDirs(mac); // already gone: nothing happens
    // An empty path is passed too, and the call must return without harm.
    RemoveDirectoryTree(QString());
}

TEST(DeviceRemoval, EmptyOwnerKeyDeletesNothing)
{
    TestProgramDir dir;
    Save(QStringLiteral("A"), 3);
    EXPECT_EQ(DeleteDeviceCards(QString()), 0);
    EXPECT_EQ(Db()->CountCards(OwnerKey(3)), 1);
}

TEST(DeviceRemoval, ACardThatFailsToDeleteIsSkippedAndTheOthersDeleted)
{
    TestProgramDir dir;
    {
        // The 1200 cards of owner 4 are saved inside one batch and committed together.
        CStoreBatch batch;
        for (int i = 0; i < 1200; ++i)
            Save(QString::number(i), 4);
        ASSERT_TRUE(batch.Commit());
    }
    Save(QStringLiteral("7"), 5);
    // The trigger refuses deleting rows with codes 7 and 600; owner 5's card 7 is refused too, but
    // owner 5 is never asked.
    CppSQLite3DB::GetInstance().Execute(QStringLiteral(
        "create trigger RefuseSome before delete on RfcardInfo when old.Code in ('7', '600') "
        "begin select raise(abort, 'refused'); end"));
    // The return is 1200 even though the two refused rows remain.
    EXPECT_EQ(DeleteDeviceCards(OwnerKey(4)), 1200);
    CardRecord* left = Db()->ListCards(OwnerKey(4));
    QStringList codes;
    for (CardRecord* c = left; c; c = c->next)
        codes << c->Code;
    FreeCardList(left);
    // Only the two refused cards are left, listed in the order they were saved: 7 before 600.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("7"), QStringLiteral("600")}));
    EXPECT_EQ(Db()->CountCards(OwnerKey(5)), 1);
}
