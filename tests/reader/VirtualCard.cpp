/*
 * Plays a card for the vpcd driver over loopback TCP. PutOnReader connects and starts Serve on its
 * own thread; Serve reads framed messages, answers control codes and command APDUs, and records
 * the commands. Answer, LeaveOn and Ignore set replies from the test thread while Serve reads
 * them, so both sides share m_mutex. TakeAway shuts the socket down to end Serve, joins the thread
 * and closes the descriptor; the destructor calls it.
 */
#include "VirtualCard.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A contactless storage card as a PC/SC reader presents it.
const QByteArray kAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");

bool ReadFully(int fd, char* data, size_t size)
{
    // The loop is needed because recv may return fewer bytes than asked for; a closed peer (0) or
    // an error returns false.
    while (size > 0) {
        const ssize_t n = recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendMessage(int fd, const QByteArray& body)
{
    // The prefix is big-endian; a 20-byte body is sent as 00 14 followed by the body.
    QByteArray message(2, '\0');
    message[0] = static_cast<char>(body.size() >> 8);
    message[1] = static_cast<char>(body.size() & 0xFF);
    message += body;
    return send(fd, message.constData(), message.size(), MSG_NOSIGNAL) == message.size();
}

} // namespace

VirtualCard::VirtualCard(quint16 port) : m_port(port) {}

VirtualCard::~VirtualCard()
{
    TakeAway();
}

void VirtualCard::Answer(const QByteArray& command, const QByteArray& answer)
{
    std::lock_guard lock(m_mutex);
    // Hex is decoded here so that Serve compares raw bytes; a later Answer for the same command
    // replaces the earlier one.
    m_answers[QByteArray::fromHex(command)] = QByteArray::fromHex(answer);
}

void VirtualCard::LeaveOn(const QByteArray& command)
{
    std::lock_guard lock(m_mutex);
    m_leaveOn = QByteArray::fromHex(command);
}

void VirtualCard::Ignore(const QByteArray& command)
{
    std::lock_guard lock(m_mutex);
    m_ignored = QByteArray::fromHex(command);
}

QList<QByteArray> VirtualCard::Commands()
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

bool VirtualCard::PutOnReader()
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The driver may not listen yet, so connecting is retried every 50 ms for up to 10 seconds.
    while (std::chrono::steady_clock::now() < giveUp) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            // m_fd is set before the thread starts, so that TakeAway can shut it down.
            m_fd = fd;
            m_thread = std::thread(&VirtualCard::Serve, this, fd);
            return true;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void VirtualCard::TakeAway()
{
    if (m_fd < 0)
        return;
    // The shutdown wakes Serve's blocked recv so the join returns; closing after the join keeps
    // Serve off a closed descriptor. A second call does nothing, since m_fd is reset.
    shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
    m_fd = -1;
}

void VirtualCard::Serve(int fd)
{
    for (;;) {
        unsigned char length[2];
        if (!ReadFully(fd, reinterpret_cast<char*>(length), 2))
            return;
        // Bytes 01 05 give a body of 1 * 256 + 5 = 261 bytes.
        QByteArray body(length[0] << 8 | length[1], '\0');
        if (!ReadFully(fd, body.data(), body.size()))
            return;
        if (body.size() == 1) {
            // Of the control codes, only 4 gets a reply, the ATR.
            if (body[0] == 4 && !SendMessage(fd, kAtr))
                return;
            continue; // power and reset need no answer
        }
        bool leave, ignore;
        {
            std::lock_guard lock(m_mutex);
            // An empty m_leaveOn or m_ignored means none is set, so an empty body never matches
            // it.
            leave = !m_leaveOn.isEmpty() && body == m_leaveOn;
            ignore = !m_ignored.isEmpty() && body == m_ignored;
            // Left and ignored commands are recorded here because neither reaches the recording
            // below.
            if (leave || ignore)
                m_commands << body;
        }
        if (leave) {
            shutdown(fd, SHUT_RDWR);
            return;
        }
        if (ignore)
            continue;
        QByteArray answer = QByteArray::fromHex("6D00");
        {
            std::lock_guard lock(m_mutex);
            // The command is recorded under the same lock as the lookup, so Commands never lists
            // one whose answer was not yet chosen.
            m_commands << body;
            if (auto it = m_answers.find(body); it != m_answers.end())
                answer = it->second;
        }
        if (!SendMessage(fd, answer))
            return;
    }
}
