#include "Logic/DeviceLink.h"

#include "base/IniFile.h"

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
      m_control(&m_device.StreamSocket(), sink, &m_device.MulticastSocket())
{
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
