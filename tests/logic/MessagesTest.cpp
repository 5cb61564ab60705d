/*
 * Checks the link's message formats against references made outside the program's code. The
 * request messages are compared byte for byte with a header and body built by hand. Reports are
 * encrypted by the openssl command line and then parsed by CMsgHandle::ParseReportStatusMsg, which
 * covers decryption in place, the log line for each parse failure and XML value rules.
 * DecryptReportBody's handling of a partial last block and ModelCode's mapping from firmware to
 * model are checked separately.
 */
#include "Logic/Control.h"
#include "Logic/MsgHandle.h"
#include "Logic/MsgPacket.h"
#include "Logic/ReportCipher.h"
#include "SimReport.h"
#include "support/LogCapture.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

QByteArray Bytes(const SocketMsg& msg)
{
    return QByteArray(reinterpret_cast<const char*>(msg.Data), msg.Length);
}

// Ciphertext from the openssl command line, independent of the program's code.
QByteArray OpensslEncrypt(QByteArray plain)
{
    // Zero-pads to a whole 16-byte block, which is why -nopad is passed: 100 bytes get (16 - 4) %
    // 16 = 12 zeros to make 112, while 96 bytes get none.
    plain.append((16 - plain.size() % 16) % 16, '\0');
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-nopad"),
                   QStringLiteral("-K"), QString::fromLatin1(QByteArray(kReportKey).toHex()),
                   QStringLiteral("-iv"), QString(32, u'0')});
    // These are EXPECT, not ASSERT, so the function still returns whatever was produced; stderr is
    // printed if openssl fails.
    EXPECT_TRUE(openssl.waitForStarted(5000));
    openssl.write(plain);
    openssl.closeWriteChannel();
    EXPECT_TRUE(openssl.waitForFinished(5000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput();
}

// The cipher is taken by value, so the in-place decryption changes a copy and the caller's bytes
// stay encrypted.
int Parse(QByteArray cipher, ReportStatusInfo* info)
{
    return CMsgHandle::ParseReportStatusMsg(reinterpret_cast<uint8_t*>(cipher.data()),
                                            int(cipher.size()), info);
}

const QByteArray kReport = "<Msg>\r\n\t<Type>ReportStatus</Type>\r\n\t<Protocal>2.0</Protocal>\r\n"
                           "\t<Params>\r\n\t\t<MAC>0C:11:05:AA:BB:CC</MAC>\r\n"
                           "\t\t<Model>ignored</Model>\r\n\t\t<SWVer>20.1.2</SWVer>\r\n"
                           "\t\t<IP>10.0.0.5</IP>\r\n\t\t<Type>3</Type>\r\n"
                           "\t\t<HWVer>HW1.0</HWVer>\r\n\t</Params>\r\n</Msg>\r\n";

} // namespace

TEST(DeviceMessages, RequestConnectionByteForByte)
{
    ReqConnParams p;
    p.Protocal = QStringLiteral("2.0");
    p.IP = QStringLiteral("192.168.1.20");
    p.Port = 8501;
    p.Force = 1;
    p.HeartBeatPeriod = 10000;
    SocketMsg msg;
    ASSERT_EQ(BuildReqConnMsg(&p, &msg), 0);

    const QByteArray body = "<Msg>\r\n"
                            "\t<Type>RequestConnection</Type>\r\n"
                            "\t<Protocal>2.0</Protocal>\r\n"
                            "\t<Params>\r\n"
                            "\t\t<IP>192.168.1.20</IP>\r\n"
                            "\t\t<Port>8501</Port>\r\n"
                            "\t\t<Force>1</Force>\r\n"
                            "\t\t<HeartBeatPeriod>10000</HeartBeatPeriod>\r\n"
                            "\t</Params>\r\n"
                            "</Msg>\r\n";
    // The header is the fixed 8-byte prefix followed by the body length, high byte then low byte;
    // for a body of 250 bytes that is 00 FA. Length therefore equals body plus 10.
    const QByteArray header =
        QByteArray::fromHex("BCDE00000110000A") + char(body.size() >> 8) + char(body.size() & 0xFF);
    EXPECT_EQ(Bytes(msg), header + body);
    EXPECT_EQ(msg.Length, body.size() + 10);
    EXPECT_EQ(BuildReqConnMsg(nullptr, &msg), -1);
}

TEST(DeviceMessages, RequestStatusByteForByte)
{
    const QString protocol = QStringLiteral("2.0");
    SocketMsg msg;
    ASSERT_EQ(BuildReqStatusMsg(&protocol, &msg), 0);
    const QByteArray body =
        "<Msg>\r\n\t<Type>RequestStatus</Type>\r\n\t<Protocal>2.0</Protocal>\r\n"
        "</Msg>\r\n";
    // The status body is under 256 bytes, so the high length byte is the 00 in the hex and the low
    // byte is char(body.size()).
    EXPECT_EQ(Bytes(msg), QByteArray::fromHex("BCDE00000210000A00") + char(body.size()) + body);
    EXPECT_EQ(BuildReqStatusMsg(nullptr, &msg), -1);
}

TEST(DeviceMessages, ReportFromAnIndependentCipherIsParsed)
{
    const QByteArray cipher = OpensslEncrypt(kReport);
    ASSERT_EQ(cipher.size() % 16, 0);
    ASSERT_EQ(cipher, SimEncrypt(kReport)); // the simulator encrypts as a device does

    QByteArray payload = cipher;
    ReportStatusInfo info;
    // DNS1 is preset and expected empty afterwards, so the parse clears fields that the report
    // does not carry.
    info.DNS1 = QStringLiteral("stale");
    ASSERT_EQ(Parse(payload, &info), 0);
    EXPECT_EQ(info.Protocal, QStringLiteral("2.0"));
    EXPECT_EQ(info.MAC, QStringLiteral("0C:11:05:AA:BB:CC"));
    EXPECT_EQ(info.SWVer, QStringLiteral("20.1.2"));
    EXPECT_EQ(info.IP, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(info.Type, QStringLiteral("3"));
    EXPECT_EQ(info.HWVer, QStringLiteral("HW1.0"));
    EXPECT_TRUE(info.DNS1.isEmpty());

    // Decrypted in place: the plaintext without its zero padding, then a zero.
    QByteArray inPlace = cipher;
    ASSERT_EQ(CMsgHandle::ParseReportStatusMsg(reinterpret_cast<uint8_t*>(inPlace.data()),
                                               int(inPlace.size()), &info),
              0);
    EXPECT_EQ(inPlace.left(kReport.size()), kReport);
    EXPECT_EQ(inPlace[kReport.size()], '\0');
}

TEST(DeviceMessages, BadReportsFailWithTheirLogLine)
{
    LogCapture log;
    const QByteArray longValue(300, 'x');
    struct Case {
        const char* name;
        QByteArray plain;
        const char* line; // null: the parse succeeds
    } cases[] = {
        {"lower-case root", QByteArray(kReport).replace("Msg>", "msg>"),
         "CMsgHandle::ParseReportStatusMsg: mismatched Msg"},
        {"not XML", "<Msg><Params>", "CMsgHandle::ParseReportStatusMsg:XML LoadBuffer failed."},
        {"no element", "<!-- nothing -->", "CMsgHandle::ParseReportStatusMsg: ROOT Node is NULL"},
        {"too long for its field", "<Msg><Params><MAC>" + longValue + "</MAC></Params></Msg>",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Drain(20);
        ReportStatusInfo info;
        // Each case is encrypted on its own after the log is drained, so WaitFor matches only this
        // case's line. The over-long MAC still parses (0) but leaves the field empty.
        const int result = Parse(OpensslEncrypt(c.plain), &info);
        EXPECT_EQ(result, c.line ? -1 : 0);
        if (c.line)
            EXPECT_TRUE(log.WaitFor(QString::fromLatin1(c.line), 2000));
        else
            EXPECT_TRUE(info.MAC.isEmpty());
    }
}

TEST(DeviceMessages, PartialLastBlockIsNeverReadPastTheEnd)
{
    // Whole blocks decrypt; the stray tail does not, and nothing beyond the
    // payload is touched.
    QByteArray cipher = OpensslEncrypt(kReport);
    const int whole = int(cipher.size());
    cipher += QByteArray(5, '\x7F');
    // The output buffer is one byte larger than the input and filled with 0xAA, so any byte the
    // call leaves unwritten would show. From the end of the whole blocks to the very end,
    // including the extra byte, all must read 0.
    std::vector<uint8_t> out(cipher.size() + 1, 0xAA);
    ASSERT_EQ(DecryptReportBody(reinterpret_cast<const uint8_t*>(cipher.constData()),
                                int(cipher.size()), out.data()),
              0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data()), kReport.size()), kReport);
    for (size_t i = size_t(whole); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0) << i;
    // Null input or null output returns -1.
    EXPECT_EQ(DecryptReportBody(nullptr, 16, out.data()), -1);
    EXPECT_EQ(DecryptReportBody(out.data(), 16, nullptr), -1);
}

TEST(DeviceMessages, ModelCodeFromFirmware)
{
    // An empty expected model means no model code. For example, "20.1.2" gives R20, while
    // "21.0.1", "12.0" and "20" (no dot) give nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"11.30.1.5", "E11"},  {"20.1.2", "R20"}, {"26.0", "R26"}, {"29.0", "R29"},
        {"915.30.1.1", "X91"}, {"90.1", "X90"},   {"21.0.1", ""},  {"9.30", ""},
        {"1.11.1", ""},        {"12.0", ""},      {"9.", ""},      {"20", ""},
    };
    for (const auto& [firmware, model] : cases)
        EXPECT_EQ(CControl::ModelCode(QString::fromLatin1(firmware)), QString::fromLatin1(model))
            << firmware;
}

// How a parameter's value reads: the text that comes first in its element
// (comments passed over), with character references and line ends as XML
// defines them; anything else first (an element, an instruction) leaves the
// field empty. The protocol's text must come first. And what may stand before
// the root.
TEST(DeviceMessages, ParameterValuesAsXmlReadsThem)
{
    struct Case {
        const char* name;
        QByteArray element;
        QString ip;
    } values[] = {
        {"plain", "<IP>10.0.0.5</IP>", QStringLiteral("10.0.0.5")},
        {"references", "<IP>a&amp;b&#x41;&#66;</IP>", QStringLiteral("a&bAB")},
        {"character data", "<IP><![CDATA[x<y]]></IP>", QStringLiteral("x<y")},
        {"spaces kept", "<IP> 1 </IP>", QStringLiteral(" 1 ")},
        {"line end", "<IP>a\r\nb</IP>", QStringLiteral("a\nb")},
        {"blank", "<IP> \r\n </IP>", QString()},
        {"empty", "<IP/>", QString()},
        {"comments first", "<IP><!--c--><!--d-->1</IP>", QStringLiteral("1")},
        {"instruction first", "<IP><?pi x?>1</IP>", QString()},
        {"element first", "<IP><b>1</b>2</IP>", QString()},
        {"text then element", "<IP>1<b>2</b></IP>", QStringLiteral("1")},
    };
    for (const Case& c : values) {
        SCOPED_TRACE(c.name);
        ReportStatusInfo info;
        ASSERT_EQ(Parse(OpensslEncrypt("<Msg><Params>" + c.element + "</Params></Msg>"), &info), 0);
        EXPECT_EQ(info.IP, c.ip);
    }

    ReportStatusInfo protocol;
    // The protocol's text sits behind a comment here and comes out empty, unlike the IP case
    // "comments first", which yields 1.
    ASSERT_EQ(Parse(OpensslEncrypt("<Msg><Protocal><!--c-->2.0</Protocal></Msg>"), &protocol), 0);
    EXPECT_TRUE(protocol.Protocal.isEmpty());

    const char* before[] = {"\xEF\xBB\xBF", "<?xml version=\"1.0\"?>\r\n", "<!-- a device -->"};
    // Each lead is put in front of kReport, and the MAC must still be read.
    for (const char* lead : before) {
        SCOPED_TRACE(lead);
        ReportStatusInfo info;
        ASSERT_EQ(Parse(OpensslEncrypt(lead + kReport), &info), 0);
        EXPECT_EQ(info.MAC, QStringLiteral("0C:11:05:AA:BB:CC"));
    }
}
