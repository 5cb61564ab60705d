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

// Set by main from TestPcscd::PrivateRun. A non-empty value is the reason the private /run could
// not be set up, and SetUp fails with it.
extern QString g_noPrivateRun;

namespace {

// The command each read sends to ask the card for its serial number; tests compare card.Commands()
// against it.
const QByteArray kGetSerial = "FFCA000000";
// The names under which pcscd lists the vpcd driver's first two virtual readers.
const char* const kFirstReader = "Virtual PCD 00 00";
const char* const kSecondReader = "Virtual PCD 00 01";

class PcscReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed private /run is a failure, while a missing test daemon only skips the test.
        ASSERT_TRUE(g_noPrivateRun.isEmpty()) << g_noPrivateRun.toStdString();
        if (const QString missing = TestPcscd::Missing(); !missing.isEmpty())
            GTEST_SKIP() << "no PC/SC test daemon: " << missing.toStdString();
        // Message boxes are recorded rather than shown, so Read can require that none appeared.
        RecordMessages();
        ASSERT_TRUE(daemon.Start()) << daemon.Output().toStdString();
        dlg.Prepare();
        // A typed name that each read must leave alone.
        dlg.NameEdit()->setText(QStringLiteral("Typed"));
    }
    void TearDown() override { CMessageBoxes::SetTestMode(false); }

    // Overwrites config/Setting.ini in the test program directory. Each call replaces the whole
    // file, so a key from an earlier call is gone.
    void Settings(const QByteArray& cardReaderSection)
    {
        QFile file(dir.File(QStringLiteral("config/Setting.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[HttpAuth]\nAuthMode=0\n[CardReader]\n" + cardReaderSection);
    }

    // Presses Read over an old code; the log lines the read wrote go to `lines`.
    QString Read(QStringList* lines = nullptr)
    {
        // Drops earlier log lines, so only the lines this read wrote are returned.
        log.Drain(20);
        // "OLD" shows whether the read replaced the code. ExpectNoCard requires a failed read to
        // leave the field empty.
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
        // A read that finds no card must log exactly one line naming the reason.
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
    // The answer is the serial 04A1B2C3 followed by status 9000. Its pairs reversed give the code
    // C3B2A104.
    card.Answer(kGetSerial, "04A1B2C39000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));

    QStringList lines;
    EXPECT_EQ(Read(&lines), QStringLiteral("C3B2A104"));
    // A successful read logs nothing, and with no Beep setting this reader is sent only the serial
    // request.
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    // The virtual reader has no buzzer command of its own.
    EXPECT_EQ(card.Commands(), QList<QByteArray>{QByteArray::fromHex(kGetSerial)});

    // The Beep setting's hex bytes are sent after the serial request. mid(1) skips the first
    // read's single command.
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

TEST_F(PcscReaderTest, AReaderKnownByItsNameBeepsWithItsOwnCommand)
{
    // The daemon is restarted with readers under this name. With no Beep setting, the name alone
    // yields the beep command.
    daemon.Stop();
    ASSERT_TRUE(daemon.Start("ACS ACR122U PICC Interface")) << daemon.Output().toStdString();
    VirtualCard card;
    card.Answer(kGetSerial, "04A1B2C39000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard("ACS ACR122U PICC Interface 00 00", true));
    EXPECT_EQ(Read(), QStringLiteral("C3B2A104"));
    EXPECT_EQ(card.Commands(), QList<QByteArray>({QByteArray::fromHex(kGetSerial),
                                                  QByteArray::fromHex("FF0040000401000101")}));
}

TEST_F(PcscReaderTest, ABeepSettingThatIsNotAHexCommandIsLoggedAndSendsNothing)
{
    VirtualCard card;
    card.Answer(kGetSerial, "04A1B2C39000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));
    // A non-hex digit, an odd number of digits, and plain words. Each read still fills the code,
    // logs one line, and sends no beep, so the card sees three serial requests.
    for (const char* beep : {"FF 00 4G 00", "FF0", "buzz"}) {
        SCOPED_TRACE(beep);
        Settings(QByteArray("Beep=") + beep + "\n");
        QStringList lines;
        EXPECT_EQ(Read(&lines), QStringLiteral("C3B2A104"));
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(
            QStringLiteral("the Beep setting \"%1\" is not a hex command").arg(beep)))
            << lines[0].toStdString();
    }
    EXPECT_EQ(card.Commands(), QList<QByteArray>(3, QByteArray::fromHex(kGetSerial)));
}

// The cases where a read finds no card, each with the log line that says why.
// (The virtual reader hands the request of a card that has left back with an
// empty answer, not with the removal error a real reader gives.)
TEST_F(PcscReaderTest, NoReaderACardThatLeavesAndACardThatNeverAnswersReadAsNoCard)
{
    {
        SCOPED_TRACE("a card that leaves the reader as it is asked");
        VirtualCard card;
        // LeaveOn makes the card leave as the request arrives. The virtual reader answers with
        // nothing, so the logged reason is the missing status word.
        card.LeaveOn(kGetSerial);
        ASSERT_TRUE(card.PutOnReader());
        ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));
        ExpectNoCard(QStringLiteral("Card reader: the card's answer has no status word"));
        EXPECT_EQ(card.Commands(), QList<QByteArray>{QByteArray::fromHex(kGetSerial)});
    }
    // The next case waits until the first reader reports no card.
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, false));
    {
        SCOPED_TRACE("a card that never answers");
        VirtualCard card;
        card.Ignore(kGetSerial);
        ASSERT_TRUE(card.PutOnReader());
        ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));
        ExpectNoCard(
            QStringLiteral("no answer from the PC/SC daemon or the reader within 1000 ms"));
        EXPECT_EQ(card.Commands(), QList<QByteArray>{QByteArray::fromHex(kGetSerial)});
    }
    SCOPED_TRACE("no reader attached");
    daemon.Stop();
    ASSERT_TRUE(daemon.Start("Virtual PCD", false)) << daemon.Output().toStdString();
    // With no reader attached, the read must still end with a single log line.
    ExpectNoCard(QStringLiteral("Card reader: no reader attached"));
}

// A reader whose every answer comes late, each call well within the read's
// second: the whole read is given up once the second is over.
TEST_F(PcscReaderTest, TheBudgetHoldsForTheWholeReadNotEachCall)
{
    VirtualCard card;
    card.Answer(kGetSerial, "04A1B2C39000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));
    // SlowPcscd listens at a path of its own and forwards to the daemon, answering after the delay
    // it was given. The command line is pointed at it through PCSCLITE_CSOCK_NAME. With delay 0
    // the CLI exits 0 and prints the code; with 200 it exits 3 and prints the reason.
    const QString path = QStringLiteral("/run/pcscd/slow.comm");
    const auto read = [&] {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PCSCLITE_CSOCK_NAME"), path);
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(KV_CLI), {"--dir", dir.Path(), "cards", "read"});
        EXPECT_TRUE(cli.waitForFinished(30000));
        return QString::number(cli.exitCode()) + " " + cli.readAllStandardOutput() +
               cli.readAllStandardError();
    };
    {
        const SlowPcscd passThrough(path, 0);
        ASSERT_TRUE(passThrough.Listening());
        EXPECT_EQ(read(), QStringLiteral("0 C3B2A104\n"));
    }
    const SlowPcscd slow(path, 200);
    ASSERT_TRUE(slow.Listening());
    EXPECT_EQ(read(),
              QStringLiteral("3 kestrovane-cli: no card read: no answer from the PC/SC daemon "
                             "or the reader within 1000 ms\n"));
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
    // The JSON form gives the same code under "code".
    EXPECT_EQ(RunCliJson(dir.Path(), read)["code"].toString(), QStringLiteral("C3B2A104"));

    card.TakeAway();
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, false));
    const CliResult none = RunCli(dir.Path(), read);
    // Without a card the CLI exits 3, prints nothing on stdout, and names the reader in its
    // message on stderr.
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
    // The status word is the answer's last two bytes. 6A81 is refused with or without data before
    // it, 9000 alone is an empty serial, and a single byte has no status word.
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
    // 300 data bytes plus the 2-byte status exceed the 258-byte buffer.
    card.Answer(kGetSerial, QByteArray(300 * 2, 'A') + "9000");
    ASSERT_TRUE(card.PutOnReader());
    ASSERT_TRUE(TestPcscd::WaitForCard(kFirstReader, true));
    ExpectNoCard(QStringLiteral("longer than the 258-byte buffer"));
}

TEST_F(PcscReaderTest, TheNameSettingPicksTheReader)
{
    // The card sits on the second reader. Without a Name setting the first listed reader is used,
    // so no card is found. Name is matched as a part of the reader's name, and "pcd 00 01" finds
    // "Virtual PCD 00 01" despite the case.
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
    // After the failed read, FailureReason gives a longer text than the log line.
    EXPECT_EQ(CCardReader::GetInstance()->FailureReason(),
              QStringLiteral("the PC/SC daemon cannot be reached (is pcscd running?)"));
}

TEST_F(PcscReaderTest, ADaemonThatNeverAnswersHoldsTheReadNoLongerThanItsBudget)
{
    daemon.Stop();
    // Something that takes the daemon's connections and never says a word.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket at the daemon's path that listens but never accepts. Connections sit in its backlog
    // of 8 with no answer, so the read must give up after its 1000 ms.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, "/run/pcscd/pcscd.comm");
    // The directory is created here because the socket's path must exist before bind.
    QDir().mkpath(QStringLiteral("/run/pcscd"));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 8), 0);

    ExpectNoCard(QStringLiteral("no answer from the PC/SC daemon or the reader within 1000 ms"));

    // Closing resets the connection the abandoned call still waits on, so it
    // returns and releases what it holds.
    ::close(fd);
    // A bound Unix socket's file stays after close, and its presence would make a later bind on
    // the same path fail.
    unlink(a.sun_path);
}

} // namespace
