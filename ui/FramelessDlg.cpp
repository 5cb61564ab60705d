#include "ui/FramelessDlg.h"

#include "ui/DialogLook.h"
#include "ui/ImgButton.h"
#include "ui/TransparentStatic.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

CFramelessDlg::CFramelessDlg(const QString& heading, CloseButtonChoice close, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_heading(new CTransparentStatic(heading, this))
{
    if (close == kWithCloseButton) {
        m_close = new CImgButton(QString(), this);
        m_close->SetPictureName(tr("Close"));
        connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    }
    m_heading->installEventFilter(this);
}

bool CFramelessDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_heading)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The window system's own move knows the screens and their edges.
        if (windowHandle() && windowHandle()->startSystemMove())
            return true;
        m_dragging = true;
        m_grab = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (!m_dragging)
            break;
        move(static_cast<const QMouseEvent*>(event)->globalPosition().toPoint() - m_grab);
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            break;
        m_dragging = false;
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CFramelessDlg::PrepareFrame()
{
    if (m_close)
        m_close->SetLook(QStringLiteral("ButtonCommonOffInactive.png"),
                         QStringLiteral("ButtonCommonOffActive.png"), CDialogLook::Font18(), -20);
    m_heading->SetImage(CDialogLook::Picture(QStringLiteral("IconMenuHeader.png")));
    m_heading->setFont(CDialogLook::Font18());
    // The heading bar stands in for the caption bar, also for screen readers.
    if (windowTitle().isEmpty())
        setWindowTitle(m_heading->text().trimmed());
}

void CFramelessDlg::EnterPressesFocusedButton(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CFramelessDlg::showEvent(QShowEvent* event)
{
    m_layout.Fit();
    if (m_close && !m_closeMovedLast) {
        // The close button is made first, so it would take the focus first; a
        // child given its parent anew joins the end of the focus chain.
        m_closeMovedLast = true;
        const QRect at = m_close->geometry();
        const bool shown = !m_close->isHidden();
        m_close->setParent(nullptr);
        m_close->setParent(this);
        m_close->setGeometry(at);
        m_close->setVisible(shown);
    }
    QDialog::showEvent(event);
}

void CFramelessDlg::keyPressEvent(QKeyEvent* event)
{
    // The program's buttons are no automatic defaults, so Enter on one reaches the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            if (button->isEnabled())
                button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CFramelessDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Without a caption bar the dialog needs an edge of its own to stand out.
    QPainter painter(this);
    painter.setPen(QColor(CDialogLook::kBackground).darker(160));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CFramelessDlg::HoldOpen(QLabel* where, const QString& why)
{
    m_holdWhere = where;
    m_holdWhy = why;
}

void CFramelessDlg::reject()
{
    if (!m_holdWhy.isEmpty()) {
        if (m_holdWhere)
            m_holdWhere->setText(m_holdWhy);
        return;
    }
    QDialog::reject();
}

void CFramelessDlg::closeEvent(QCloseEvent* event)
{
    if (!m_holdWhy.isEmpty()) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}
