/*
 * The program's message and question box. The constructor places the message label and two
 * buttons, wiring the first to accept and the second to reject. Prepare, which exec runs first,
 * applies the look, the OK-only style, the message and the caption. The setters therefore have to
 * be called before exec or Prepare, because nothing is shown until then. Enter accepts wherever
 * the focus is, and showing the box raises an accessibility alert.
 */
#include "ui/ConfirmDlg.h"

#include "base/MessageBox.h"
#include "ui/DialogLook.h"
#include "ui/DialogUnits.h"
#include "ui/ImgButton.h"
#include "ui/TransparentStatic.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>

using DialogUnits::Rect;

CConfirmDlg::CConfirmDlg(QWidget* parent)
    : CFramelessDlg(tr(" Confirmation"), kNoCloseButton, parent), m_text(new QLabel(this)),
      m_first(new CImgButton(tr("YES"), this)), m_second(new CImgButton(tr("NO"), this))
{
    SetDesignSize(Rect(0, 0, 316, 137).size());
    Place(Heading(), Rect(0, 0, 315, 15));
    Place(m_text, Rect(0, 25, 315, 48));
    Place(m_first, Rect(47, 110, 63, 24));
    Place(m_second, Rect(205, 110, 63, 24));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setContentsMargins(10, 0, 10, 0);
    m_text->setTextFormat(Qt::PlainText);
    connect(m_first, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_second, &QPushButton::clicked, this, &QDialog::reject);
}

void CConfirmDlg::Prepare()
{
    for (CImgButton* button : {m_first, m_second})
        button->SetLook(QStringLiteral("ButtonCommonInactive.png"),
                        QStringLiteral("ButtonCommonActive.png"), CDialogLook::Font18(), -20);
    PrepareFrame();
    // In the OK style the first button is relabelled, the second is hidden, and the first moves
    // 115 to the right, from x 47 to 162.
    if (m_style == kMsgStyleOk) {
        m_first->setText(tr("OK"));
        m_second->hide();
        Place(m_first, Rect(47, 110, 63, 24).translated(115, 0));
    }
    m_text->setText(m_message);
    // The core names the two captions in the source language; they show translated.
    if (m_caption == kMsgCaption)
        setWindowTitle(tr("Kestrovane System"));
    else if (m_caption == kConfirmCaption)
        setWindowTitle(tr("Confirmation"));
    else
        setWindowTitle(m_caption);
    // Set alongside the label text, so a screen reader reads the message as the box's description.
    setAccessibleDescription(m_message);
    CDialogLook::Apply(this, &CDialogLook::Font18());
}

int CConfirmDlg::exec()
{
    Prepare();
    return QDialog::exec();
}

void CConfirmDlg::keyPressEvent(QKeyEvent* event)
{
    // Return or Enter always accepts, even while NO has focus; other keys go to QDialog, so Escape
    // still rejects.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CConfirmDlg::showEvent(QShowEvent* event)
{
    // The base show runs first, so the alert is raised for a box that is already visible.
    CFramelessDlg::showEvent(event);
    // As the platform's own message boxes do, so the message is read out.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
