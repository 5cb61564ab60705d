/*
 * Builds a singly linked chain of queue nodes in posting order, each with its own copy of the
 * posted bytes. Take hands the whole chain to the queue; nodes never taken are freed when the
 * chain is destroyed.
 */
#include "Logic/CtrlMsgChain.h"

#include <cstring>
#include <new>

CCtrlMsgChain::~CCtrlMsgChain()
{
    FreeCtrlMsgs(m_head);
}

int CCtrlMsgChain::Add(const void* data, int length, int id)
{
    CtrlMsg* node = new (std::nothrow) CtrlMsg;
    if (!node)
        return -1;
    node->id = id;
    // Null data or a length of 0 gives a node without a payload. A failed allocation leaves the
    // earlier nodes as they were.
    if (data && length > 0) {
        node->payload = new (std::nothrow) uint8_t[size_t(length)];
        if (!node->payload) {
            delete node;
            return -1;
        }
        std::memcpy(node->payload, data, size_t(length));
    }
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    return 0;
}

CtrlMsg* CCtrlMsgChain::Take(CtrlMsg** tail)
{
    CtrlMsg* head = m_head;
    *tail = m_tail;
    m_head = nullptr;
    m_tail = nullptr;
    return head;
}
