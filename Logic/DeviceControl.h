#pragma once
#include "Logic/CtrlMsgChain.h"
#include "Logic/MulticastSocket.h"
#include "Logic/StreamSocket.h"
#include "store/CardRecord.h"
#include "store/DeviceRecord.h"

#include <QString>

// The device object: owns the multicast socket and the TCP server. The store
// is reached through CDbAccess alone.
class CDeviceControl {
public:
    static CDeviceControl* GetInstance();

    CMulticastSocket& MulticastSocket() { return m_multicast; }
    CStreamSocket& StreamSocket() { return m_server; }

    // Server thread: adds the connection to `chain`, which the server posts at
    // the end of its pass, so the dispatcher asks the device for its status.
    void OnDeviceConnected(const QString& ip, int port, CCtrlMsgChain& chain);

private:
    CDeviceControl();

    CMulticastSocket m_multicast;
    CStreamSocket m_server;
    CCtrlMsgChain m_serverMsgs;
};
