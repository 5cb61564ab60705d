#pragma once
#include <cstdint>

// One node of the control queue.
struct CtrlMsg {
    int32_t id = 0;
    int32_t flag = 0;
    int32_t reserved = 0;
    uint8_t* payload = nullptr; // owned copy of the posted bytes, or null
    CtrlMsg* next = nullptr;
};

// Frees one node and its payload (not the nodes after it).
inline void FreeCtrlMsg(CtrlMsg* msg)
{
    if (msg)
        delete[] msg->payload;
    delete msg;
}

// Frees a chain of nodes (null is an empty chain).
inline void FreeCtrlMsgs(CtrlMsg* head)
{
    while (head) {
        CtrlMsg* next = head->next;
        FreeCtrlMsg(head);
        head = next;
    }
}

// Messages made ahead, in order, for CControl::PostCtrlMsgs to append to the
// queue at once: a producer with many messages at a time (the TCP server in a
// burst of devices) then takes the queue's lock and wakes the dispatcher once.
class CCtrlMsgChain {
public:
    CCtrlMsgChain() = default;
    ~CCtrlMsgChain(); // frees what was never posted
    CCtrlMsgChain(const CCtrlMsgChain&) = delete;
    CCtrlMsgChain& operator=(const CCtrlMsgChain&) = delete;

    // As PostCtrlMsg: 0, or -1 when no node could be allocated.
    int Add(const void* data, int length, int id);
    // Hands the nodes over; the chain is empty afterwards.
    CtrlMsg* Take(CtrlMsg** tail);

private:
    CtrlMsg* m_head = nullptr;
    CtrlMsg* m_tail = nullptr;
};
