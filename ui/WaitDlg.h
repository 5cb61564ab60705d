#pragma once
#include "ui/FramelessDlg.h"

#include <atomic>
#include <memory>

class QLabel;
class QTimer;

// The modal progress dialog of the long operations. It counts its one-second
// ticks and ends itself at the first tick after the worker has set m_status
// to 2; nothing else closes it, so the operation is never left running unseen.
class CWaitDlg : public CFramelessDlg {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    explicit CWaitDlg(QWidget* parent = nullptr);

    // 0 while the operation runs; the worker sets 2 when it is done. Shared, so
    // a worker that outlives the dialog can still hold it.
    const std::shared_ptr<std::atomic<int>> m_status = std::make_shared<std::atomic<int>>(0);

    QString SecondsText() const { return m_seconds; }
    QTimer* Ticker() const { return m_ticker; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void OnTick();

private:
    QString m_seconds = QStringLiteral("0");
    bool m_ending = false;
    QLabel* m_counter;
    QTimer* m_ticker;
};
