#pragma once
#include <QObject>
#include <functional>
#include <mutex>
#include <vector>

// Calls handed from worker threads to the thread this object lives on (the
// interface thread). The calls themselves pass through a std::mutex, and Qt's
// event queue only wakes the receiving thread, so what a worker wrote before
// posting is plainly seen by the call: the lock says so to the thread
// sanitizer too. Calls still pending when the object goes are dropped.
class CUiMailbox : public QObject {
    Q_OBJECT
public:
    explicit CUiMailbox(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void Post(std::function<void()> call);

private:
    Q_INVOKABLE void Drain();

    std::mutex m_lock;
    std::vector<std::function<void()>> m_calls;
    bool m_wakePending = false;
};
