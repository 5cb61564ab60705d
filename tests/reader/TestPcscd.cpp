#include "TestPcscd.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <sched.h>
#include <sys/mount.h>
#include <winscard.h>

namespace {

const QString kVpcdDriver = QStringLiteral("/usr/lib/pcsc/drivers/serial/libifdvpcd.so");

QString PcscdPath()
{
    return QStandardPaths::findExecutable(
        QStringLiteral("pcscd"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

// Two readers on the driver's first port: the driver numbers them from it.
QByteArray ReaderConf()
{
    return "FRIENDLYNAME \"Virtual PCD\"\n"
           "DEVICENAME /dev/null:0x8C7B\n"
           "LIBPATH " +
           kVpcdDriver.toUtf8() +
           "\n"
           "CHANNELID 0x8C7B\n";
}

} // namespace

QString TestPcscd::PrivateRun()
{
    if (unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of its own: %1").arg(qt_error_string(errno));
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0)
        return QStringLiteral("no /run of its own: %1").arg(qt_error_string(errno));
    return {};
}

QString TestPcscd::Missing()
{
    if (PcscdPath().isEmpty())
        return QStringLiteral("pcscd is not installed (package pcscd)");
    if (!QFile::exists(kVpcdDriver))
        return QStringLiteral("the vpcd driver is not installed (package vsmartcard-vpcd)");
    return {};
}

TestPcscd::~TestPcscd()
{
    Stop();
}

bool TestPcscd::Start()
{
    QFile conf(m_config.filePath(QStringLiteral("vpcd")));
    if (!conf.open(QIODevice::WriteOnly) || conf.write(ReaderConf()) < 0)
        return false;
    conf.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(PcscdPath(),
                    {QStringLiteral("--foreground"), QStringLiteral("--config"), m_config.path()});
    if (!m_process.waitForStarted())
        return false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp && m_process.state() == QProcess::Running) {
        SCARDCONTEXT context;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) ==
            SCARD_S_SUCCESS) {
            DWORD size = 0;
            const LONG rv = SCardListReaders(context, nullptr, nullptr, &size);
            SCardReleaseContext(context);
            if (rv == SCARD_S_SUCCESS)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void TestPcscd::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString TestPcscd::Output()
{
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

bool TestPcscd::WaitForCard(const char* reader, bool present)
{
    SCARDCONTEXT context;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCARD_READERSTATE state{};
    state.szReader = reader;
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    bool reached = false;
    for (int i = 0; i < 100 && !reached; ++i) {
        const LONG rv = SCardGetStatusChange(context, 100, &state, 1);
        if (rv == SCARD_S_SUCCESS)
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        else if (rv != SCARD_E_TIMEOUT)
            break;
        reached = state.dwCurrentState != SCARD_STATE_UNAWARE &&
                  ((state.dwCurrentState & SCARD_STATE_PRESENT) != 0) == present;
    }
    SCardReleaseContext(context);
    return reached;
}
