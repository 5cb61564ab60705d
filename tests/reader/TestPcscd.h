#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <thread>
#include <vector>

// pcscd in the foreground with only the two virtual readers of the vpcd driver
// ("Virtual PCD 00 00" on port 35963, "Virtual PCD 00 01" on 35964).
class TestPcscd {
public:
    static constexpr const char* kSocket = "/run/pcscd/pcscd.comm";

    // Gives the process a /run of its own, so the daemon's socket and pid file
    // (fixed places under /run/pcscd) never meet the system's daemon or another
    // test run. Must run before any thread starts. Empty, or why it failed.
    static QString PrivateRun();
    // Why this machine cannot run the tests (pcscd or the vpcd driver missing), or empty.
    static QString Missing();

    ~TestPcscd();
    // Starts the daemon and waits until it answers: with the two virtual
    // readers, named `readerName` 00 00 and 00 01, once it lists them; with
    // none, once it says no reader is attached.
    bool Start(const QByteArray& readerName = "Virtual PCD", bool withReaders = true);
    void Stop();
    // What the daemon printed.
    QString Output();
    // Waits until pcscd sees a card on the reader (`present`) or none.
    static bool WaitForCard(const char* reader, bool present);

private:
    QTemporaryDir m_config;
    QProcess m_process;
    QByteArray m_output;
};

// Passes the messages between the daemon's socket and another path on, each
// answer of the daemon held `delayMs` first: a daemon and reader that answer
// every call slowly. Clients find it through PCSCLITE_CSOCK_NAME.
class SlowPcscd {
public:
    SlowPcscd(const QString& path, int delayMs);
    ~SlowPcscd();
    bool Listening() const { return m_listener >= 0; }

private:
    void Accept();

    QByteArray m_path;
    int m_listener = -1;
    int m_delayMs;
    std::thread m_thread;
    std::vector<std::thread> m_pumps;
    std::vector<int> m_fds;
};
