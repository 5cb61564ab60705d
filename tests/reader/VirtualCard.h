#pragma once
#include <QByteArray>
#include <QList>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

// A contactless card on the virtual reader of pcscd's vpcd driver: it connects
// to the driver's port on loopback and answers its messages, each a 2-byte
// big-endian length and a body. A 1-byte body is a control code (0 power off,
// 1 power on, 2 reset, 4 asks for the ATR); any other body is a command APDU,
// answered with the prepared answer or 6D 00. Taking the card away closes the link.
class VirtualCard {
public:
    static constexpr quint16 kFirstReaderPort = 35963;

    explicit VirtualCard(quint16 port = kFirstReaderPort);
    ~VirtualCard();

    // Answers the command APDU with the answer, both in hex.
    void Answer(const QByteArray& command, const QByteArray& answer);
    // Leaves the reader (closes the link) when this command APDU (hex) comes,
    // before answering it.
    void LeaveOn(const QByteArray& command);
    // Never answers this command APDU (hex), until it is taken away.
    void Ignore(const QByteArray& command);
    // Connects, retrying until the driver listens; false when it never does.
    bool PutOnReader();
    void TakeAway();
    // The command APDUs received so far.
    QList<QByteArray> Commands();

private:
    void Serve(int fd);

    quint16 m_port;
    int m_fd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<QByteArray, QByteArray> m_answers;
    QByteArray m_leaveOn;
    QByteArray m_ignored;
    QList<QByteArray> m_commands;
};
