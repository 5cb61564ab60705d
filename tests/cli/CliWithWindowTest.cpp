// kestrovane-cli and the window on one program directory at the same time:
// the window pulls and imports while command-line runs pull, import and add;
// every card of either side is stored.
#include "CliRun.h"
#include "GuiHelpers.h"
#include "cardlist/CsvCardList.h"
#include "cardlist/RfKeyXml.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"
#include "ui/FileChooser.h"
#include "ui/ImgButton.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <memory>

namespace {

using Dlg = CKestrovaneDlg;
// Cards generated for each of the four sources: the window's pull, the window's import, the
// command line's pull and the command line's import.
constexpr int kCards = 1500;
// Cards the command line adds to the fourth device, one `cards add` run each.
constexpr int kAdded = 15;

// `count` cards with codes PREFIX0000, PREFIX0001, ...
std::vector<CardRecord> Cards(const QString& prefix, int count)
{
    std::vector<CardRecord> cards(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        CardRecord& c = cards[size_t(i)];
        // The index is zero-padded to four digits, so "WP" and 7 give "WP0007". Sorted order then
        // equals generation order, which lets the sorted result of StoredCodes be compared with
        // Codes directly.
        c.Code = prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        c.Name = "Tenant " + c.Code;
        c.DoorNumber = "1";
        c.Mon = c.Sun = 1;
        c.TimeStart = "06:00";
        c.TimeEnd = "22:00";
    }
    return cards;
}

// The records chained in order, for the writers.
const CardRecord* Chain(std::vector<CardRecord>& cards)
{
    // The last record's next is left untouched. The returned pointer points into the vector, so
    // the vector must not be resized while a writer walks the chain.
    for (size_t i = 0; i + 1 < cards.size(); ++i)
        cards[i].next = &cards[i + 1];
    return cards.data();
}

QStringList Codes(const std::vector<CardRecord>& cards)
{
    QStringList codes;
    for (const CardRecord& c : cards)
        codes << c.Code;
    return codes;
}

QStringList StoredCodes(int deviceId)
{
    QStringList codes;
    // ListCards hands over a linked list; FreeCardList releases it once the codes are copied out.
    CardRecord* cards = CDbAccess::GetInstance()->ListCards(OwnerKey(deviceId));
    for (const CardRecord* c = cards; c; c = c->next)
        codes << c->Code;
    FreeCardList(cards);
    // Sorted so the comparison does not depend on the order the store returns rows in.
    codes.sort();
    return codes;
}

QStringList Messages()
{
    QStringList texts;
    for (const CMessageBoxes::Call& call : CMessageBoxes::Calls())
        texts << call.text;
    // Cleared so each later check sees only the messages raised since the previous call.
    CMessageBoxes::ClearCalls();
    return texts;
}

} // namespace

TEST(CliWithWindow, NeitherSideLosesCardsOnOneProgramDirectory)
{
    TestProgramDir dir;
    const auto served = [&](const QString& mac, std::vector<CardRecord>& cards) {
        const QString path = dir.File(mac + ".xml");
        EXPECT_EQ(WriteRfxmlFile(Chain(cards), path.toUtf8().constData()), 0);
        return QStringLiteral("mac=%1 ip=127.0.1.%2 firmware=20.1.2 cards=%3\n")
            .arg(mac)
            .arg(mac.right(1))
            .arg(path);
    };
    auto windowPulled = Cards("WP", kCards);
    auto windowImported = Cards("WI", kCards);
    auto cliPulled = Cards("CP", kCards);
    auto cliImported = Cards("CI", kCards);
    QFile config(dir.File("devices.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(
        (served("0C1105000001", windowPulled) + served("0C1105000003", cliPulled)).toUtf8());
    config.close();
    QProcess devsim;
    devsim.start(QStringLiteral(KV_DEVSIM), {"--config", config.fileName()});
    // Output from the simulator is taken as the sign that it is listening.
    ASSERT_TRUE(devsim.waitForReadyRead(10000));
    const QString windowFile = dir.File("window.xml");
    ASSERT_EQ(WriteRfxmlFile(Chain(windowImported), windowFile.toUtf8().constData()), 0);
    const QString cliFile = dir.File("cli.csv");
    ASSERT_EQ(CCsvCardList::Write(Chain(cliImported), cliFile), QString());
    for (int i = 1; i <= 4; ++i) {
        const QString n = QString::number(i);
        ASSERT_EQ(
            RunCli(dir.Path(), {"devices", "add", "Device " + n, "127.0.1." + n, "0C110500000" + n})
                .exitCode,
            0);
    }

    CMessageBoxes::Install();
    // Test mode records message boxes instead of blocking, so WaitUntil can poll Calls.
    CMessageBoxes::SetTestMode(true);
    auto window = std::make_unique<Dlg>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(window->DeviceList()->Model()->RowCount(), 4);
    const auto click = [&](int id) { QTest::mouseClick(window->Button(id), Qt::LeftButton); };
    // The codes of the card page shown, and its indicator.
    const auto shown = [&] {
        QStringList codes;
        const CReportModel* rows = window->CardList()->Model();
        for (int row = 0; row < rows->RowCount(); ++row)
            codes << rows->Text(row, 4);
        return (codes.join(' ') + " | " + window->PageIndicator()->text()).toStdString();
    };
    const auto clickDevice = [&](int row) {
        CMyListCtrl* list = window->DeviceList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->Model()->index(row, 1)).center());
    };
    // The window has seen the fourth device without cards.
    window->DeviceList()->SelectRow(3);
    ASSERT_EQ(window->DeviceMac(), "0C1105000004");
    EXPECT_EQ(shown(), " | Page:1/1");

    // The command line's share runs as one shell script beside the window's clicks.
    QString script = QStringLiteral("set -e; cli() { \"%1\" --dir \"%2\" -q \"$@\"; }; "
                                    "cli pull 'Device 3'; cli cards import 0C1105000004 \"%3\"; ")
                         .arg(QStringLiteral(KV_CLI), dir.Path(), cliFile);
    for (int i = 0; i < kAdded; ++i)
        script += QStringLiteral("cli cards add 127.0.1.4 'Added %1' AD%1; ").arg(i);
    QProcess cli;
    // Runs in the background so the pulls and imports of both sides overlap. With `set -e`, the
    // first failing command ends the script with a non-zero exit code.
    cli.start("bash", {"-c", script});
    ASSERT_TRUE(cli.waitForStarted());

    window->DeviceList()->SelectRow(0);
    ASSERT_EQ(window->DeviceMac(), "0C1105000001");
    click(Dlg::IDC_UPDATE_FROM);
    // The first message box marks the end of the pull.
    ASSERT_TRUE(WaitUntil([] { return !CMessageBoxes::Calls().isEmpty(); }, 60000));
    EXPECT_EQ(Messages(), QStringList{"Updating Succeeded."});
    window->DeviceList()->SelectRow(1);
    ASSERT_EQ(window->DeviceMac(), "0C1105000002");
    // Makes the file chooser return this path without a dialog.
    CFileChooser::SetNextFileName(windowFile);
    click(Dlg::IDC_IMPORT);
    ASSERT_TRUE(WaitUntil([] { return !CMessageBoxes::Calls().isEmpty(); }, 60000));
    EXPECT_EQ(Messages(), QStringList{"Importing succeeded."});

    ASSERT_TRUE(WaitUntil([&] { return cli.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    // Expected contents of device 4: the imported codes plus AD0 to AD14, sorted as StoredCodes
    // sorts them.
    QStringList added = Codes(cliImported);
    for (int i = 0; i < kAdded; ++i)
        added << QStringLiteral("AD%1").arg(i);
    added.sort();
    EXPECT_EQ(StoredCodes(1), Codes(windowPulled));
    EXPECT_EQ(StoredCodes(2), Codes(windowImported));
    EXPECT_EQ(StoredCodes(3), Codes(cliPulled));
    EXPECT_EQ(StoredCodes(4), added);

    // The window shows the command line's cards once it loads the device's page
    // again, in the order they were stored: the imported file's first.
    const auto page = [](const QStringList& codes, int pages) {
        return (codes.mid(0, Dlg::kPageSize).join(' ') + QStringLiteral(" | Page:1/%1").arg(pages))
            .toStdString();
    };
    // This equals the page count for 1515 cards rounded up. With a page size of 100, for example,
    // 1514/100 + 1 gives 16.
    const int pages = (kCards + kAdded - 1) / Dlg::kPageSize + 1;
    window->DeviceList()->SelectRow(3);
    // The import ran before the adds in the script, so its codes fill the first page.
    EXPECT_EQ(shown(), page(Codes(cliImported), pages));
    // A click on the device shown reloads it too.
    const QStringList removed = Codes(cliImported).mid(0, 3);
    ASSERT_EQ(RunCli(dir.Path(), QStringList{"cards", "remove", "0C1105000004"} + removed).exitCode,
              0);
    // Clicks the row that is already selected, through the mouse, to check that the click alone
    // reloads the page.
    clickDevice(3);
    EXPECT_EQ(shown(), page(Codes(cliImported).mid(3), (kCards + kAdded - 4) / Dlg::kPageSize + 1));

    // The window is closed while message boxes are still in test mode.
    window.reset();
    CMessageBoxes::SetTestMode(false);
    devsim.terminate();
    devsim.waitForFinished(5000);
}
