// A disk that fills while a device's card list downloads, while an export
// writes and under the database file while an import stores: each ends with
// its failure message, and nothing half-written is stored or left in place of
// what was there.
#include "CliRun.h"
#include "Messages.h"
#include "cardlist/CardTransfer.h"
#include "store/CppSQLite3DB.h"
#include "store/DbAccess.h"
#include "store/HistoryLog.h"
#include "store/SqliteStore.h"
#include "support/StoreLists.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"
#include "transfer/DeviceWorkDirs.h"
#include "ui/FileChooser.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>

namespace {

using Dlg = CKestrovaneDlg;

// Tests three ways a full disk can cut off work: a device's card list downloading through the
// window's Update From button, an export over an existing file, and a command-line import whose
// database sits on a small disk. SmallDisk mounts a size-limited tmpfs over a folder for its
// lifetime, and each test skips when the mount fails. Before each test the fixture records message
// boxes and inserts one device with its work folders. Open must run before Click, which presses a
// button of the window Open made. Each test checks the failure message and that the stored cards,
// history or file are unchanged.
const QString kMac = QStringLiteral("0C1105000031");
const QString kIp = QStringLiteral("127.0.0.31");

// A small memory file system over a folder, in the test's own mount namespace.
class SmallDisk {
public:
    // mkpath creates the mount point first; a failed mount only leaves m_mounted false, so callers
    // must check Mounted before relying on the size limit.
    SmallDisk(const QString& dir, const QString& size) : m_dir(dir.toStdString())
    {
        QDir().mkpath(dir);
        m_mounted = mount("tmpfs", m_dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                          ("size=" + size).toUtf8().constData()) == 0;
    }
    // MNT_DETACH unmounts lazily, so files still open under the folder don't make the unmount
    // fail; a disk that never mounted is left alone.
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_dir.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_dir;
    bool m_mounted = false;
};

// A file that can't be opened reads as empty, so the tests assert non-empty where an empty result
// would prove nothing.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DiskFull : public testing::Test {
protected:
    void SetUp() override
    {
        RecordMessages();
        DeviceRecord d;
        d.LocalName = QStringLiteral("Gate");
        d.MAC = kMac;
        d.IP = kIp;
        // Open checks that the selected device's id is 1, which is the id this device is expected
        // to get.
        ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(d), 0);
        CreateDeviceWorkDirs(kMac);
    }
    void TearDown() override
    {
        CMessageBoxes::SetTestMode(false);
        CFileChooser::ClearNextFileNames();
    }
    // Cards of device 1, each about 200 bytes in a card-list file.
    static void AddCards(int count, const QString& prefix)
    {
        for (int i = 0; i < count; ++i) {
            CardRecord c;
            c.Code = prefix + QString::number(i);
            // The 31-character cap cuts long numbers. "Holder of a rather long name " is 29
            // characters, so card 10 gives 31 characters and card 100 is cut to "...name 10",
            // repeating an earlier name.
            c.Name = QStringLiteral("Holder of a rather long name %1").arg(i).left(31);
            c.DoorNumber = QStringLiteral("1234");
            c.Owner = OwnerKey(1);
            Save(c);
        }
    }
    Dlg& Open()
    {
        // Each call replaces the previous window, destroying it.
        m_window = std::make_unique<Dlg>(Dlg::CoreHooks{});
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        EXPECT_EQ(m_window->SelectedDeviceIdText().toInt(), 1);
        return *m_window;
    }
    void Click(int id) { QTest::mouseClick(m_window->Button(id), Qt::LeftButton); }

    TestProgramDir dir;
    std::unique_ptr<Dlg> m_window;
};

} // namespace

TEST_F(DiskFull, DownloadFailsAndStoresNothingOfThePartialFile)
{
    // The device holds 300 cards; the folder its list is downloaded to holds 16 KiB.
    CardRecord* served = nullptr;
    for (int i = 0; i < 300; ++i) {
        auto* c = new CardRecord;
        c->Code = QStringLiteral("DEV%1").arg(i);
        c->Name = QStringLiteral("Holder of a rather long name");
        c->next = served;
        served = c;
    }
    const QString servedFile = dir.File(QStringLiteral("served.xml"));
    ASSERT_EQ(ExportRfcardFile(served, servedFile), 0);
    FreeCardList(served);
    // More than twice the 16 KiB folder, so the download cannot fit.
    ASSERT_GT(QFileInfo(servedFile).size(), 32 * 1024);
    AddCards(1, QStringLiteral("KEEP"));
    const std::map<QString, QString> before = Cards(1);

    SimWebServer device;
    ASSERT_TRUE(device.Start(kIp.toStdString()));
    ASSERT_TRUE(device.SeedFromFile(servedFile.toStdString()));
    // Mounted after the work folders exist, so the small disk hides them and caps the download
    // folder at 16 KiB.
    const SmallDisk disk(GetUpdateFromDir(kMac), QStringLiteral("16k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";

    Open();
    Click(Dlg::IDC_UPDATE_FROM);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Update failed\uFF0Cplease try again.")});
    EXPECT_EQ(Cards(1), before);
    // At least one request rather than exactly one, since a failed download may be retried.
    EXPECT_GE(device.Requests().size(), 1u);
}

TEST_F(DiskFull, ExportFailsAndLeavesThePreviousFileWhole)
{
    const QString folder = dir.File(QStringLiteral("exports"));
    // Both exports land on this 16 KiB disk. Two cards fit, but the 300 added below, at about 200
    // bytes each, do not.
    const SmallDisk disk(folder, QStringLiteral("16k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    AddCards(2, QStringLiteral("OLD"));
    const QString file = folder + QStringLiteral("/cards.xml");
    CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(1));
    ASSERT_EQ(ExportRfcardFile(list, file), 0);
    FreeCardList(list);
    const QByteArray previous = ReadAll(file);
    ASSERT_FALSE(previous.isEmpty());
    AddCards(300, QStringLiteral("NEW"));

    Open();
    CFileChooser::SetNextFileName(file);
    // Answering 1 confirms the overwrite prompt, which is why that question heads the expected
    // messages.
    CMessageBoxes::SetNextAnswer(1); // cover the existing file
    Click(Dlg::IDC_EXPORT);
    EXPECT_EQ(TakeMessages(),
              QStringList({QStringLiteral("This file already exists, are you sure you want to "
                                          "cover it?"),
                           QStringLiteral("Exporting failed.")}));
    EXPECT_EQ(ReadAll(file), previous);
    // Hidden is included so a dot-named temporary file left beside it would also be listed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("cards.xml")})
        << "no half-written file left beside it";
}

TEST_F(DiskFull, ImportThatFillsTheDatabaseDiskStoresNothing)
{
    AddCards(2, QStringLiteral("KEEP"));
    const std::map<QString, QString> before = Cards(1);
    // Returns the entry of the first history line, or 0 when there is none. Comparing it before
    // and after the import shows whether the import logged anything.
    const auto entries = [] {
        CHistoryLog::Cursor from;
        const std::vector<CHistoryLog::Line> lines = CHistoryLog::Lines({}, from, 1000);
        return lines.empty() ? 0 : lines.front().entry;
    };
    const long long entriesBefore = entries();
    // The database moves onto a disk of its own with room for a few more
    // pages; the import's cards take megabytes.
    CppSQLite3DB::GetInstance().Close();
    const QByteArray database = ReadAll(dir.DbPath());
    ASSERT_FALSE(database.isEmpty());
    // Room is the database size in KiB plus 256, so a 1024 KiB database gives "1280k". That leaves
    // only a few pages spare for the import.
    const SmallDisk disk(dir.File(QStringLiteral("DB")),
                         QStringLiteral("%1k").arg(database.size() / 1024 + 256));
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    {
        QFile f(dir.DbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(database), database.size());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString csv = dir.File(QStringLiteral("many.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Name,Code\n");
        // 20000 rows of about 30 bytes each, enough cards to outgrow the spare room.
        for (int i = 0; i < 20000; ++i)
            f.write(QStringLiteral("Holder of a long name %1,N%1\n").arg(i).toUtf8());
    }

    const CliResult import = RunCli(dir.Path(), {"cards", "import", "Gate", csv});
    EXPECT_EQ(import.exitCode, 3);
    EXPECT_EQ(import.err.toStdString(), "kestrovane-cli: Importing failed. the store failed; none "
                                        "of the 20000 cards was stored.\n");

    // The store opens, holds what it held, and takes a change again.
    CSqliteStore::OpenFile(dir.DbPath());
    {
        CppSQLite3Query check =
            CppSQLite3DB::GetInstance().Query(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_FALSE(check.AtEnd());
        EXPECT_EQ(QString::fromUtf16(check.TextField(0)), QStringLiteral("ok"));
    }
    EXPECT_EQ(Cards(1), before);
    EXPECT_EQ(entries(), entriesBefore) << "no history entry of the import";
    // Adding one card through the command line shows the store still accepts writes after the
    // failed import.
    const CliResult add = RunCli(dir.Path(), {"cards", "add", "Gate", "After", "AFTER1"});
    EXPECT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_EQ(Cards(1).size(), before.size() + 1);
}
