/*
 * Paints a label as a picture with centred, single-line, elided text over it, on a translucent
 * background so the parent shows through. The picture comes from the cache at the screen's pixel
 * ratio each time it is needed.
 */
#include "ui/TransparentStatic.h"

#include "ui/DialogLook.h"
#include "ui/PictureCache.h"

#include <QPainter>

CTransparentStatic::CTransparentStatic(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CTransparentStatic::SetImage(const QString& path)
{
    m_image = path;
    update();
}

QString CTransparentStatic::DisplayedText() const
{
    return CDialogLook::FitText(fontMetrics(), text(), width());
}

QRectF CTransparentStatic::PictureRect() const
{
    // The cached pixmap is fetched at the device pixel ratio, so its device-independent size is
    // the size in layout units.
    const QPixmap picture = CPictureCache::Get(m_image, devicePixelRatioF());
    if (picture.isNull())
        return QRectF();
    const QSizeF size = picture.deviceIndependentSize();
    // Width is the larger of picture and label, height the picture's: a 100-wide picture in a
    // 480-wide label is drawn 480 wide.
    return QRectF(0, 0, qMax<qreal>(size.width(), width()), size.height());
}

void CTransparentStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap picture = CPictureCache::Get(m_image, devicePixelRatioF());
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(PictureRect(), picture, QRectF(picture.rect()));
    }
    painter.setFont(font());
    painter.setPen(QColor(CDialogLook::kText));
    // The text is centred on the whole label, not on the picture rectangle.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, DisplayedText());
}
