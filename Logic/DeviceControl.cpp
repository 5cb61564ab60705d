#include "Logic/DeviceControl.h"

#include "Logic/Control.h"
#include "base/Log.h"

#include <cstddef>

CDeviceControl::CDeviceControl(CControl* core, int port) : m_core(core), m_server(port)
{
    // What one wait of the server brings is queued together (m_serverMsgs
    // belongs to the server thread).
    m_server.SetHandlers(
        [this](const QString& ip, int port) { OnDeviceConnected(ip, port, m_serverMsgs); },
        // A packet travels with its own bytes only (its Length), not the
        // record's whole 4 KB: a burst of reports then stays small.
        [this](const SocketMsg& msg) {
            m_serverMsgs.Add(&msg, int(offsetof(SocketMsg, Data)) + msg.Length,
                             CTRL_MSG_TCP_PACKET);
        },
        [this] { m_core->PostCtrlMsgs(m_serverMsgs); });
}

void CDeviceControl::OnDeviceConnected(const QString& ip, int port, CCtrlMsgChain& chain)
{
    // The same line for every device: written once.
    static const QString line = WFormat(QStringLiteral("=====line===%d====func===%s===="),
                                        {FmtArg(86), FmtArg("CDeviceControl::OnDeviceConnected")});
    LogWrite(6, line);
    DeviceConnectedInfo info;
    CopyIpText(info.PeerIP, ip);
    info.PeerPort = port;
    chain.Add(&info, sizeof info, CTRL_MSG_DEVICE_CONNECTED);
}
