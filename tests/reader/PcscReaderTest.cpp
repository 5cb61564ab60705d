// The card dialog's Read on a real pcscd with the virtual readers of the vpcd
// driver and a virtual card on them.
#include "../cli/CliRun.h"
#include "../dialogs/Messages.h"
#include "TestPcscd.h"
#include "VirtualCard.h"
#include "reader/CardReader.h"
#include "support/LogCapture.h"
#include "support/TestProgramDir.h"
#include "ui/ImgButton.h"
#include "ui/RfcardAddDlg.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern QString g_noPrivateRun;

namespace {

const QByteArray kGetSerial = "FFCA000000";
const char* const kFirstReader = "Virtual PCD 00 00";
const char* const kSecondReader = "Virtual PCD 00 01";

class PcscReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_noPrivateRun.isEmpty()) << g_noPrivateRun.toStdString();
        if (const QString missing = TestPcscd::Missing(); !missing.isEmpty())
            GTEST_SKIP() << "no PC/SC test daemon: " << missing.toStdString();
        RecordMessages();
        ASSERT_TRUE(daemon.Start()) << daemon.Output().toStdString();
        dlg.Prepare();
        dlg.NameEdit()->setText(QStringLiteral("Typed"));
    }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }

    void Settings(const QByteArray& cardReaderSection)
    {
        QFile file(dir.File(QStringLiteral("config/Setting.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[HttpAuth]\nAuthMode=0\n[CardReader]\n" + cardReaderSection);
    }

    // Presses Read over an old code; the log lines the read wrote go to `lines`.
    QString Read(QStringList* lines = nullptr)
    {
        log.Drain(20);
        dlg.CodeEdit()->setText(QStringLiteral("OLD"));
        QTest::mouseClick(dlg.ReadButton(), Qt::LeftButton);
        const QStringList written = log.Drain();
        if (lines)
            *lines = written;
        EXPECT_TRUE(TakeMessages().isEmpty());
        EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("Typed"));
        return dlg.CodeEdit()->text();
    }

    // One read that must find no card, and the one log line that says why.
    void ExpectNoCard(const QString& why)
    {
        QStringList lines;
        EXPECT_EQ(Read(&lines), QString());
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(why)) << lines[0].toStdString();
    }

    TestProgramDir dir;
    LogCapture log;
    TestPcscd daemon;
    CRfcardAddDlg dlg;
};

TEST_F(PcscReaderTest, ReadFillsTheCodeInPrintedOrderAndBeepsOnlyWhenTold)
{
    VirtualCard card;
    card.Answer(kGetSerial, "04A1B2C39000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));

    QStringList lines;
    EXPECT_EQ(Read(&lines), QStringLiteral("C3B2A104"));
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    // The virtual reader has no buzzer command of its own.
    EXPECT_EQ(card.Commands(), QList<QByteArray>{QByteArray::fromHex(kGetSerial)});

    Settings("Beep=FF 00 40 00 04 01 00 01 01\n");
    EXPECT_EQ(Read(), QStringLiteral("C3B2A104"));
    EXPECT_EQ(card.Commands().mid(1),
              QList<QByteArray>(
                  {QByteArray::fromHex(kGetSerial), QByteArray::fromHex("FF0040000401000101")}));

    // The card leaves the reader: the next read finds none.
    card.TakeAway();
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, false));
    ExpectNoCard(QStringLiteral("Card reader: no card on Virtual PCD 00 00"));
}

TEST_F(PcscReaderTest, TheCommandLinePrintsTheCodeTheDialogWouldFillIn)
{
    VirtualCard card;
    card.Answer(kGetSerial, "04A1B2C39000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));
    const QStringList read{QStringLiteral("cards"), QStringLiteral("read")};

    const CliResult plain = RunCli(dir.Path(), read);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.out, QByteArray("C3B2A104\n"));
    EXPECT_EQ(RunCliJson(dir.Path(), read)["code"].toString(), QStringLiteral("C3B2A104"));

    card.TakeAway();
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, false));
    const CliResult none = RunCli(dir.Path(), read);
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_EQ(none.err,
              QStringLiteral("kestrovane-cli: no card read: no card on Virtual PCD 00 00\n"));
}

TEST_F(PcscReaderTest, AnAnswerThatIsNoSerialNumberReadsAsNoCard)
{
    const struct {
        const char* answer;
        const char* logged;
    } cases[] = {
        {"6A81", "the card refused the serial number request with status 6A81"},
        {"04A1B2C36A81", "the card refused the serial number request with status 6A81"},
        {"9000", "the card gave an empty serial number"},
        {"04", "the card's answer has no status word"},
        // Twelve bytes are 24 hex digits: one more than the code field holds.
        {"0102030405060708090A0B0C9000", "unusable card number 0102030405060708090A0B0C"},
    };
    VirtualCard card;
    for (const auto& c : cases)
        card.Answer(kGetSerial, c.answer);
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        card.Answer(kGetSerial, c.answer);
        ExpectNoCard(QString::fromLatin1(c.logged));
    }
}

TEST_F(PcscReaderTest, AnAnswerLongerThanTheBufferReadsAsNoCard)
{
    VirtualCard card;
    card.Answer(kGetSerial, QByteArray(300 * 2, 'A') + "9000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));
    ExpectNoCard(QStringLiteral("longer than the 258-byte buffer"));
}

TEST_F(PcscReaderTest, TheNameSettingPicksTheReader)
{
    VirtualCard card(VirtualCard::kFirstReaderPort + 1);
    card.Answer(kGetSerial, "04A1B2C39000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kSecondReader, true));

    ExpectNoCard(QStringLiteral("no card on Virtual PCD 00 00")); // no setting: the first listed
    Settings("Name=pcd 00 01\n");
    EXPECT_EQ(Read(), QStringLiteral("C3B2A104"));
    Settings("Name=Door reader\n");
    ExpectNoCard(QStringLiteral("no reader whose name contains \"Door reader\""));
}

TEST_F(PcscReaderTest, WithoutTheDaemonReadsAsNoCard)
{
    daemon.Stop();
    ExpectNoCard(QStringLiteral("Card reader: the PC/SC daemon cannot be reached"));
    EXPECT_EQ(CCardReader::GetInstance()->FailureReason(),
              QStringLiteral("the PC/SC daemon cannot be reached (is pcscd running?)"));
}

TEST_F(PcscReaderTest, ADaemonThatNeverAnswersHoldsTheReadNoLongerThanItsBudget)
{
    daemon.Stop();
    // Something that takes the daemon's connections and never says a word.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, "/run/pcscd/pcscd.comm");
    QDir().mkpath(QStringLiteral("/run/pcscd"));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 8), 0);

    ExpectNoCard(QStringLiteral("no answer from the PC/SC daemon or the reader within 1000 ms"));

    // Closing resets the connection the abandoned call still waits on, so it
    // returns and releases what it holds.
    ::close(fd);
    unlink(a.sun_path);
}

} // namespace
