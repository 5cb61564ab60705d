#include "ui/MyListCtrl.h"

#include "ui/ReportDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <algorithm>

CMyListCtrl::CMyListCtrl(QWidget* parent)
    : QTableView(parent), m_model(new CReportModel(this)), m_delegate(new CReportDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list for the next control; the arrows move within it.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CMyListCtrl::HeadingClicked);

    // White rows, and the highlight kept when the focus moves elsewhere.
    QPalette look = palette();
    look.setColor(QPalette::Base, Qt::white);
    look.setColor(QPalette::AlternateBase, Qt::white);
    look.setColor(QPalette::Text, Qt::black);
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        look.setColor(QPalette::Inactive, role, look.color(QPalette::Active, role));
    setPalette(look);
}

void CMyListCtrl::ShowRows(QVector<QStringList> rows)
{
    m_model->ReplaceRows(std::move(rows));
    selectionModel()->clear();
}

void CMyListCtrl::SetColumns(const QVector<CReportModel::Column>& columns)
{
    m_model->SetColumns(columns);
    for (int i = 0; i < columns.size(); ++i) {
        setColumnHidden(i, columns[i].width == 0);
        // A heading longer than its column (a translation) widens the column
        // instead of being cut; where it fits, the column keeps its width.
        if (columns[i].width > 0)
            setColumnWidth(i, std::max(columns[i].width, horizontalHeader()->sectionSizeHint(i)));
    }
}

void CMyListCtrl::SetCheckBoxes(bool on)
{
    m_model->SetCheckable(on);
}

void CMyListCtrl::SetRowHeight(int pixels)
{
    m_rowHeight = pixels;
    if (pixels > 0) {
        verticalHeader()->setMinimumSectionSize(pixels);
        verticalHeader()->setDefaultSectionSize(pixels);
    }
}

int CMyListCtrl::ContextMenuRow(const QObject* watched, const QContextMenuEvent* request,
                                int anchorColumn, QPoint* at)
{
    int row = -1;
    if (request->reason() == QContextMenuEvent::Keyboard) {
        row = SelectedRow();
        if (row >= 0)
            *at = viewport()->mapToGlobal(visualRect(Model()->index(row, anchorColumn)).center());
    } else if (watched == viewport()) {
        row = rowAt(request->pos().y());
        *at = request->globalPos();
        if (row >= 0 && row != SelectedRow())
            SelectRow(row);
    }
    return row;
}

int CMyListCtrl::SelectedRow() const
{
    // Any selected cell counts: a selection made from the keyboard may leave
    // out the hidden columns, so not every column of its row is selected.
    const QModelIndexList cells = selectionModel()->selectedIndexes();
    int first = -1;
    for (const QModelIndex& index : cells)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void CMyListCtrl::SelectRow(int row)
{
    if (row < 0 || row >= m_model->RowCount())
        return;
    // The current cell in a shown column: from a hidden one (the devices' ID)
    // the arrow keys would not move.
    int column = 0;
    while (column + 1 < m_model->columnCount() && isColumnHidden(column))
        ++column;
    const QModelIndex index = m_model->index(row, column);
    scrollTo(index);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    setFocus();
}

QRect CMyListCtrl::CheckSquare(int row) const
{
    // From x = 6 and the cell's top + 4, as wide and as high as the row less 12.
    const QRect cell = visualRect(m_model->index(row, 0));
    const int side = rowHeight(row) - 12;
    return QRect(cell.left() + CReportDelegate::kCheckLeft, cell.top() + 4, side, side);
}

void CMyListCtrl::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !m_model->IsCheckable())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    if (CheckSquare(index.row()).contains(event->position().toPoint()))
        m_model->SetChecked(index.row(), !m_model->IsChecked(index.row()));
}

void CMyListCtrl::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = (event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                         (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (menuKey) {
        // The same request the platform makes for the menu key, so whoever
        // watches the list for its context menu answers both alike.
        const int row = SelectedRow();
        const QPoint at = row >= 0 ? visualRect(m_model->index(row, 0)).center() : QPoint(0, 0);
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at),
                                  event->modifiers());
        QApplication::sendEvent(this, &request);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier && m_model->IsCheckable()) {
        const int row = SelectedRow();
        if (row >= 0)
            m_model->SetChecked(row, !m_model->IsChecked(row));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
    // Tabbing in makes a cell current without selecting it; an arrow key that
    // finds the current cell where it would go (Home on the first row) selects it.
    static const QSet<int> moves = {Qt::Key_Up,  Qt::Key_Down,   Qt::Key_Home,
                                    Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
    if (moves.contains(event->key()) && SelectedRow() < 0 && currentIndex().isValid())
        SelectRow(currentIndex().row());
}

void CMyListCtrl::paintEvent(QPaintEvent* event)
{
    m_delegate->BeginPaint();
    QTableView::paintEvent(event);
}
