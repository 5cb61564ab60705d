/*
 * Paints report cells by hand. The selection fill and text colour come from the palette's active
 * group, a row mark's colour replaces the text colour on unselected rows, and a check-box picture
 * is centred vertically in a checkable cell before the shortened text. CheckPicture memoises the
 * two pictures per device pixel ratio until BeginPaint empties the list.
 */
#include "ui/ReportDelegate.h"

#include "ui/DialogLook.h"
#include "ui/PictureCache.h"

#include <QColor>

#include <QPainter>

QPixmap CReportDelegate::CheckPicture(bool checked, qreal ratio) const
{
    // One entry is appended per checked state and ratio, so on a single screen the list holds at
    // most two pictures.
    for (const Picture& p : m_pictures)
        if (p.checked == checked && p.ratio == ratio)
            return p.pixmap;
    const QString file =
        checked ? QStringLiteral("ButtonCheckboxOn.png") : QStringLiteral("ButtonCheckboxOff.png");
    m_pictures.append({checked, ratio, CPictureCache::Get(CDialogLook::Picture(file), ratio)});
    return m_pictures.back().pixmap;
}

void CReportDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    painter->save();
    const bool highlighted = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    if (highlighted)
        painter->fillRect(option.rect, palette.brush(QPalette::Active, QPalette::Highlight));
    painter->setPen(
        palette.color(QPalette::Active, highlighted ? QPalette::HighlightedText : QPalette::Text));
    // A marked row keeps its colour unless selected.
    const QVariant marked = index.data(Qt::ForegroundRole);
    if (!highlighted && marked.canConvert<QColor>())
        painter->setPen(marked.value<QColor>());

    QRect cell = option.rect;
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        const QPixmap picture =
            CheckPicture(check.toInt() == Qt::Checked, painter->device()->devicePixelRatioF());
        if (!picture.isNull()) {
            // The logical height, so a "@2x" picture loaded at ratio 2 counts at its plain size.
            // For example, 16 in a 24-pixel cell gives top + 4. A picture taller than the cell
            // starts at the cell's top.
            const int height = qRound(picture.deviceIndependentSize().height());
            const int top =
                height < cell.height() ? cell.top() + (cell.height() - height) / 2 : cell.top();
            painter->drawPixmap(cell.left() + kCheckLeft, top, picture);
        }
    }

    cell.setLeft(cell.left() + 4);
    const QString text = CDialogLook::FitText(option.fontMetrics,
                                              index.data(Qt::DisplayRole).toString(), cell.width());
    // The clip keeps a picture or text that is wider than the cell from painting into its
    // neighbours.
    painter->setClipRect(option.rect);
    painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}
