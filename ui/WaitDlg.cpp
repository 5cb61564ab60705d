/*
 * Modal wait dialog that counts seconds and closes itself once the shared status reaches 2. The
 * reject, close and key handlers refuse every other way out until OnTick sets m_ending, so the
 * worker's end is the only thing that ends the dialog.
 */
#include "ui/WaitDlg.h"

#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/TransparentStatic.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

using DialogUnits::Rect;

CWaitDlg::CWaitDlg(QWidget* parent)
    : CFramelessDlg(tr("Operation Process"), kNoCloseButton, parent),
      m_counter(new QLabel(m_seconds, this)), m_ticker(new QTimer(this))
{
    SetDesignSize(Rect(0, 0, 316, 137).size());
    Place(Heading(), Rect(0, 0, 315, 15));
    PrepareFrame();

    auto* message = new QLabel(tr("Operation is been processing, please wait..."), this);
    Place(message, Rect(0, 41, 315, 30));
    message->setAlignment(Qt::AlignCenter);
    auto* processed = new QLabel(tr("Processed "), this);
    Place(processed, Rect(75, 81, 55, 20));
    Place(m_counter, Rect(140, 81, 55, 20));
    m_counter->setAlignment(Qt::AlignCenter);
    auto* seconds = new QLabel(tr("Seconds"), this);
    Place(seconds, Rect(205, 81, 55, 20));
    CDialogLook::Apply(this, &CDialogLook::Font18());

    connect(m_ticker, &QTimer::timeout, this, &CWaitDlg::OnTick);
    m_ticker->start(kTickMs);
}

void CWaitDlg::OnTick()
{
    // Checked once per tick, so the dialog ends up to one second after the worker finishes.
    if (m_status->load() == 2) {
        // Set before done() so the reject and close handlers let this close through.
        m_ending = true;
        done(QDialog::Rejected);
    }
    // The counter still advances on the final tick.
    m_seconds = QString::number(m_seconds.toInt() + 1);
    m_counter->setText(m_seconds);
}

void CWaitDlg::reject()
{
    // Escape and the window's close command land here; only the tick ends it.
    if (m_ending)
        QDialog::reject();
}

void CWaitDlg::closeEvent(QCloseEvent* event)
{
    if (m_ending)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void CWaitDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape, Return and Enter are swallowed so that neither a default button nor reject fires.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
