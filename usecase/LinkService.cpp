/*
 * A thin front for the window over CDeviceLink's default instance: it starts the link, sends the
 * invitation through its control while the link runs, and reports when it is off.
 */
#include "usecase/LinkService.h"

#include "Logic/DeviceLink.h"

#include <QCoreApplication>

QString CLinkService::Start()
{
    return CDeviceLink::GetDefault()->Init();
}

void CLinkService::Announce()
{
    // A workstation whose link is off sends no invitation.
    if (CDeviceLink::GetDefault()->IsRunning())
        CDeviceLink::GetDefault()->Control().ProcessMulticastAddress();
}

QString CLinkService::Status()
{
    // Empty while the link runs, so the status line then says nothing of it.
    return CDeviceLink::GetDefault()->IsRunning()
               ? QString()
               : QCoreApplication::translate(
                     "CLinkService",
                     "Device link off ([Network] Link=off): no invitation is sent and "
                     "port %1 is not opened on this computer.")
                     .arg(CStreamSocket::kPort);
}
