#include "transfer/HttpTransfer.h"
#include "TransferTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestProgramDir.h"
#include "tools/devsim/web/SimWebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Fault = SimWebServer::Fault;
using Auth = SimWebServer::Auth;

// A single-key list that the device serves in every fixture test and that is used as the upload
// body; downloads and uploads are compared byte for byte with it.
const QByteArray kList =
    "<?xml version=\"1.0\"?>\n<KeyData>\n    <Key ID=\"1\" Code=\"AA\"/>\n</KeyData>\n";

class HttpTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here stops the test before its body runs, so no test runs against a
        // device that did not start.
        ASSERT_TRUE(device.Start("127.0.0.20"));
        device.SetCardList(kList.toStdString());
    }
    // Names are resolved inside the test directory, so a name with slashes such as
    // "no/such/dir/list.xml" points into subdirectories that do not exist.
    QString Local(const char* name) const { return dir.File(QString::fromUtf8(name)); }

    TestProgramDir dir;
    SimWebServer device;
    const QString exportUrl = QStringLiteral("http://127.0.0.20/api/rfkey/export");
    const QString importUrl = QStringLiteral("http://127.0.0.20/api/rfkey/import");
};

// Answers on 127.0.0.30:80 with raw bytes, one connection per answer; an empty
// answer reads the request and closes the connection unanswered.
class ScriptedPeer {
public:
    // The socket is bound and listening before the constructor returns, so the test's request
    // cannot arrive before the port is open; the worker thread then takes the answers strictly in
    // order.
    explicit ScriptedPeer(std::vector<QByteArray> answers)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        // SO_REUSEADDR lets a later test bind port 80 on the same address again while earlier
        // connections are still closing.
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        inet_pton(AF_INET, "127.0.0.30", &a.sin_addr);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        listen(m_fd, 4);
        // The lambda copies the answers vector, so the caller's temporary can go away; only m_fd
        // is reached through this.
        m_thread = std::thread([this, answers] {
            for (const QByteArray& answer : answers) {
                pollfd p{m_fd, POLLIN, 0};
                // Waits up to 20000 ms, that is 20 seconds, for each connection; a timeout ends
                // the thread and leaves any later answers unserved.
                if (poll(&p, 1, 20000) <= 0)
                    return; // the client never came: the test fails, it does not hang
                const int c = accept(m_fd, nullptr, nullptr);
                char buffer[4096];
                // One recv takes whatever part of the request has arrived, up to 4096 bytes, and
                // the request is never parsed.
                [[maybe_unused]] ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (!answer.isEmpty())
                    n = send(c, answer.constData(), size_t(answer.size()), 0);
                ::close(c);
            }
        });
    }
    // Joins before closing so the listening socket stays open while the thread may still be
    // polling on it; if the client never connects, destruction waits for the 20-second poll to run
    // out.
    ~ScriptedPeer()
    {
        m_thread.join();
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::thread m_thread;
};

} // namespace

// The expected codes show that the texts are matched in a fixed order, not from the status line
// alone. "200 OK" later in the text wins over a 401 before it. The "400" inside "Content-Length:
// 1400" gives 2 even after a 404 status. Matching is case-sensitive, so "200 ok" gives 0 like 404
// and 500, and an empty response gives 4.
TEST(ClassifyHttpResponse, StatusTextsInOrder)
{
    const std::pair<const char*, int> cases[] = {
        {"", 4},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 1},
        {"HTTP/1.1 400 Bad Request\r\n\r\n", 2},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n", 3},
        {"HTTP/1.1 403 Forbidden\r\n\r\n", 3},
        {"HTTP/1.1 404 Not Found\r\n\r\n", 0},
        {"HTTP/1.1 500 Internal Server Error\r\n\r\n", 0},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 1400\r\n\r\n", 2},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 1},
        {"HTTP/1.1 200 ok\r\n\r\n", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ClassifyHttpResponse(QByteArray(text)), expected) << text;
}

TEST_F(HttpTransfer, DownloadSavesTheBodyAndStatusesClassify)
{
    long status = 0;
    // A plain download returns 1, reports 200 through the optional status pointer and stores the
    // list exactly as served.
    EXPECT_EQ(DownloadHttpFile(exportUrl, Local("list.xml"), &status), 1);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(ReadAll(Local("list.xml")), kList);

    const std::tuple<Fault, int, long> cases[] = {
        {Fault::Status400, 2, 400}, {Fault::Status401, 3, 401}, {Fault::Status403, 3, 403},
        {Fault::Status404, 0, 404}, {Fault::Status500, 0, 500}, {Fault::Empty200, 1, 200},
    };
    // Each fault is set just before one download into the same file, and the reported status must
    // match that fault's code.
    for (const auto& [fault, expected, code] : cases) {
        device.SetFault(fault);
        EXPECT_EQ(DownloadHttpFile(exportUrl, Local("list.xml"), &status), expected) << code;
        EXPECT_EQ(status, code);
    }
    EXPECT_EQ(ReadAll(Local("list.xml")), QByteArray()) << "the file is truncated, not appended to";
    // Seven is the first download plus one per fault case, so each failing status reached the
    // server exactly once.
    EXPECT_EQ(device.Requests().size(), 7u) << "an HTTP error status is not retried";
}

// A slow device answers late and in small slices; what arrives is the list,
// whole and unchanged, and an upload still lands.
TEST_F(HttpTransfer, SlowDeviceStillDeliversTheWholeList)
{
    // Builds a list of 300 keys, much longer than kList, so that the 50 ms delay and the 64 kbps
    // rate spread the body over many small slices.
    std::string big = "<?xml version=\"1.0\"?>\n<KeyData>\n";
    for (int i = 0; i < 300; ++i)
        big +=
            "    <Key ID=\"" + std::to_string(i + 1) + "\" Code=\"C" + std::to_string(i) + "\"/>\n";
    big += "</KeyData>\n";
    device.SetCardList(big);
    device.SetHttpDelayMs(50);
    device.SetHttpRateKbps(64);
    EXPECT_EQ(DownloadHttpFile(exportUrl, Local("slow.xml")), 1);
    EXPECT_EQ(ReadAll(Local("slow.xml")).toStdString(), big);
    WriteAll(Local("up.xml"), kList);
    // The upload goes to the same slowed server and must replace its stored list with kList.
    EXPECT_EQ(UploadHttpFile(importUrl, Local("up.xml")), 1);
    EXPECT_EQ(device.CardList(), kList.toStdString());
}

TEST_F(HttpTransfer, OversizedAnswerIsDroppedWithoutRetry)
{
    device.SetFault(Fault::HugeBody);
    // One byte over kMaxDownloadBytes makes the download return 4 and leave the file at size 0; a
    // single recorded request shows the oversize is not retried.
    device.SetHugeBodyBytes(size_t(kMaxDownloadBytes) + 1);
    EXPECT_EQ(DownloadHttpFile(exportUrl, Local("huge.xml")), 4);
    EXPECT_EQ(QFile(Local("huge.xml")).size(), 0);
    EXPECT_EQ(device.Requests().size(), 1u);
}

TEST_F(HttpTransfer, DownloadIntoMissingDirectoryMakesNoRequest)
{
    LogCapture log;
    const QString path = Local("no/such/dir/list.xml");
    // The local file is opened before any connection, so a missing directory gives -1, no request
    // and exactly one log line naming the path.
    EXPECT_EQ(DownloadHttpFile(exportUrl, path), -1);
    EXPECT_TRUE(device.Requests().empty());
    EXPECT_EQ(log.Drain(),
              QStringList{QStringLiteral("DownloadHttpFile: Failed to open file <%1>").arg(path)});
}

TEST_F(HttpTransfer, OneFailureThenSuccessLogsTwoLines)
{
    LogCapture log;
    // The empty first answer makes the peer read the request and close without a response, which
    // is logged as a failure ending in "try again". The second connection gets a 200 with an empty
    // body and Connection: close, so the download returns 1.
    ScriptedPeer peer(
        {QByteArray(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    const QString url = QStringLiteral("http://127.0.0.30/api/rfkey/export");
    EXPECT_EQ(DownloadHttpFile(url, Local("flaky.xml")), 1);
    const QStringList lines = log.Drain();
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0].toStdString(),
              QStringLiteral("DownloadHttpFile: request %1 failed: Server returned "
                             "nothing (no headers, no data), try again")
                  .arg(url)
                  .toStdString());
    EXPECT_EQ(lines[1].toStdString(),
              QStringLiteral("DownloadHttpFile: request %1 success").arg(url).toStdString());
}

TEST_F(HttpTransfer, HeaderTextIsKeptTo1023Bytes)
{
    const QByteArray status = "HTTP/1.1 404 Not Found\r\n";
    // Pads the header so that the status line and the X-Pad line take exactly 1023 bytes. The
    // status line is 24 bytes, "X-Pad: " is 7 and the line end is 2, so the padding is 1023 - 24 -
    // 7 - 2 = 990 bytes, and "X-Late: 400" starts at byte 1024.
    const QByteArray pad = "X-Pad: " + QByteArray(1023 - status.size() - 7 - 2, 'p') + "\r\n";
    ScriptedPeer peer(
        {status + pad + "X-Late: 400\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    long code = 0;
    EXPECT_EQ(DownloadHttpFile(QStringLiteral("http://127.0.0.30/api/rfkey/export"), Local("h.xml"),
                               &code),
              0)
        << "the \"400\" beyond the first 1023 bytes is not seen";
    // The status code still comes from the first line, so it reads 404.
    EXPECT_EQ(code, 404);
}

TEST_F(HttpTransfer, ThreeFailuresLogFourLinesAndGiveNoAnswer)
{
    LogCapture log;
    const QString url = QStringLiteral("http://127.0.0.31/api/rfkey/import");
    WriteAll(Local("up.xml"), kList);
    EXPECT_EQ(UploadHttpFile(url, Local("up.xml")), 4);
    const QString failed =
        QStringLiteral("UploadHttpFile: request %1 failed: Couldn't connect to server").arg(url);
    EXPECT_EQ(log.Drain(), (QStringList{failed + QStringLiteral(", try again"), failed,
                                        failed + QStringLiteral(", try again"), failed}));

    // A missing upload file also returns 4, and the fixture server records no request from either
    // upload.
    EXPECT_EQ(UploadHttpFile(importUrl, Local("missing.xml")), 4) << "a missing upload file";
    EXPECT_TRUE(device.Requests().empty());
}

TEST_F(HttpTransfer, UploadSendsTheTwoPartForm)
{
    WriteAll(Local("up.xml"), kList);
    // The server must record exactly one POST to the import path carrying a two-part form, and its
    // list becomes kList.
    EXPECT_EQ(UploadHttpFile(importUrl, Local("up.xml")), 1);
    EXPECT_EQ(device.CardList(), kList.toStdString());
    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/rfkey/import");
    EXPECT_EQ(requests[0].reqformat, "plain");
    EXPECT_EQ(requests[0].parts.size(), 2u);
}

TEST_F(HttpTransfer, CredentialsFollowTheAuthModeReadAfresh)
{
    LogCapture log;
    const QString secret = QStringLiteral("s3cr3t-pass");
    struct Case {
        int mode;
        Auth server;
        const char* password;
        int result;
        const char* scheme; // what the last request carried
    };
    // Each case gives the client's saved mode, the scheme the server demands and the password the
    // server accepts. Modes 0, 3 and -1 send no Authorization header, mode 1 sends Basic and mode
    // 2 sends Digest. A wrong password, or mode 0 against a Basic server, gives 3.
    const Case cases[] = {
        {0, Auth::None, "s3cr3t-pass", 1, ""},
        {3, Auth::None, "s3cr3t-pass", 1, ""},
        {-1, Auth::None, "s3cr3t-pass", 1, ""},
        {1, Auth::Basic, "s3cr3t-pass", 1, "Basic "},
        {2, Auth::Digest, "s3cr3t-pass", 1, "Digest "},
        {1, Auth::Basic, "wrong", 3, "Basic "},
        {2, Auth::Digest, "wrong", 3, "Digest "},
        {0, Auth::Basic, "s3cr3t-pass", 3, ""},
    };
    for (const Case& c : cases) {
        // Settings are saved before every download, so each download must read them anew rather
        // than keep the ones from an earlier case.
        ASSERT_EQ(SaveHttpAuthSettings(c.mode, QStringLiteral("admin"), secret), 0);
        device.SetAuth(c.server, "admin", c.password);
        EXPECT_EQ(DownloadHttpFile(exportUrl, Local("auth.xml")), c.result) << c.mode << c.password;
        const auto requests = device.Requests();
        ASSERT_FALSE(requests.empty());
        // The prefix compare is empty for an empty scheme and always passes, so the next line
        // checks that no header was sent at all.
        EXPECT_EQ(requests.back().authorization.substr(0, std::strlen(c.scheme)), c.scheme);
        if (!*c.scheme)
            EXPECT_TRUE(requests.back().authorization.empty());
    }
    // No log line from any case may contain the password.
    for (const QString& line : log.Drain())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}
