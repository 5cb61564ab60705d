/*
 * Finds devices on the LAN through the device link: an invitation goes out by multicast, and the
 * devices that answer are collected. Invite and NewAnswers work on the process's default link and
 * clear earlier answers before each invitation. Run first probes the link's TCP port, then starts
 * a private link, sends, waits and stops it. It then lists the stored devices that read on-line,
 * followed by the new ones, each tagged with the interface of the route back to it.
 */
#include "usecase/DeviceScan.h"

#include "Logic/Control.h"
#include "Logic/DeviceLink.h"
#include "Logic/NetInterfaces.h"
#include "records/RecordChain.h"
#include "store/DbAccess.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QString NoLink()
{
    return QCoreApplication::translate("CDeviceScan", "The device link cannot be started.");
}

// Whether the device link's TCP port can be had. Probed on a socket of our own
// that is closed again at once, so a refusal never disturbs the holder.
QString LinkPortProblem()
{
    // SO_REUSEADDR lets the probe bind while an earlier socket on the port lingers in TIME_WAIT,
    // so only a live listener makes it fail.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(CStreamSocket::kPort));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    QString problem;
    // `errno` is read straight after the failing bind or listen, before close runs. EADDRINUSE
    // gets its own message pointing at the window, since the port is already held; any other error
    // is reported with its system text.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0)
        problem =
            errno == EADDRINUSE
                ? QCoreApplication::translate(
                      "CDeviceScan", "another process holds the device link's port %1 (is the "
                                     "Kestrovane window running? Scan from its Add dialog, or "
                                     "close it first)")
                      .arg(CStreamSocket::kPort)
                : QCoreApplication::translate("CDeviceScan",
                                              "the device link's port %1 cannot be opened: %2")
                      .arg(CStreamSocket::kPort)
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    // Empty when the port could be bound and listened on.
    return problem;
}

void SendInvitation(CControl& control)
{
    // Earlier answers are cleared first, so NewAnswers reports only those that arrive after this
    // invitation.
    control.ClearScanDevices();
    control.ProcessMulticastAddress();
}

} // namespace

void CDeviceScan::Invite()
{
    SendInvitation(CDeviceLink::GetDefault()->Control());
}

std::vector<DeviceRecord> CDeviceScan::NewAnswers()
{
    return TakeChain(CDeviceLink::GetDefault()->Control().GetScanDevices());
}

Result<std::vector<CDeviceScan::Answer>>
CDeviceScan::Run(double waitSeconds, const QStringList& limits, const std::function<void()>& sent)
{
    QStringList interfaces;
    for (const QString& entry : limits)
        interfaces << SplitInterfaceLimits(entry);
    // The port is probed before the link starts, so the failure can name its cause; Start itself
    // reports only which port failed.
    const QString problem = LinkPortProblem();
    if (!problem.isEmpty())
        return Outcome::Failed(NoLink(), problem);
    CDeviceLink link;
    // Each start failure returns before any invitation. The multicast case names both the port and
    // the group, since either may be the cause.
    switch (link.Start()) {
    case CDeviceLink::kServerPort:
        return Outcome::Failed(
            NoLink(),
            QCoreApplication::translate("CDeviceScan", "the device link's port %1 cannot be opened")
                .arg(CStreamSocket::kPort));
    case CDeviceLink::kMulticastPort:
        return Outcome::Failed(
            NoLink(),
            QCoreApplication::translate("CDeviceScan", "the invitation cannot be sent (port %1 or "
                                                       "the group %2)")
                .arg(CMulticastSocket::kPort)
                .arg(QLatin1String(CMulticastSocket::kGroup)));
    case CDeviceLink::kStarted:
        break;
    }
    CControl& control = link.Control();
    // The invitation is restricted only when limits were given; otherwise the link's own choice of
    // interfaces stands.
    if (!interfaces.isEmpty())
        control.SetInvitationInterfaces(interfaces);
    // A nonzero result means the invitation did not go out. It is reported below as no usable
    // interface, worded by whether limits were given.
    const bool invited = control.ProcessMulticastAddress() == 0;
    if (invited) {
        if (sent)
            sent();
        // The caller's wait is turned into whole milliseconds, so 1.5 seconds sleeps 1500.
        // WaitIdle then waits, bounded by its argument of 2000, for the link to go idle.
        std::this_thread::sleep_for(std::chrono::milliseconds(qint64(waitSeconds * 1000)));
        control.WaitIdle(2000);
    }
    // The link is stopped on both paths before returning, so its ports are released even when
    // sending failed.
    link.Stop();
    if (!invited)
        return Outcome::Failed(
            QCoreApplication::translate("CDeviceScan", "The invitation could not be sent."),
            interfaces.isEmpty()
                ? QCoreApplication::translate(
                      "CDeviceScan",
                      "the invitation could not be sent: no network interface of this "
                      "computer is up with an IPv4 address")
                : QCoreApplication::translate(
                      "CDeviceScan", "the invitation could not be sent: no interface that is up "
                                     "matches --interface %1")
                      .arg(interfaces.join(u',')));

    std::vector<Answer> answers;
    // Stored devices with state 1 (on-line) come first, then the unstored devices that answered.
    for (const DeviceRecord& d :
         TakeChain(CDbAccess::GetInstance()->ListDevicesByState(1, QString())))
        answers.push_back({true, d, QString()});
    for (const DeviceRecord& d : TakeChain(control.GetScanDevices()))
        answers.push_back({false, d, QString()});
    // The wire each answer came in on: the interface of the route back to it.
    const std::vector<NetInterface> now = ListNetInterfaces();
    // Interfaces are listed once and each answer's IP is matched against that list.
    for (Answer& a : answers)
        a.interface = InterfaceTowards(a.device.IP, now);
    return {Outcome::Done(QString()), answers};
}
