/*
 * Checks a shown window for text and layout problems and returns each one found as a readable
 * line, or an empty list when there are none. ClippedTexts walks every visible descendant and,
 * according to the widget's kind, compares the width and sometimes the height a text needs in that
 * widget's font with the room the widget or its style leaves. PlacementFaults looks only at the
 * window's direct children. It reports a control that leaves the window, overlaps a sibling it
 * does not frame, or is a text CImgButton in a smaller font than the largest one, and also a
 * window frame larger than the given screen. The two functions share no state and can be called in
 * any order.
 */
#pragma once
#include "ui/ImgButton.h"
#include "ui/MyListCtrl.h"
#include "ui/TransparentStatic.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QWidget>

// Every visible one-line text of the window that does not fit its widget:
// "class 'text' needs N of M pixels". A widget that shortens its own text
// with "..." counts as clipped too, and so does a list's heading that needs
// more room than the style leaves it in its column, in the header's font.
inline QStringList ClippedTexts(QWidget* window)
{
    QStringList clipped;
    // A line is added only when the need is strictly larger than the room, so a text that exactly
    // fills its space passes; need 120 against room 96 gives "... needs 120 of 96 pixels".
    auto report = [&](const QWidget* w, const QString& text, int need, int room) {
        if (need > room)
            clipped << QStringLiteral("%1 '%2' needs %3 of %4 pixels")
                           .arg(QString::fromLatin1(w->metaObject()->className()), text)
                           .arg(need)
                           .arg(room);
    };
    // findChildren searches recursively, so widgets nested in group boxes or other containers are
    // measured too.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Skips widgets hidden themselves or through a hidden ancestor, measured relative to the
        // window rather than the screen.
        if (!w->isVisibleTo(window))
            continue;
        const QFontMetrics metrics = w->fontMetrics();
        // The else-if order decides which check a widget gets: a widget matching an earlier cast
        // never reaches a later branch, so the check-box branch must stay ahead of the generic
        // QAbstractButton one.
        if (auto* list = qobject_cast<CMyListCtrl*>(w)) {
            const QHeaderView* header = list->horizontalHeader();
            for (int c = 0; c < header->count(); ++c) {
                const QString text =
                    list->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                // Empty and hidden headings take no room and are skipped.
                if (text.isEmpty() || header->isSectionHidden(c))
                    continue;
                // The option is filled the way a header section is drawn, with the section's
                // width, the header's height and any sort arrow on this column, so the style's
                // label rectangle leaves out the margins and the arrow.
                QStyleOptionHeader option;
                option.initFrom(header);
                option.rect = QRect(0, 0, header->sectionSize(c), header->height());
                option.section = c;
                option.text = text;
                if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c)
                    option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                               ? QStyleOptionHeader::SortDown
                                               : QStyleOptionHeader::SortUp;
                const QRect room =
                    header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
                // Measured in the header's own font and reported against the header, so the line
                // names QHeaderView rather than the list.
                report(header, text, header->fontMetrics().horizontalAdvance(text), room.width());
            }
        } else if (auto* button = qobject_cast<CImgButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            // Width counts only when the button has shortened its own text, so the displayed text
            // differs from the full one; the height check below always applies.
            if (button->DisplayedText() != button->text())
                report(w, button->text(), metrics.horizontalAdvance(button->text()), w->width());
            report(w, button->text(), metrics.height(), w->height());
        } else if (auto* heading = qobject_cast<CTransparentStatic*>(w)) {
            // Only a shortened heading counts, and its height is not checked.
            if (heading->DisplayedText() != heading->text())
                report(w, heading->text(), metrics.horizontalAdvance(heading->text()), w->width());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // Word-wrapped labels are skipped because their text may span lines, which a one-line
            // width cannot judge.
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            // contentsRect excludes the label's margins, so both width and height are compared
            // with the space actually left for the text.
            const QRect room = label->contentsRect();
            report(w, label->text(), metrics.horizontalAdvance(label->text()), room.width());
            report(w, label->text(), metrics.height(), room.height());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            // The room runs from the title's left edge to the group's right edge, so a title may
            // use the full width past the frame's corner.
            const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                               QStyle::SC_GroupBoxLabel, group);
            report(w, group->title(), metrics.horizontalAdvance(group->title()),
                   group->width() - title.left());
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // The room the style leaves the text beside the mark.
            auto* box = static_cast<QAbstractButton*>(w);
            if (box->text().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            // The style's contents rectangle is the space beside the check mark or radio dot,
            // which is narrower than the widget.
            const QRect room = box->style()->subElementRect(qobject_cast<QCheckBox*>(w)
                                                                ? QStyle::SE_CheckBoxContents
                                                                : QStyle::SE_RadioButtonContents,
                                                            &option, box);
            report(w, box->text(), metrics.horizontalAdvance(box->text()), room.width());
            report(w, box->text(), metrics.height(), room.height());
        } else if (auto* other = qobject_cast<QAbstractButton*>(w)) {
            if (!other->text().isEmpty())
                report(w, other->text(), other->sizeHint().width(), other->width());
        }
    }
    return clipped;
}

// What is wrong with the places of a window's controls, besides clipped texts:
// a control reaching out of the window or over a sibling (a group box over
// the controls it frames and the heading band under its close button are
// drawn that way), a text button in a smaller font than the window's other
// text buttons, and a window larger than `screen`.
inline QStringList PlacementFaults(QWidget* window, const QSize& screen)
{
    QStringList faults;
    // Gives class, text for buttons and labels, and geometry in the parent's coordinates, as in
    // "CImgButton 'OK' at 250,10 96x39".
    auto describe = [](const QWidget* w) {
        QString text;
        if (auto* button = qobject_cast<const QAbstractButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<const QLabel*>(w))
            text = label->text();
        return QStringLiteral("%1 '%2' at %3,%4 %5x%6")
            .arg(QLatin1String(w->metaObject()->className()), text)
            .arg(w->x())
            .arg(w->y())
            .arg(w->width())
            .arg(w->height());
    };
    QList<QWidget*> controls;
    // Only direct children are compared, so overlaps are found among siblings; child widgets that
    // are windows of their own are left out.
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisibleTo(window) && !w->isWindow())
            controls << w;
    }
    // The largest pixel size among text CImgButtons; it stays 0 when there are none, and then no
    // button can be reported as smaller.
    int buttonFont = 0;
    for (QWidget* w : controls) {
        if (auto* button = qobject_cast<CImgButton*>(w); button && !button->text().isEmpty())
            buttonFont = qMax(buttonFont, QFontInfo(button->font()).pixelSize());
    }
    for (int i = 0; i < controls.size(); ++i) {
        QWidget* a = controls[i];
        // The window's rect starts at 0,0 like its children's geometry, so a 96-wide button at x
        // 250 in a 300-wide window ends at 346 and leaves it.
        if (!window->rect().contains(a->geometry()))
            faults << describe(a) + QStringLiteral(" leaves the window");
        if (auto* button = qobject_cast<CImgButton*>(a);
            button && !button->text().isEmpty() &&
            QFontInfo(button->font()).pixelSize() < buttonFont)
            faults << describe(a) + QStringLiteral(" in a smaller font");
        // Starting at i + 1 compares each pair once, so an overlap is reported a single time.
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget* b = controls[j];
            if (!a->geometry().intersects(b->geometry()))
                continue;
            // Only a group box or CTransparentStatic that wholly contains the other may overlap
            // it; a partial overlap is still reported.
            auto frames = [](const QWidget* outer, const QWidget* inner) {
                return (qobject_cast<const QGroupBox*>(outer) ||
                        qobject_cast<const CTransparentStatic*>(outer)) &&
                       outer->geometry().contains(inner->geometry());
            };
            if (!frames(a, b) && !frames(b, a))
                faults << describe(a) + QStringLiteral(" overlaps ") + describe(b);
        }
    }
    // frameGeometry includes the title bar and border where the platform draws them, so those
    // count against the screen size.
    if (window->frameGeometry().width() > screen.width() ||
        window->frameGeometry().height() > screen.height())
        faults << QStringLiteral("the window, %1x%2, is larger than the screen")
                      .arg(window->frameGeometry().width())
                      .arg(window->frameGeometry().height());
    return faults;
}
