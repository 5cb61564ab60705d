#include "Logic/DeviceControl.h"

#include "Logic/Control.h"
#include "base/Log.h"
#include "store/DbAccess.h"

#include <cstddef>

CDeviceControl* CDeviceControl::GetInstance()
{
    static CDeviceControl* instance = new CDeviceControl; // lives until the process ends
    return instance;
}

CDeviceControl::CDeviceControl()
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
        [this] { CControl::GetInstance()->PostCtrlMsgs(m_serverMsgs); });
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

int CDeviceControl::IsDeviceExist(const QString& mac)
{
    return CDbAccess::GetInstance()->DeviceMacExists(mac);
}

int CDeviceControl::UpdateDeviceByMac(const DeviceRecord& record)
{
    return CDbAccess::GetInstance()->UpdateDeviceByMac(record);
}

int CDeviceControl::SetDeviceState(const QString& mac, int state)
{
    return CDbAccess::GetInstance()->SetDeviceState(mac, state);
}

int CDeviceControl::ResetDeviceStates()
{
    return CDbAccess::GetInstance()->ResetDeviceStates();
}

int CDeviceControl::GetDeviceByName(const QString& name, DeviceRecord* record)
{
    return CDbAccess::GetInstance()->GetDeviceByLocalName(name, record);
}

DeviceRecord* CDeviceControl::GetDeviceList(const QString& search, int state, int& count)
{
    CDbAccess* db = CDbAccess::GetInstance();
    if (state == 0 || state == 1) {
        count = db->CountDevicesByState(state, search);
        return db->ListDevicesByState(state, search);
    }
    count = db->CountDevices(search);
    return db->ListDevices(search);
}

CardRecord* CDeviceControl::GetRfcardList(const QString& owner, int& count)
{
    CDbAccess* db = CDbAccess::GetInstance();
    count = db->CountCards(owner);
    return db->ListCards(owner);
}

int CDeviceControl::SaveRfcard(CardRecord* record)
{
    return CDbAccess::GetInstance()->SaveCard(record);
}

void CDeviceControl::FreeRfcardList(CardRecord* head)
{
    FreeCardList(head);
}

void CDeviceControl::FreeDeviceList(DeviceRecord* head)
{
    while (head) {
        DeviceRecord* next = head->next;
        delete head;
        head = next;
    }
}
