/*
 * Runs a real pcscd in the foreground for reader tests and offers a proxy that slows its answers.
 * PrivateRun gives the test process its own mount namespace and an empty /run, so the daemon
 * socket at kSocket belongs to this run alone. Start writes a config file into m_config that names
 * the vpcd driver's readers, or removes it for a daemon with none. It then launches pcscd and
 * polls through the PC/SC client library until the daemon reports the expected reader state.
 * SlowPcscd accepts clients on its own path, opens a fresh connection to kSocket for each, and
 * relays both ways on two Pump threads, delaying only the daemon's answers.
 */
#include "TestPcscd.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <winscard.h>

namespace {

// Missing checks this path exists, and ReaderConf writes it as the LIBPATH the daemon loads.
const QString kVpcdDriver = QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so");

// findExecutable with a path list searches only these three directories, not PATH; an empty result
// is what Missing reports as pcscd not installed.
QString PcscdPath()
{
    return QStandardPaths::findExecutable(
        QStringLiteral("pcscd"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

// Two readers on the driver's first port: the driver numbers them from it.
QByteArray ReaderConf(const QByteArray& name)
{
    // Start writes this text unchanged as the file named vpcd in the temporary config directory;
    // CHANNELID repeats the value after the colon in DEVICENAME.
    return "FRIENDLYNAME \"" + name +
           "\"\n"
           "DEVICENAME /dev/null:0x8C7B\n"
           "LIBPATH " +
           kVpcdDriver.toUtf8() +
           "\n"
           "CHANNELID 0x8C7B\n";
}

} // namespace

QString TestPcscd::PrivateRun()
{
    // CLONE_NEWNS gives the process its own copy of the mount table; a failure such as missing
    // privilege comes back as the errno text.
    if (unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of its own: %1").arg(qt_error_string(errno));
    // Marking every mount under / private first stops the tmpfs over /run from propagating into
    // the host's namespace, where this run's daemon socket would otherwise show up.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0)
        return QStringLiteral("no /run of its own: %1").arg(qt_error_string(errno));
    return {};
}

QString TestPcscd::Missing()
{
    // The checks run in this order, so only the first missing piece is reported.
    if (PcscdPath().isEmpty())
        return QStringLiteral("pcscd is not installed (package pcscd)");
    if (!QFile::exists(kVpcdDriver))
        return QStringLiteral("the vpcd driver is not installed (package vsmartcard-vpcd)");
    return {};
}

TestPcscd::~TestPcscd()
{
    // Stops the daemon so that no pcscd outlives the object that started it.
    Stop();
}

bool TestPcscd::Start(const QByteArray& readerName, bool withReaders)
{
    QFile conf(m_config.filePath(QStringLiteral("vpcd")));
    // Removing the file keeps a previous Start's readers from coming back; QFile::remove on a file
    // that is not there just returns false.
    if (!withReaders)
        conf.remove();
    else if (!conf.open(QIODevice::WriteOnly) || conf.write(ReaderConf(readerName)) < 0)
        return false;
    // Closing flushes the text before pcscd reads the directory.
    conf.close();
    // Merged channels put stderr into the stream that Output reads.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(PcscdPath(),
                    {QStringLiteral("--foreground"), QStringLiteral("--config"), m_config.path()});
    if (!m_process.waitForStarted())
        return false;
    // Polling is bounded at 10 seconds and stops at once if the daemon process is no longer
    // running.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp && m_process.state() == QProcess::Running) {
        SCARDCONTEXT context;
        // A new context is opened on every round, since establishing one fails until the daemon
        // answers on its socket.
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) ==
            SCARD_S_SUCCESS) {
            DWORD size = 0;
            // A null buffer with a null group list only asks for the size, so the return code
            // alone tells whether readers exist.
            const LONG rv = SCardListReaders(context, nullptr, nullptr, &size);
            SCardReleaseContext(context);
            // Without readers, SCARD_E_NO_READERS_AVAILABLE is the sign that the daemon is up; any
            // other result, such as no readers listed yet, is retried.
            if (rv == (withReaders ? SCARD_S_SUCCESS : SCARD_E_NO_READERS_AVAILABLE))
                return true;
        }
        // At 50 ms a round, the 10-second bound allows about 200 attempts.
        QThread::msleep(50);
    }
    return false;
}

void TestPcscd::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate asks the daemon to exit and waits 5 seconds; kill is used only when it has not
    // exited by then.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString TestPcscd::Output()
{
    // readAll drains the process buffer, so m_output keeps everything read before; each call
    // returns all the output printed so far.
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

bool TestPcscd::WaitForCard(const char* reader, bool present)
{
    SCARDCONTEXT context;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    // The loop runs up to 100 times with a 100 ms timeout each, about 10 seconds at most; any
    // error other than a timeout gives up.
    SCARD_READERSTATE state{};
    state.szReader = reader;
    // UNAWARE makes the first call return at once with the reader's current state.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    bool reached = false;
    for (int i = 0; i < 100 && !reached; ++i) {
        const LONG rv = SCardGetStatusChange(context, 100, &state, 1);
        if (rv == SCARD_S_SUCCESS)
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        else if (rv != SCARD_E_TIMEOUT)
            break;
        // A state still UNAWARE means no answer has come yet, so it never counts as a card being
        // absent.
        reached = state.dwCurrentState != SCARD_STATE_UNAWARE &&
                  ((state.dwCurrentState & SCARD_STATE_PRESENT) != 0) == present;
    }
    SCardReleaseContext(context);
    return reached;
}

namespace {

int Listen(const QByteArray& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.constData(), sizeof a.sun_path - 1);
    // Removing a socket file left at the path keeps bind from failing on it; any failure returns
    // -1 with the socket closed.
    unlink(a.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ConnectDaemon()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Each client accepted by the proxy gets a connection of its own to the real daemon; -1 means
    // the daemon did not accept it.
    std::strncpy(a.sun_path, TestPcscd::kSocket, sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies from one socket to the other until either closes, each piece after `delayMs`.
void Pump(int from, int to, int delayMs)
{
    char buffer[4096];
    // The loop ends when the peer closes (recv returns 0) or on an error.
    for (ssize_t n; (n = recv(from, buffer, sizeof buffer, 0)) > 0;) {
        if (delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(delayMs));
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE; a
        // short or failed send ends the copy.
        if (send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
            break;
    }
    // Shutting down both sockets wakes the opposite Pump, which is blocked in recv on `to`, so the
    // two threads of a pair end together.
    shutdown(from, SHUT_RDWR);
    shutdown(to, SHUT_RDWR);
}

} // namespace

// Initialising m_listener from m_path relies on m_path being declared before it in the class.
SlowPcscd::SlowPcscd(const QString& path, int delayMs)
    : m_path(path.toLocal8Bit()), m_listener(Listen(m_path)), m_delayMs(delayMs)
{
    if (m_listener >= 0)
        m_thread = std::thread(&SlowPcscd::Accept, this);
}

SlowPcscd::~SlowPcscd()
{
    if (m_listener < 0)
        return;
    // Shutting down the listener makes the blocked accept4 fail, which ends Accept; once its
    // thread is joined, m_fds and m_pumps no longer change.
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
    // Every connection is shut down before the joins so that each Pump leaves recv; descriptors
    // are closed only after the joins, so no thread uses a closed or reused number.
    for (int fd : m_fds)
        shutdown(fd, SHUT_RDWR);
    for (std::thread& t : m_pumps)
        t.join();
    for (int fd : m_fds)
        ::close(fd);
    unlink(m_path.constData());
}

void SlowPcscd::Accept()
{
    // Runs on m_thread until accept4 fails. A client whose daemon connection fails is still kept
    // in m_fds, but it is shut down at once so it sees the link close.
    for (int client; (client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        const int daemon = ConnectDaemon();
        m_fds.push_back(client);
        if (daemon < 0) {
            shutdown(client, SHUT_RDWR);
            continue;
        }
        m_fds.push_back(daemon);
        m_pumps.emplace_back(Pump, client, daemon, 0);
        // Only the daemon-to-client direction carries the delay, so each answer arrives late while
        // requests pass straight through.
        m_pumps.emplace_back(Pump, daemon, client, m_delayMs);
    }
}
