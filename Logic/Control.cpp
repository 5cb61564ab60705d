/*
 * Runs a control queue that any thread may append to, a ticker thread that adds a tick node every
 * second, and a dispatcher thread that takes the whole queue each turn. The dispatcher turns TCP
 * packets into device records and connection messages into status requests. Records are held in
 * m_reports and stored through the sink in batches; devices the sink does not know go to a scan
 * list guarded by the queue's lock. The invitation path marks stored devices off-line and
 * multicasts a connection request on each chosen interface. StopThreads joins both threads and
 * resets the queue, so StartThreads may run again.
 */
#include "Logic/Control.h"

#include "Logic/MsgHandle.h"
#include "Logic/MsgPacket.h"
#include "Logic/MulticastSocket.h"
#include "Logic/NetInterfaces.h"
#include "Logic/StreamSocket.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "store/CppSQLite3Query.h"
#include "store/StoreReportSink.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Protocol text sent both in every invitation and in every status request.
const QString kProtocol = QStringLiteral("2.0");
// Heartbeat period, in milliseconds, written into each invitation.
constexpr int kHeartBeatPeriodMs = 10000;

// Invitations in a row that no stored device answered before the log points
// at the firewall.
constexpr int kUnansweredInvitations = 3;

// Interface texts, so that the chosen interfaces of two invitations can be compared by text.
QStringList Texts(const std::vector<NetInterface>& list)
{
    QStringList texts;
    for (const NetInterface& i : list)
        texts << i.Text();
    return texts;
}

// strtol reads only the leading decimal digits: "12abc" gives 12, and a text with no digits gives
// 0. The clamp keeps a long that is wider than int inside int's range.
int LeadingNumber(const QString& text)
{
    const long value = std::strtol(text.toUtf8().constData(), nullptr, 10);
    return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The copy's link is cleared, so it never points into the source list; the caller owns it.
DeviceRecord* CopyRecord(const DeviceRecord& r)
{
    DeviceRecord* copy = new DeviceRecord(r);
    copy->next = nullptr;
    return copy;
}

} // namespace

CControl::CControl(CStreamSocket& server, CMulticastSocket& multicast, IReportSink* sink)
    : m_server(server), m_multicast(multicast),
      m_sink(sink ? sink : CStoreReportSink::GetInstance())
{
}

CControl::~CControl()
{
    // The threads are joined before the scan list is freed, because the dispatcher adds to that
    // list while it stores reports.
    StopThreads();
    FreeDeviceList(m_scanList);
}

void CControl::StopThreads()
{
    {
        // m_stopping is set under the lock, so a thread cannot check its wait predicate and then
        // miss the notify.
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_eventCv.notify_all();
    m_tickCv.notify_all();
    if (m_dispatcher.joinable())
        m_dispatcher.join();
    if (m_ticker.joinable())
        m_ticker.join();
    // After both joins no thread touches the queue. Clearing the queue and m_stopping lets
    // StartThreads begin again. m_event is set so that the next dispatcher makes a first turn, and
    // waiters in WaitIdle are woken to see the empty queue.
    std::lock_guard guard(m_lock);
    FreeCtrlMsgs(m_head);
    m_head = nullptr;
    m_tail = nullptr;
    m_busy = false;
    m_event = true;
    m_stopping = false;
    m_idleCv.notify_all();
}

int CControl::MarkAllOffline()
{
    return m_sink->MarkAllOffline();
}

void CControl::StartThreads()
{
    std::lock_guard guard(m_lock);
    // A second call while the dispatcher runs does nothing; after StopThreads has joined it,
    // joinable is false and a restart goes ahead.
    if (m_dispatcher.joinable())
        return;
    // Both threads begin by locking m_lock, so neither runs until this guard is released.
    m_ticker = std::thread([this] { TickerLoop(); });
    m_dispatcher = std::thread([this] { DispatcherLoop(); });
}

// The caller holds m_lock. A prebuilt chain from head to tail is linked on in constant time,
// whatever its length.
void CControl::AppendLocked(CtrlMsg* head, CtrlMsg* tail)
{
    if (m_tail)
        m_tail->next = head;
    else
        m_head = head;
    m_tail = tail;
    m_event = true;
    m_eventCv.notify_one();
}

int CControl::PostCtrlMsg(const void* data, int length, int id)
{
    CCtrlMsgChain chain;
    // When allocation fails, nothing is queued.
    if (chain.Add(data, length, id) != 0)
        return -1;
    PostCtrlMsgs(chain);
    return 0;
}

void CControl::PostCtrlMsgs(CCtrlMsgChain& chain)
{
    CtrlMsg* tail = nullptr;
    CtrlMsg* head = chain.Take(&tail);
    // An empty chain takes no lock and wakes no one.
    if (!head)
        return;
    std::lock_guard guard(m_lock);
    AppendLocked(head, tail);
}

void CControl::TickerLoop()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        // A failed allocation skips only this tick. The wait releases m_lock, and its predicate
        // ends it at once on stop.
        if (CtrlMsg* tick = new (std::nothrow) CtrlMsg) {
            tick->id = CTRL_MSG_TICK;
            AppendLocked(tick, tick);
        }
        m_tickCv.wait_for(lock, std::chrono::milliseconds(1000),
                          [this] { return m_stopping.load(); });
    }
}

void CControl::DispatcherLoop()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        // m_event is set by every append, so a wake-up is not lost between two turns.
        m_eventCv.wait(lock, [this] { return m_event || m_stopping.load(); });
        if (m_stopping)
            break;
        // Each turn takes all that is queued at once, so a producer meets the
        // lock once per turn, not once per message. The reports read are stored
        // when a turn finds the queue empty, or sooner in a long burst: the
        // store's lock is never held across a wait.
        while ((m_head || !m_reports.empty()) && !m_stopping) {
            // The whole queue is detached. m_busy keeps WaitIdle from reporting idle while the
            // detached nodes run unlocked.
            CtrlMsg* node = m_head;
            m_head = nullptr;
            m_tail = nullptr;
            m_busy = true;
            lock.unlock();
            // A turn that finds the queue empty stores what is pending. Example: 1200 reports in
            // one turn are stored at 500 and at 1000, and the remaining 200 are stored in the next
            // turn, which finds the queue empty.
            const bool drained = !node;
            uint64_t handled = 0;
            while (node) {
                CtrlMsg* next = node->next;
                // A link that stops drops the rest of the pass; what was read is stored.
                if (m_stopping) {
                    FreeCtrlMsgs(node);
                    break;
                }
                Dispatch(node);
                FreeCtrlMsg(node);
                node = next;
                ++handled;
                if (m_reports.size() >= kReportsPerCommit)
                    StorePending();
            }
            if (drained)
                StorePending();
            lock.lock();
            m_busy = false;
            // The count includes ticks and nodes that read no report.
            m_dispatched += handled;
        }
        // m_event is cleared only under the lock, once the queue is empty, so an append made
        // during a turn is caught by the while condition.
        m_event = false;
        m_idleCv.notify_all();
    }
    lock.unlock();
    // Reports read before the stop are still stored, outside the lock.
    StorePending();
}

void CControl::StorePending()
{
    StoreReports(m_reports);
    m_reports.clear();
}

void CControl::Dispatch(const CtrlMsg* msg)
{
    // Routing uses the id's high 16 bits. 0x40000 is the class of CTRL_MSG_DEVICE_CONNECTED
    // (0x40001). Ticks (0x10000) fall to default.
    switch (msg->id & 0xFFFF0000) {
    case CTRL_MSG_TCP_PACKET: {
        DeviceRecord record;
        // Only a report of a known model (ReadReport returning 1) is kept.
        if (ReadReport(reinterpret_cast<const SocketMsg*>(msg->payload), &record) == 1)
            m_reports.push_back(std::move(record));
        break;
    }
    case 0x40000:
        OnCtrlMsg(msg);
        break;
    default: // a tick only wakes the dispatcher
        break;
    }
}

bool CControl::WaitIdle(int timeoutMs)
{
    std::unique_lock lock(m_lock);
    // Returns false when the timeout passes first.
    return m_idleCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !m_head && !m_busy; });
}

uint64_t CControl::DispatchedCount()
{
    std::lock_guard guard(m_lock);
    return m_dispatched;
}

int CControl::OnCtrlMsg(const CtrlMsg* msg)
{
    if (!msg)
        return -1;
    // Other ids in this class do nothing and return 0.
    if (msg->id == CTRL_MSG_DEVICE_CONNECTED)
        return RequestDeviceStatus(reinterpret_cast<const DeviceConnectedInfo*>(msg->payload));
    return 0;
}

int CControl::RequestDeviceStatus(const DeviceConnectedInfo* info)
{
    if (!info)
        return -1;
    // Every device gets the same bytes: built once.
    static const std::unique_ptr<SocketMsg> request = [] {
        auto msg = std::make_unique<SocketMsg>();
        return BuildReqStatusMsg(&kProtocol, msg.get()) == 0 ? std::move(msg) : nullptr;
    }();
    if (!request)
        return -1;
    const QString ip = IpText(info->PeerIP);
    // The request goes to the address and port the device connected from.
    return m_server.SendTcpMsg(request->Data, &ip, info->PeerPort, request->Length);
}

QString CControl::ModelCode(const QString& f)
{
    if (f.size() < 3)
        return QString();
    const QChar a = f[0];
    const QChar b = f[1];
    // X9 firmware carries a three-digit major version (915.30.1.1 is an X91), so
    // only its second character must be a digit; the others need "NN.".
    if (a == u'9')
        return b.isDigit() ? QStringLiteral("X9") + b : QString();
    if (f[2] != u'.')
        return QString();
    if (a == u'1' && b == u'1')
        return QStringLiteral("E11");
    if (a == u'2' && QStringLiteral("06789").contains(b))
        return QStringLiteral("R2") + b;
    return QString();
}

int CControl::ReadReport(const SocketMsg* msg, DeviceRecord* record)
{
    // The length bounds are checked before any header field is read.
    if (!msg || msg->Length < kPacketHeaderLength || msg->Length > kMaxPacketLength)
        return -1;
    // Only the low 11 bits of the message id are compared; any other packet returns 0.
    if ((PacketMessageId(msg->Data) & 0x7FF) != MSG_ID_REPORT_STATUS)
        return 0;
    // The framer only passes whole packets, but the payload never reaches past Length.
    const int payloadLength =
        std::min(PacketPayloadLength(msg->Data), int(msg->Length) - kPacketHeaderLength);
    // A local copy, because the parser writes the decrypted text back over its input.
    uint8_t payload[kMaxPacketLength];
    std::memcpy(payload, msg->Data + kPacketHeaderLength, size_t(payloadLength));
    ReportStatusInfo info;
    if (CMsgHandle::ParseReportStatusMsg(payload, payloadLength, &info) != 0) {
        LogError(QStringLiteral("%s: ParseReportStatusMsg failed."), "CControl::OnSocketMsg");
        return -1;
    }

    DeviceRecord& r = *record;
    // Reset, so nothing from an earlier use of the record survives.
    r = DeviceRecord();
    r.Type = LeadingNumber(info.Type);
    CopyFitting(r.IP, DeviceRecord::kIPCap, info.IP);
    CopyFitting(r.Firmware, DeviceRecord::kFirmwareCap, info.SWVer);
    // Colons are removed: "AA:BB" is kept as "AABB".
    CopyFitting(r.MAC, DeviceRecord::kMACCap, info.MAC.remove(u':'));
    r.Model = ModelCode(r.Firmware);
    // A report that parsed but names no known model stores nothing.
    return r.Model.isEmpty() ? 0 : 1;
}

int CControl::OnSocketMsg(const SocketMsg* msg)
{
    DeviceRecord record;
    const int read = ReadReport(msg, &record);
    if (read != 1)
        return read;
    // A nonzero read result is passed through as it is; a storing failure becomes -1.
    return StoreReports({record}) == 0 ? 0 : -1;
}

int CControl::StoreReports(const std::vector<DeviceRecord>& reports)
{
    if (reports.empty())
        return 0;
    const std::vector<IReportSink::Outcome> results = m_sink->SaveReports(reports);
    // Outside the store's lock: the scan list has a lock of its own.
    int failed = 0;
    // Each outcome is read at the index of its report.
    for (size_t i = 0; i < reports.size(); ++i) {
        if (results[i] == IReportSink::kUnknown) {
            AddScanDevice(&reports[i]);
        } else if (results[i] == IReportSink::kFailed) {
            // A store held by another program past its patience loses this report;
            // the next one, seconds later, brings the device back.
            LogError(QStringLiteral("%s: storing the report of %s failed."),
                     "CControl::OnSocketMsg", reports[i].MAC);
            ++failed;
        }
    }
    return failed;
}

int CControl::AddScanDevice(const DeviceRecord* record)
{
    if (!record)
        return -1;
    // The copy is made before the lock is taken, so the allocation happens outside it.
    DeviceRecord* copy = CopyRecord(*record);
    std::lock_guard guard(m_lock);
    // Every entry with the same MAC is removed, then the copy goes first: newest first, one entry
    // per MAC.
    for (DeviceRecord** link = &m_scanList; *link;) {
        if ((*link)->MAC == copy->MAC) {
            DeviceRecord* gone = *link;
            *link = gone->next;
            delete gone;
        } else {
            link = &(*link)->next;
        }
    }
    copy->next = m_scanList;
    m_scanList = copy;
    return 0;
}

DeviceRecord* CControl::GetScanDevices()
{
    std::lock_guard guard(m_lock);
    DeviceRecord* head = nullptr;
    // The copies keep the list's order; an empty list gives null.
    DeviceRecord** tail = &head;
    for (const DeviceRecord* r = m_scanList; r; r = r->next) {
        *tail = CopyRecord(*r);
        tail = &(*tail)->next;
    }
    return head;
}

int CControl::ClearScanDevices()
{
    DeviceRecord* list;
    {
        std::lock_guard guard(m_lock);
        // The list is detached under the lock and freed outside it.
        list = m_scanList;
        m_scanList = nullptr;
    }
    FreeDeviceList(list);
    return 0;
}

void CControl::SetInvitationInterfaces(const QStringList& limits)
{
    // A given empty list still replaces the settings file: no limits, so every usable interface.
    m_limitsGiven = true;
    m_limits = limits;
}

std::vector<NetInterface> CControl::InvitationInterfaces()
{
    // Without given limits the settings file is read at each call, so an edit applies to the next
    // invitation.
    const QStringList limits =
        m_limitsGiven
            ? m_limits
            : SplitInterfaceLimits(CIniFile(SettingsFilePath())
                                       .ReadString(QStringLiteral("Network"),
                                                   QStringLiteral("Interfaces"), QString(), 4096));
    const InvitationChoice targets = ChooseInvitationInterfaces(ListNetInterfaces(), limits);
    // Each change is logged once: a cable, a dock or a VPN that comes or goes.
    if (targets.unknown != m_unknownLimits)
        for (const QString& entry : targets.unknown)
            LogError(QStringLiteral("invitation: no interface with an IPv4 address matches "
                                    "\"%s\"; ignored"),
                     entry);
    m_unknownLimits = targets.unknown;
    const QStringList now = Texts(targets.chosen);
    for (const QString& text : now)
        if (!m_invitedOn.contains(text))
            LogInfo(QStringLiteral("invitation on %s"), text);
    for (const QString& text : std::as_const(m_invitedOn))
        if (!now.contains(text))
            LogInfo(QStringLiteral("invitation no longer on %s"), text);
    m_invitedOn = now;
    return targets.chosen;
}

void CControl::NoteUnansweredInvitation()
{
    // When any stored device is on-line, the count starts over.
    if (!m_sink->NoStoredDeviceOnline()) {
        m_unanswered = 0;
        return;
    }
    // The log is written exactly at the third invitation in a row, and not again until the count
    // is reset.
    if (++m_unanswered == kUnansweredInvitations)
        LogError(QStringLiteral("No stored device has answered %d invitations in a row: is TCP "
                                "port %d open in this PC's firewall?"),
                 kUnansweredInvitations, CStreamSocket::kPort);
}

int CControl::ProcessMulticastAddress()
{
    // From the second call on, the previous invitation is judged before its on-line marks are
    // cleared below.
    if (m_invitations++ > 0)
        NoteUnansweredInvitation();
    m_sink->MarkAllOffline();
    const std::vector<NetInterface> targets = InvitationInterfaces();
    if (targets.empty()) {
        LogError(QStringLiteral("SendUDP failed: no network interface to invite on"));
        return -1;
    }
    int sent = 0;
    for (const NetInterface& via : targets) {
        // Each copy names the address a device on that wire can reach.
        ReqConnParams params;
        params.Protocal = kProtocol;
        params.IP = via.AddressText();
        params.Port = CStreamSocket::kPort;
        params.Force = 1;
        params.HeartBeatPeriod = kHeartBeatPeriodMs;
        SocketMsg msg;
        // A build failure returns -1 at once, even if copies on earlier interfaces were sent.
        if (BuildReqConnMsg(&params, &msg) != 0) {
            LogError(QStringLiteral("Build ReqConnMsg failed"));
            return -1;
        }
        // A copy counts as sent only when its whole length went out.
        if (m_multicast.SendUdpMsg(&msg, &via) == msg.Length)
            ++sent;
        else
            LogError(QStringLiteral("SendUDP failed on %s: %s"), via.Text(),
                     SystemErrorText(errno));
    }
    // -1 only when no interface got a copy.
    if (sent == 0)
        return -1;
    LogError(QStringLiteral("SendUDP Sucessful!!!"));
    return 0;
}
