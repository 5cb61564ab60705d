/*
 * Answers the message boxes that the handler set by Install sends to Route. In test mode each call
 * is recorded and answered from a queue. On the interface thread a CConfirmDlg is shown at once.
 * From any other thread the box is posted to the interface thread through the mailbox, and the
 * caller blocks until it is answered.
 */
#include "ui/MessageBoxes.h"

#include "base/MessageBox.h"
#include "ui/ConfirmDlg.h"
#include "ui/UiMailbox.h"

#include <QApplication>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {
// Guards the test-mode state; it is released before any box is shown or waited for.
std::mutex g_lock;
bool g_testMode = false;
// Queued test answers, used first in, first out; with none left, a box answers 0.
std::deque<int> g_answers;
QVector<CMessageBoxes::Call> g_calls;
// Made by Install, on the interface thread.
CUiMailbox* g_mailbox = nullptr;

int Route(const QString& text, const QString& caption, int style)
{
    {
        std::lock_guard guard(g_lock);
        if (g_testMode) {
            g_calls.append({text, caption, style});
            if (g_answers.empty())
                return 0;
            const int answer = g_answers.front();
            g_answers.pop_front();
            return answer;
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        return CMessageBoxes::Show(text, caption, style);
    // Widgets live on the user-interface thread only: the worker waits there
    // for the answer, in a slot shared with the call so either side may be
    // the last to let it go.
    struct Reply {
        std::mutex lock;
        std::condition_variable given;
        bool done = false;
        int answer = 0;
    };
    auto reply = std::make_shared<Reply>();
    // Install must have made the mailbox before a worker thread gets here.
    g_mailbox->Post([reply, text, caption, style] {
        const int answer = CMessageBoxes::Show(text, caption, style);
        std::lock_guard guard(reply->lock);
        reply->answer = answer;
        reply->done = true;
        reply->given.notify_all();
    });
    std::unique_lock wait(reply->lock);
    // The predicate also covers an answer given before the wait begins.
    reply->given.wait(wait, [&] { return reply->done; });
    return reply->answer;
}
} // namespace

void CMessageBoxes::Install()
{
    if (!g_mailbox)
        g_mailbox = new CUiMailbox(QCoreApplication::instance());
    SetMessageBoxHandler(Route);
}

int CMessageBoxes::Show(const QString& text, const QString& caption, int style)
{
    CConfirmDlg box(QApplication::activeWindow());
    box.SetMessage(text);
    box.SetCaption(caption);
    box.SetStyle(style);
    // Accepted gives 1; any other end, the box closed included, gives 0.
    return box.exec() == QDialog::Accepted ? 1 : 0;
}

void CMessageBoxes::SetTestMode(bool on)
{
    // Turning test mode on installs the handler first; either way the queued answers and recorded
    // calls start empty.
    if (on)
        Install();
    std::lock_guard guard(g_lock);
    g_testMode = on;
    g_answers.clear();
    g_calls.clear();
}

void CMessageBoxes::SetNextAnswer(int answer)
{
    std::lock_guard guard(g_lock);
    g_answers.push_back(answer);
}

QVector<CMessageBoxes::Call> CMessageBoxes::Calls()
{
    std::lock_guard guard(g_lock);
    return g_calls;
}

void CMessageBoxes::ClearCalls()
{
    std::lock_guard guard(g_lock);
    g_calls.clear();
}
