#pragma once
// What a screen reader calls the controls of a window, read through
// QAccessible as the platform's bridge reads it.
#include "ui/MyListCtrl.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QStringList>
#include <QWidget>

// The accessible name of a widget, or the text of the label that names it
// (on Linux a combo box's name is its value; its label is the relation).
inline QString Name(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (!face)
        return QString();
    QString name = face->text(QAccessible::Name).trimmed();
    if (name.isEmpty()) {
        for (const auto& [other, relation] : face->relations(QAccessible::Label))
            name += other->text(QAccessible::Name).trimmed();
    }
    return name;
}

// Every widget of the window a person can Tab to, or that is a button, with
// no name; and every list whose cells a screen reader cannot reach.
inline QStringList Nameless(QWidget* window)
{
    QStringList found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled())
            continue;
        const bool reachable =
            (w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(w);
        // The parts of a composite control (a list's scroll bars, a combo
        // box's line edit) are named through their owner.
        if (!reachable || w->focusProxy() || qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
            continue;
        const QString name = Name(w);
        if (name.isEmpty())
            found << QStringLiteral("%1 at %2,%3")
                         .arg(QLatin1String(w->metaObject()->className()))
                         .arg(w->x())
                         .arg(w->y());
        if (auto* list = qobject_cast<CMyListCtrl*>(w)) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
            QAccessibleTableInterface* table = face ? face->tableInterface() : nullptr;
            if (!table || table->rowCount() != list->Model()->RowCount() ||
                (table->rowCount() > 0 && !table->cellAt(0, 0)))
                found << QStringLiteral("list %1 without its rows").arg(name);
        }
    }
    return found;
}
