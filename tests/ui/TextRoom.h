#pragma once
#include "ui/ImgButton.h"
#include "ui/TransparentStatic.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>

// Every visible one-line text of the window that does not fit its widget:
// "class 'text' needs N of M pixels". A widget that shortens its own text
// with "..." counts as clipped too.
inline QStringList ClippedTexts(QWidget* window)
{
    QStringList clipped;
    auto report = [&](const QWidget* w, const QString& text, int need, int room) {
        if (need > room)
            clipped << QStringLiteral("%1 '%2' needs %3 of %4 pixels")
                           .arg(QString::fromLatin1(w->metaObject()->className()), text)
                           .arg(need)
                           .arg(room);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        const QFontMetrics metrics = w->fontMetrics();
        if (auto* button = qobject_cast<CImgButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            if (button->DisplayedText() != button->text())
                report(w, button->text(), metrics.horizontalAdvance(button->text()), w->width());
            report(w, button->text(), metrics.height(), w->height());
        } else if (auto* heading = qobject_cast<CTransparentStatic*>(w)) {
            if (heading->DisplayedText() != heading->text())
                report(w, heading->text(), metrics.horizontalAdvance(heading->text()), w->width());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            const QRect room = label->contentsRect();
            report(w, label->text(), metrics.horizontalAdvance(label->text()), room.width());
            report(w, label->text(), metrics.height(), room.height());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                               QStyle::SC_GroupBoxLabel, group);
            report(w, group->title(), metrics.horizontalAdvance(group->title()),
                   group->width() - title.left());
        } else if (auto* other = qobject_cast<QAbstractButton*>(w)) {
            if (!other->text().isEmpty())
                report(w, other->text(), other->sizeHint().width(), other->width());
        }
    }
    return clipped;
}
