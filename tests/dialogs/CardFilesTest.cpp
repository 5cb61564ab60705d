// Import and Export of CSV card lists through the window's buttons, the file
// dialog answered through its seam.
#include "Messages.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"
#include "transfer/DeviceWorkDirs.h"
#include "ui/FileChooser.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MyListCtrl.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Dlg = CKestrovaneDlg;

// Every field of every card of the device but its ID and owner, by code.
std::map<QString, QStringList> Cards(int deviceId)
{
    // Keyed by code, so two devices compare equal whatever order their cards are listed in. The
    // weekday flags join into one string, e.g. Mon=Fri=Sun=1 gives "1000101", and relay, tags and
    // frequency become "2/1/3" for 2, 1 and 3.
    std::map<QString, QStringList> out;
    // The returned list is walked through `next` and must be released with `FreeCardList` after
    // reading, as below.
    CardRecord* list = CDbAccess::GetInstance()->ListCards(OwnerKey(deviceId));
    for (CardRecord* c = list; c; c = c->next)
        out[c->Code] = {c->Name,
                        c->DoorNumber,
                        QStringLiteral("%1%2%3%4%5%6%7")
                            .arg(c->Mon)
                            .arg(c->Tue)
                            .arg(c->Wed)
                            .arg(c->Thur)
                            .arg(c->Fri)
                            .arg(c->Sat)
                            .arg(c->Sun),
                        c->TimeStart,
                        c->TimeEnd,
                        QStringLiteral("%1/%2/%3").arg(c->WebRelay).arg(c->Tags).arg(c->Frequency)};
    FreeCardList(list);
    return out;
}

// SetUp stores Gate and then Garage in a fresh directory. The tests address them as IDs 1 and 2
// and as rows 0 and 1, so both depend on that order.
class CardFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Collects the messages shown so each test can take and compare them with `TakeMessages`.
        RecordMessages();
        for (const char* name : {"Gate", "Garage"}) {
            DeviceRecord d;
            d.LocalName = QString::fromLatin1(name);
            d.MAC = QStringLiteral("0C110500000%1").arg(++m_devices);
            d.IP = QStringLiteral("127.0.0.%1").arg(10 + m_devices);
            CDbAccess::GetInstance()->InsertDevice(d);
            CreateDeviceWorkDirs(d.MAC);
        }
        m_window = std::make_unique<Dlg>(Dlg::CoreHooks{});
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override
    {
        CMessageBoxes::SetTestMode(false);
        // Drops any queued file name a test did not use, so it cannot answer a later test's
        // dialog.
        CFileChooser::ClearNextFileNames();
    }
    // The device is selected and the file name queued before the click, so the button's file
    // dialog takes that name and acts on that device.
    void Run(int button, int deviceRow, const QString& file)
    {
        m_window->DeviceList()->SelectRow(deviceRow);
        CFileChooser::SetNextFileName(file);
        QTest::mouseClick(m_window->Button(button), Qt::LeftButton);
    }
    void Write(const QString& name, const QByteArray& bytes)
    {
        // The file closes when `f` goes out of scope, so its bytes are written before `Run` reads
        // them.
        QFile f(dir.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    TestProgramDir dir;
    std::unique_ptr<Dlg> m_window;
    int m_devices = 0;
};

TEST_F(CardFilesTest, ImportTakesACsvFileWholeOrNotAtAll)
{
    // The header names only some columns. Row A1 quotes a name containing a comma, and row A2
    // doubles quotes inside a quoted field, which import must read as single quotes.
    Write(QStringLiteral("site.csv"), "Code,Name,DoorNum,Sat\r\n"
                                      "A1,\"Berg, Anna\",3,1\r\n"
                                      "A2,\"Say \"\"hi\"\"\",1,0\r\n");
    Run(Dlg::IDC_IMPORT, 0, dir.File(QStringLiteral("site.csv")));
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Importing succeeded.")});
    const auto cards = Cards(1);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards.at(QStringLiteral("A1"))[0], QStringLiteral("Berg, Anna"));
    EXPECT_EQ(cards.at(QStringLiteral("A1"))[1], QStringLiteral("3"));
    EXPECT_EQ(cards.at(QStringLiteral("A2"))[0], QStringLiteral("Say \"hi\""));
    EXPECT_EQ(m_window->CardList()->Model()->RowCount(), 2);

    // A bad line refuses the file: its number is named and nothing is stored.
    Write(QStringLiteral("bad.CSV"), "Code,Name\r\nB1,Good\r\nB2\r\n");
    Run(Dlg::IDC_IMPORT, 1, dir.File(QStringLiteral("bad.CSV")));
    const QStringList shown = TakeMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Importing failed.\nline 3")))
        << shown[0].toStdString();
    EXPECT_TRUE(Cards(2).empty());
}

TEST_F(CardFilesTest, ExportToCsvAndBackGivesTheSameCards)
{
    // The names hold a comma with quotes, a line break and non-Latin characters, each of which
    // export must quote or encode so import reads it back the same.
    const struct {
        const char* code;
        const char* name;
    } cards[] = {
        {"C3B2A100", "Lopez, Maria \"Mia\""}, {"C3B2A101", "Line\nbreak"}, {"C3B2A102", "张伟"}};
    for (const auto& k : cards) {
        CardRecord c;
        c.Code = QString::fromUtf8(k.code);
        c.Name = QString::fromUtf8(k.name);
        c.DoorNumber = QStringLiteral("12");
        c.Mon = c.Fri = c.Sun = 1;
        c.TimeStart = QStringLiteral("06:30");
        c.TimeEnd = QStringLiteral("22:00");
        c.WebRelay = 2;
        c.Tags = 1;
        c.Frequency = 3;
        c.Owner = OwnerKey(1);
        ASSERT_EQ(CDbAccess::GetInstance()->SaveCard(&c), 0);
    }
    const QString file = dir.File(QStringLiteral("gate.csv"));
    Run(Dlg::IDC_EXPORT, 0, file);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Exporting succeeded.")});
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The first line must be a CSV header naming the Code column.
    EXPECT_TRUE(written.readLine().contains("Code")); // a CSV header, not XML

    // The exported file is imported into Garage. `Cards` leaves out ID and owner, so the two
    // devices' cards can compare equal.
    Run(Dlg::IDC_IMPORT, 1, file);
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Importing succeeded.")});
    EXPECT_EQ(Cards(2), Cards(1));
    EXPECT_EQ(Cards(2).size(), 3u);
}
} // namespace
