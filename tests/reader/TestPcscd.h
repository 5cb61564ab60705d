#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// pcscd in the foreground with only the two virtual readers of the vpcd driver
// ("Virtual PCD 00 00" on port 35963, "Virtual PCD 00 01" on 35964).
class TestPcscd {
public:
    // Gives the process a /run of its own, so the daemon's socket and pid file
    // (fixed places under /run/pcscd) never meet the system's daemon or another
    // test run. Must run before any thread starts. Empty, or why it failed.
    static QString PrivateRun();
    // Why this machine cannot run the tests (pcscd or the vpcd driver missing), or empty.
    static QString Missing();

    ~TestPcscd();
    // Starts the daemon and waits until it lists its readers.
    bool Start();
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
