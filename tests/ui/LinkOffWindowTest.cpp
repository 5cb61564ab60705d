// The window of a workstation whose device link is off ([Network] Link=off):
// its own core started as the program starts it, in a process of its own.
#include "Logic/MulticastSocket.h"
#include "Logic/StreamSocket.h"
#include "base/IniFile.h"
#include "store/DbAccess.h"
#include "support/TestProgramDir.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"

#include <QLabel>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A member of the invitations' group, as a device is.
int JoinGroup()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(CMulticastSocket::kPort);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ip_mreq group{};
    inet_pton(AF_INET, CMulticastSocket::kGroup, &group.imr_multiaddr);
    EXPECT_EQ(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);
    return fd;
}

bool PortFree(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

} // namespace

TEST(LinkOffWindow, SendsNoInvitationOpensNoPortAndSaysSoOnce)
{
    CMessageBoxes::SetTestMode(true);
    TestProgramDir dir;
    ASSERT_EQ(
        CIniFile(SettingsFilePath())
            .WriteString(QStringLiteral("Network"), QStringLiteral("Link"), QStringLiteral("off")),
        0);
    // On-line as an agent's link marked it: this window's start leaves it so.
    DeviceRecord gate;
    gate.LocalName = QStringLiteral("Gate");
    gate.MAC = QStringLiteral("0C1105AABB01");
    gate.State = 1;
    ASSERT_EQ(CDbAccess::GetInstance()->InsertDevice(gate), 0);
    const int group = JoinGroup();

    CKestrovaneDlg window;
    ASSERT_TRUE(window.StartFailure().isEmpty()) << window.StartFailure().toStdString();
    auto* status = window.findChild<QLabel*>(QStringLiteral("StatusLine"));
    ASSERT_NE(status, nullptr);
    const QString said = status->text();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Device link off ([Network] Link=off)")))
        << said.toStdString();
    // The window's cycle goes on: the on-line marks are read, nothing is announced.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.StatusTimer(), "timeout"));
    EXPECT_EQ(status->text(), said);

    // Announcements are sent from the window's own thread: had one left, it
    // would be waiting already.
    pollfd p{group, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "an invitation was sent";
    EXPECT_TRUE(PortFree(CStreamSocket::kPort));
    EXPECT_EQ(CDbAccess::GetInstance()->CountDevicesByState(1, QString()), 1);
    ::close(group);
    CMessageBoxes::SetTestMode(false);
}
