/*
 * Draws a push button from a normal and a hover picture, looked up in CPictureCache at the
 * widget's pixel ratio, with its text centred over them. The picture can be drawn smaller by a
 * scale factor or larger by a growth in pixels. Mouse moves and leaving set the hover flag, which
 * chooses both the picture and the text colour. Focus events record whether the focus came from
 * the keyboard, and that decides whether paintEvent draws the dotted frame.
 */
#include "ui/ImgButton.h"

#include "ui/DialogLook.h"
#include "ui/PictureCache.h"

#include <QFocusEvent>
#include <QPainter>

// Both text colours start as the palette's button text and stay so until SetTextColors or SetLook
// changes them.
CImgButton::CImgButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_hoverText(palette().color(QPalette::ButtonText)),
      m_normalText(palette().color(QPalette::ButtonText))
{
    // Hover starts with the first move over the button, so a button that is
    // under the mouse when its window opens keeps the normal picture until then.
    setMouseTracking(true);
    // Not auto-default, so inside a dialog the button does not become the one Enter presses.
    setAutoDefault(false);
    setFlat(true);
    setCursor(Qt::ArrowCursor);
}

void CImgButton::SetImages(const QString& normal, const QString& hover)
{
    m_normalImage = normal;
    m_hoverImage = hover;
    update();
}

void CImgButton::SetTextColors(const QColor& hover, const QColor& normal)
{
    m_hoverText = hover;
    m_normalText = normal;
    update();
}

void CImgButton::SetTextShift(int pixels)
{
    m_textShift = pixels;
    update();
}

void CImgButton::SetLook(const QString& normalFile, const QString& hoverFile, const QFont& font,
                         int textShift)
{
    // Each setter repaints, so SetLook ends with the picture pair, both colours, the font and the
    // shift all applied.
    SetImages(CDialogLook::Picture(normalFile), CDialogLook::Picture(hoverFile));
    SetTextColors(QColor(CDialogLook::kHoverText), QColor(CDialogLook::kText));
    setFont(font);
    SetTextShift(textShift);
}

void CImgButton::SetPictureName(const QString& name)
{
    setAccessibleName(name);
    setToolTip(name);
}

void CImgButton::SetGrowth(const QSize& growth)
{
    // An equal growth returns early and costs no repaint.
    if (growth == m_growth)
        return;
    m_growth = growth;
    update();
}

QSizeF CImgButton::PictureSize() const
{
    // Only the normal picture is measured, and without the growth, which gives the size at the
    // design size.
    const QPixmap picture = CPictureCache::Get(m_normalImage, devicePixelRatioF());
    if (picture.isNull())
        return QSizeF();
    return picture.deviceIndependentSize() * m_pictureScale;
}

void CImgButton::SetPictureScale(qreal scale)
{
    m_pictureScale = scale;
    update();
}

QRectF CImgButton::PictureRect(const QPixmap& picture) const
{
    // The rectangle starts at the top left corner. For example, a 16x16 picture at scale 0.75 with
    // growth (4, 0) is drawn 16 wide and 12 high.
    return QRectF(QPointF(0, 0),
                  picture.deviceIndependentSize() * m_pictureScale + QSizeF(m_growth));
}

QRect CImgButton::TextRect() const
{
    return rect().adjusted(m_textShift, 0, 0, 0);
}

QString CImgButton::DisplayedText() const
{
    return CDialogLook::FitText(fontMetrics(), text(), TextRect().width());
}

void CImgButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap picture = CPictureCache::Get(CurrentImage(), devicePixelRatioF());
    if (!picture.isNull()) {
        // At natural size and with no growth, the pixmap is drawn unscaled, with no smoothing.
        if (m_pictureScale == 1.0 && m_growth.isNull()) {
            painter.drawPixmap(0, 0, picture);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(PictureRect(picture), picture, QRectF(picture.rect()));
        }
    }
    if (ShowsFocusFrame()) {
        // Around the picture where it is narrower than the button.
        QRect frame = rect();
        if (!picture.isNull())
            frame &= PictureRect(picture).toAlignedRect();
        painter.setPen(QPen(m_hoverText, 1, Qt::DotLine));
        // Inset by one pixel at the top and left and two at the right and bottom, so the one-pixel
        // pen stays inside the widget.
        painter.drawRect(frame.adjusted(1, 1, -2, -2));
    }
    if (text().isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(m_hover ? m_hoverText : m_normalText);
    painter.drawText(TextRect(), Qt::AlignCenter | Qt::TextSingleLine, DisplayedText());
}

void CImgButton::mouseMoveEvent(QMouseEvent* event)
{
    // The repaint happens only on the first move after entering, not on every move.
    if (!m_hover) {
        m_hover = true;
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

void CImgButton::leaveEvent(QEvent* event)
{
    if (m_hover) {
        m_hover = false;
        update();
    }
    QPushButton::leaveEvent(event);
}

void CImgButton::focusInEvent(QFocusEvent* event)
{
    // Back in a window that was left (another window, a menu), the focus
    // looks as it did before.
    switch (event->reason()) {
    // Tab, Shift+Tab and shortcuts mark the focus as keyboard focus; the switch is ordered by
    // focus reason.
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_keyboardFocus = true;
        break;
    // Window activation and popups keep the earlier flag, so the frame returns as it was.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        m_keyboardFocus = false;
    }
    update();
    QPushButton::focusInEvent(event);
}

void CImgButton::focusOutEvent(QFocusEvent* event)
{
    // Losing focus to another window or a popup keeps the flag, for the matching focusInEvent
    // case.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_keyboardFocus = false;
    update();
    QPushButton::focusOutEvent(event);
}
