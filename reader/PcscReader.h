#pragma once
#include "reader/DcReader.h"

#include <QByteArray>
#include <chrono>
#include <memory>

class CReaderWorker;

// The reader calls on PC/SC, through the pcscd daemon: Init opens a context and
// picks the reader, CardHex asks the card on it for its serial number (GET DATA),
// Beep sounds the reader's buzzer where its command is known, Exit releases card
// and context. Every failure is "no card" to the caller and one log line saying
// which. A read never holds the caller longer than kReadBudget: the calls run
// on a worker, and whatever has not answered by then is given up and released
// by the worker once it returns.
//
// config/Setting.ini, section [CardReader]:
//   Name  a part of the name of the reader to use (any case); none: the first listed
//   Beep  the command APDU, in hex, that sounds the reader's buzzer, for a reader
//         without a known one
class CPcscReader : public CDcReaderBackend {
public:
    static constexpr std::chrono::milliseconds kReadBudget{1000};
    // The longest answer of a short command: 256 bytes and the status word.
    static constexpr int kAnswerBufferSize = 258;

    // What one read has opened and learnt (PcscReader.cpp).
    struct Session;

    CPcscReader();
    ~CPcscReader() override;

    int Init(int port, long baud) override;
    int16_t ConfigCard(int handle, unsigned char cardType) override;
    int16_t CardHex(int handle, unsigned char mode, unsigned char* snr) override;
    int16_t Beep(int handle, unsigned short msec) override;
    int16_t Exit(int handle) override;
    QString LastFailure() const override { return m_failure; }

private:
    // Runs `job` within the read's budget; false (and the read failed) when it did not finish.
    bool RunJob(void (*job)(Session&));
    void TakeFailure();

    std::unique_ptr<CReaderWorker> m_worker;
    std::shared_ptr<Session> m_session;
    int m_handle = 0;
    bool m_failed = false;
    QString m_failure;
};
