#pragma once
#include "Logic/CtrlMsgChain.h"
#include "Logic/MulticastSocket.h"
#include "Logic/StreamSocket.h"
#include "records/CardRecord.h"
#include "records/DeviceRecord.h"

#include <QString>

class CControl;

// The device object: owns the multicast socket and the TCP server, whose
// connections and packets it queues on its core.
class CDeviceControl {
public:
    // `core` is only kept: it is used once the server runs. `port` 0 takes
    // any free port (tests).
    explicit CDeviceControl(CControl* core, int port = CStreamSocket::kPort);
    CDeviceControl(const CDeviceControl&) = delete;
    CDeviceControl& operator=(const CDeviceControl&) = delete;

    CMulticastSocket& MulticastSocket() { return m_multicast; }
    CStreamSocket& StreamSocket() { return m_server; }

    // Server thread: adds the connection to `chain`, which the server posts at
    // the end of its pass, so the dispatcher asks the device for its status.
    void OnDeviceConnected(const QString& ip, int port, CCtrlMsgChain& chain);

private:
    CControl* m_core;
    CMulticastSocket m_multicast;
    CStreamSocket m_server;
    CCtrlMsgChain m_serverMsgs;
};
