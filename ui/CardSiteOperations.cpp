/*
 * Connects the main window's card list and two window-wide shortcuts to the card find, card
 * history and People and Groups dialogs. The constructor installs this object as an event filter
 * on both the list and its viewport. A context-menu event from either reaches eventFilter, which
 * asks the list for the row under it and pops up the menu only over a row. Every action opens a
 * modal dialog; the find and People paths reload the card page once their dialog closes, the
 * history path does not.
 */
#include "ui/CardSiteOperations.h"

#include "ui/FindCardDlg.h"
#include "ui/HistoryDlg.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MyListCtrl.h"
#include "ui/PeopleDlg.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

namespace {
// The column whose text is taken as the card code for the find and history dialogs, so it has to
// match the card list's column order.
constexpr int kCodeColumn = 4; // of the card list
} // namespace

CCardSiteOperations::CCardSiteOperations(CKestrovaneDlg* window) : QObject(window), m_window(window)
{
    // A context-menu event can reach either widget, so both are filtered; `watched` tells
    // ContextMenuRow which one sent it.
    window->CardList()->viewport()->installEventFilter(this);
    window->CardList()->installEventFilter(this);
    auto* find = new QShortcut(QKeySequence::Find, window);
    // A window shortcut fires wherever the focus is in the main window, not only in the card list.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &CCardSiteOperations::OnFind);
    auto* people = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), window);
    people->setContext(Qt::WindowShortcut);
    connect(people, &QShortcut::activated, this, &CCardSiteOperations::OnPeople);
}

QMenu* CCardSiteOperations::MakeMenu()
{
    // Parented to the main window; eventFilter marks it to delete itself on close.
    auto* menu = new QMenu(m_window);
    menu->addAction(tr("Find On All Devices..."), this, &CCardSiteOperations::OnFindOnAllDevices);
    menu->addAction(tr("History..."), this, &CCardSiteOperations::OnHistory);
    menu->addAction(tr("People and Groups..."), this, &CCardSiteOperations::OnPeople);
    return menu;
}

bool CCardSiteOperations::eventFilter(QObject* watched, QEvent* event)
{
    // Only context-menu events are handled here; every other event goes to the base filter
    // unchanged.
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    CMyListCtrl* list = m_window->CardList();
    QPoint at;
    // ContextMenuRow gives the row under the event, or a negative number for none, and fills `at`
    // with where the menu is to appear.
    const int row =
        list->ContextMenuRow(watched, static_cast<QContextMenuEvent*>(event), kCodeColumn, &at);
    if (row >= 0) {
        QMenu* menu = MakeMenu();
        // popup() does not block, so the menu deletes itself when it closes rather than piling up
        // one menu per right click.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    }
    // The event counts as handled even with no row, so nothing else opens a menu over empty space.
    return true;
}

void CCardSiteOperations::OnFindOnAllDevices()
{
    CMyListCtrl* list = m_window->CardList();
    const int row = list->SelectedRow();
    // With no selected row the dialog opens empty, just as it does for Ctrl+F.
    RunFind(row >= 0 ? list->Model()->Text(row, kCodeColumn) : QString());
}

void CCardSiteOperations::OnHistory()
{
    CMyListCtrl* list = m_window->CardList();
    const int row = list->SelectedRow();
    if (row < 0)
        return;
    CHistoryDlg dialog(-1, QString(), list->Model()->Text(row, kCodeColumn), m_window);
    // Modal; the card page is not reloaded after the history dialog.
    dialog.exec();
}

void CCardSiteOperations::OnFind()
{
    RunFind(QString());
}

void CCardSiteOperations::RunFind(const QString& text)
{
    CFindCardDlg dialog(text, m_window);
    dialog.exec();
    // The card page is loaded again after every find dialog, however it ended.
    m_window->LoadCardPage();
}

void CCardSiteOperations::OnPeople()
{
    CPeopleDlg dialog(m_window);
    dialog.exec();
    m_window->LoadCardPage();
}
