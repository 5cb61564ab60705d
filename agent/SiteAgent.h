#pragma once
#include "usecase/Agents.h"
#include "usecase/SiteTransfers.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <thread>

// The agent's event loop: the invitation and the heartbeat on their timers,
// the store's notices and a once-a-minute sweep starting rounds of pushes on
// a worker thread (one at a time; work that comes meanwhile runs next), and
// the signals: SIGTERM and SIGINT stop it cleanly, SIGHUP reloads its
// settings. The signals arrive through a pipe, so the handler does nothing
// but write one byte.
class CSiteAgent : public QObject {
    Q_OBJECT
public:
    CSiteAgent(const QString& name, int jobs, int periodS);
    ~CSiteAgent() override;

    // Installs the signal handlers and starts the agent. Empty, or why it
    // cannot run.
    QString Start();

private:
    void OnSignal();
    void OnNotice();
    void WatchNotices();
    // Starts a round unless one runs; then one more runs after it.
    void StartRound(bool sweep);
    // Called by name from the round's thread (see StartRound).
    Q_INVOKABLE void RoundEnded();
    void Reload();
    void Finish();

    CAgentWork m_work;
    int m_jobs;
    int m_periodS;
    CSiteTransfers m_engine;
    QTimer m_invite;
    QTimer m_beat;
    QTimer m_sweep;
    std::unique_ptr<QSocketNotifier> m_signals;
    std::unique_ptr<QSocketNotifier> m_notices;
    int m_noticeSocket = -1;
    std::thread m_round;
    bool m_running = false;
    bool m_again = false;
    bool m_againSweep = false;
    bool m_stopping = false;
};
