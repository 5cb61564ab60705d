#include "agent/SiteAgent.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignalCaught(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

CSiteAgent::CSiteAgent(const QString& name, int jobs, int periodS)
    : m_work(name, periodS), m_jobs(jobs), m_periodS(periodS), m_engine(jobs)
{
}

CSiteAgent::~CSiteAgent()
{
    if (m_round.joinable())
        m_round.join();
}

QString CSiteAgent::Start()
{
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return QCoreApplication::translate("CSiteAgent", "The signals cannot be caught: %1")
            .arg(SystemErrorText(errno));
    struct sigaction action {};
    action.sa_handler = OnSignalCaught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
    // A device or the store server that closes its connection is no reason to end.
    std::signal(SIGPIPE, SIG_IGN);
    m_signals = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_signals.get(), &QSocketNotifier::activated, this, &CSiteAgent::OnSignal);

    const QString error = m_work.Start();
    if (!error.isEmpty())
        return error;
    WatchNotices();
    m_invite.setInterval(m_periodS * 1000);
    connect(&m_invite, &QTimer::timeout, this, [this] { m_work.Invite(); });
    m_beat.setInterval(m_periodS * 1000);
    connect(&m_beat, &QTimer::timeout, this, [this] { m_work.Beat(); });
    m_sweep.setInterval(CAgentWork::kSweepS * 1000);
    connect(&m_sweep, &QTimer::timeout, this, [this] {
        // Notices that could not be had are tried again, whatever they missed
        // the sweep finds.
        if (m_work.NoticeSocket() < 0) {
            m_work.Notices();
            WatchNotices();
        }
        StartRound(true);
    });
    m_invite.start();
    m_beat.start();
    m_sweep.start();
    m_work.Invite();
    // What became pending while no agent ran.
    StartRound(true);
    return QString();
}

void CSiteAgent::WatchNotices()
{
    const int socket = m_work.NoticeSocket();
    if (socket == m_noticeSocket)
        return;
    m_notices.reset();
    m_noticeSocket = socket;
    if (socket < 0)
        return;
    m_notices = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_notices.get(), &QSocketNotifier::activated, this, &CSiteAgent::OnNotice);
}

void CSiteAgent::OnNotice()
{
    const bool work = m_work.Notices();
    // A connection made again has another socket.
    WatchNotices();
    if (work)
        StartRound(false);
}

void CSiteAgent::StartRound(bool sweep)
{
    if (m_stopping)
        return;
    if (m_running) {
        m_again = true;
        m_againSweep = m_againSweep || sweep;
        return;
    }
    if (m_round.joinable())
        m_round.join();
    m_running = true;
    m_round = std::thread([this, sweep] {
        m_work.Work(m_jobs, sweep, m_engine);
        // By name, so that the queued call is made and freed inside Qt's core
        // library, as the window's mailbox posts its calls: the call object a
        // member-function pointer makes would be built here and freed on the
        // event loop's thread, handed over under locks the thread checker of
        // the test command cannot see.
        QMetaObject::invokeMethod(this, "RoundEnded", Qt::QueuedConnection);
    });
}

void CSiteAgent::RoundEnded()
{
    m_running = false;
    if (m_stopping) {
        Finish();
        return;
    }
    if (m_again) {
        const bool sweep = m_againSweep;
        m_again = m_againSweep = false;
        StartRound(sweep);
    }
}

void CSiteAgent::OnSignal()
{
    char byte = 0;
    while (read(g_signalPipe[0], &byte, 1) == 1) {
        if (byte == SIGHUP) {
            Reload();
            continue;
        }
        if (m_stopping)
            continue;
        LogInfo(QStringLiteral("agent %s: stopping"), m_work.Name());
        m_stopping = true;
        m_invite.stop();
        m_beat.stop();
        m_sweep.stop();
        // Transfers running end as usual; none starts after them.
        m_engine.RequestStop();
        if (!m_running)
            Finish();
    }
}

void CSiteAgent::Reload()
{
    // The settings are read where they are used (the interfaces at each
    // invitation, the credentials at each transfer): what a reload must do is
    // bring the row in the store up to date and invite at once.
    m_work.Beat();
    m_work.Invite();
    LogInfo(QStringLiteral("agent %s: settings reloaded"), m_work.Name());
    // Another store would mean another agent: its devices, marks and pushes.
    if (m_work.StoreMoved())
        LogError(QStringLiteral("agent %s: the settings name another store; this agent keeps "
                                "working for the one it opened until it is started again"),
                 m_work.Name());
    StartRound(true);
}

void CSiteAgent::Finish()
{
    if (m_round.joinable())
        m_round.join();
    m_work.Stop();
    LogInfo(QStringLiteral("agent %s: stopped"), m_work.Name());
    QCoreApplication::exit(0);
}
