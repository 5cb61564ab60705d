#include "Logic/DeviceLink.h"

#include "base/CommControl.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/PrivateFiles.h"
#include "base/ProgramDir.h"
#include "store/StoreBackend.h"

#include <QCoreApplication>

CDeviceLink* CDeviceLink::GetDefault()
{
    // Never destroyed: a window closing while the process ends may still use it.
    static CDeviceLink* instance = new CDeviceLink;
    return instance;
}

bool CDeviceLink::TurnedOff()
{
    return CIniFile(SettingsFilePath())
               .ReadString(QStringLiteral("Network"), QStringLiteral("Link"), QString(), 64)
               .trimmed()
               .compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0;
}

QString CDeviceLink::FailureText(StartResult result)
{
    switch (result) {
    case kServerPort:
        return QCoreApplication::translate(
                   "DeviceLink", "TCP port %1, where the door phones connect, cannot be opened (is "
                                 "Kestrovane already running?).")
            .arg(CStreamSocket::kPort);
    case kMulticastPort:
        return QCoreApplication::translate(
                   "DeviceLink", "UDP port %1, where the invitations leave, cannot be opened (is "
                                 "Kestrovane already running?).")
            .arg(CMulticastSocket::kPort);
    case kStarted:
        break;
    }
    return QString();
}

CDeviceLink::CDeviceLink(IReportSink* sink, int port)
    : m_device(&m_control, port),
      m_control(m_device.StreamSocket(), m_device.MulticastSocket(), sink)
{
}

QString CDeviceLink::Init()
{
    // A second call would find its own ports taken.
    if (m_initialised)
        return QString();
    m_initialised = true;
    CCommUdp& channel = CCommControl::GetInstance()->Channel();
    if (channel.LocalPort() < 0 && channel.Open() != 0)
        return QCoreApplication::translate(
            "Control", "The log channel cannot be opened: no UDP port on 127.0.0.1 can "
                       "be had.");
    RaiseDescriptorLimit();

    // The database file, or the server the settings or --store name.
    const QString unusable = OpenStore();
    if (!unusable.isEmpty())
        return unusable;
    ReportWideFileModes(GetProgramDir());

    // The on-line marks belong to the link that keeps them: with this one off,
    // another (an agent) may be keeping them in the same store.
    if (TurnedOff())
        return QString();
    if (m_control.MarkAllOffline() != 0)
        LogError(QStringLiteral("%s: %s"), "CControl::Init",
                 QStringLiteral("the on-line marks could not be cleared"));
    return FailureText(Start());
}

CDeviceLink::~CDeviceLink()
{
    Stop();
}

CDeviceLink::StartResult CDeviceLink::Start()
{
    std::lock_guard guard(m_lock);
    if (m_running)
        return kStarted;
    CStreamSocket& server = m_device.StreamSocket();
    if (server.Listen() != 0)
        return kServerPort;
    // A group that cannot be joined (no default route) still lets the invitations out.
    if (m_device.MulticastSocket().Open() == 0) {
        server.Close();
        return kMulticastPort;
    }
    m_server = std::thread([&server] { server.Run(); });
    m_control.StartThreads();
    m_running = true;
    return kStarted;
}

void CDeviceLink::Stop()
{
    std::lock_guard guard(m_lock);
    if (!m_running)
        return;
    // The server first, so nothing more is queued while the core ends.
    CStreamSocket& server = m_device.StreamSocket();
    server.Stop();
    m_server.join();
    m_control.StopThreads();
    server.Close();
    m_device.MulticastSocket().Close();
    m_running = false;
}

bool CDeviceLink::IsRunning()
{
    std::lock_guard guard(m_lock);
    return m_running;
}
