#pragma once
#include "Logic/CtrlMsgChain.h"
#include "Logic/SocketMsg.h"
#include "records/DeviceRecord.h"

#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CMulticastSocket;
class CStreamSocket;
class IReportSink;
struct NetInterface;

// Message ids; the high 16 bits are the class the dispatcher routes by.
constexpr int CTRL_MSG_TICK = 0x10000;
constexpr int CTRL_MSG_TCP_PACKET = 0x30000;
constexpr int CTRL_MSG_DEVICE_CONNECTED = 0x40001;

// The control core: the message queue with its ticker and dispatcher threads,
// the device logic they run, the scan list, and the announcement. A
// CDeviceLink runs one with its sockets.
class CControl {
public:
    // Status requests go out through `server` and invitations through
    // `multicast`, both its link's; reports go to `sink` (null: the store's).
    // Its threads end with it.
    CControl(CStreamSocket& server, CMulticastSocket& multicast, IReportSink* sink = nullptr);
    ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // Clears every on-line mark of the store it reports to; 0 or -1.
    int MarkAllOffline();
    // Starts the ticker and dispatcher threads.
    void StartThreads();
    // Ends both threads; the reports already read are stored first, what is
    // still queued is dropped. StartThreads may follow.
    void StopThreads();
    // The model code a firmware version yields ("E11", "R20", "X91"), or empty.
    static QString ModelCode(const QString& firmware);

    // Any thread. 0, or -1 when no node could be allocated.
    int PostCtrlMsg(const void* data, int length, int id);
    // Any thread: appends every message of the chain, in order, and empties it.
    void PostCtrlMsgs(CCtrlMsgChain& chain);

    // Marks every stored device off-line and multicasts one invitation on each
    // interface InvitationInterfaces chooses, each copy naming that interface's
    // address. 0 when at least one copy was sent, else -1.
    int ProcessMulticastAddress();
    // Limits the invitations to these interface names, addresses or subnets
    // instead of the settings file's [Network] Interfaces (empty: every usable
    // interface).
    void SetInvitationInterfaces(const QStringList& limits);
    // The interfaces the next invitation goes out on, listed afresh; logs what
    // changed since the last one and limit entries that name nothing.
    std::vector<NetInterface> InvitationInterfaces();

    // Dispatcher thread.
    int OnCtrlMsg(const CtrlMsg* msg);
    // Handles one packet at once; the dispatcher instead stores the reports of
    // one pass together (StoreReports).
    int OnSocketMsg(const SocketMsg* msg);
    int RequestDeviceStatus(const DeviceConnectedInfo* info);

    // The scan list: unknown devices that reported, newest first, one per MAC.
    int AddScanDevice(const DeviceRecord* record);
    // A copy the caller owns and frees with FreeDeviceList.
    DeviceRecord* GetScanDevices();
    int ClearScanDevices();

    // Waits until the queue is empty and the dispatcher is between messages.
    bool WaitIdle(int timeoutMs);
    // Messages dispatched so far (ticks included).
    uint64_t DispatchedCount();

    // Reports the dispatcher holds before storing them in one transaction: its
    // pass ends sooner when the queue runs empty.
    static constexpr size_t kReportsPerCommit = 500;
    // Stores each report (update and on-line mark of a stored device) in one
    // transaction; a report whose device is not stored goes to the scan list,
    // one that cannot be stored is logged. A failed commit runs the reports
    // again one by one, so one failing device never loses the others' updates.
    // Returns how many could not be stored.
    int StoreReports(const std::vector<DeviceRecord>& reports);

private:
    // 1 with `record` filled from a report of a known model, 0 for a packet
    // that stores nothing, -1 for a missing packet or a report that does not parse.
    static int ReadReport(const SocketMsg* msg, DeviceRecord* record);
    void DispatcherLoop();
    void StorePending();
    void TickerLoop();
    void Dispatch(const CtrlMsg* msg);
    void AppendLocked(CtrlMsg* head, CtrlMsg* tail);
    // Counts invitations that no stored device answered; logs once at the third.
    void NoteUnansweredInvitation();

    CStreamSocket& m_server;
    CMulticastSocket& m_multicast;
    IReportSink* m_sink;
    DeviceRecord* m_scanList = nullptr;
    CtrlMsg* m_head = nullptr;
    CtrlMsg* m_tail = nullptr;
    std::mutex m_lock; // guards the queue, the event and the scan list
    bool m_event = true;
    std::condition_variable m_eventCv;
    std::condition_variable m_idleCv;
    std::condition_variable m_tickCv;
    bool m_busy = false;
    // Set under m_lock; read without it between two messages of a pass.
    std::atomic<bool> m_stopping{false};
    uint64_t m_dispatched = 0;
    // The invitations' state, user-interface thread only.
    bool m_limitsGiven = false;
    QStringList m_limits;
    QStringList m_invitedOn;
    QStringList m_unknownLimits;
    uint64_t m_invitations = 0;
    int m_unanswered = 0;
    std::vector<DeviceRecord> m_reports; // read, not yet stored; dispatcher thread only
    std::thread m_dispatcher;
    std::thread m_ticker;
};
