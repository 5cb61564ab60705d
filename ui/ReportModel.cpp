/*
 * Holds report rows as string lists, a parallel vector of check flags and a hash of row marks
 * keyed by row number. SetColumns and SetRows reset the whole model. ReplaceRows instead reuses
 * existing rows and sends only per-cell changes, tail removals and tail insertions, then emits
 * RowsReplaced. Every method that changes the rows keeps m_checked the same length as m_rows.
 * Check state reaches the view through data and setData only when the model is checkable and the
 * cell is in column 0.
 */
#include "ui/ReportModel.h"

#include <QCoreApplication>

CReportModel::CReportModel(QObject* parent) : QAbstractTableModel(parent) {}

void CReportModel::SetColumns(const QVector<Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void CReportModel::SetRows(QVector<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Marks are keyed by row index, so they are dropped with the old rows.
    m_checked = QVector<bool>(m_rows.size(), false);
    m_marks.clear();
    endResetModel();
}

void CReportModel::ReplaceRows(QVector<QStringList> rows)
{
    // The loop restarts from begin after each erase and ends when the hash is empty. A mark is
    // gone before its row's change is signalled, so a view re-reading the row sees it unmarked. A
    // marked row past the current count gets no signal.
    for (auto i = m_marks.begin(); i != m_marks.end(); i = m_marks.begin()) {
        const int row = i.key();
        m_marks.erase(i);
        if (row < m_rows.size())
            emit dataChanged(index(row, 0), index(row, m_columns.size() - 1),
                             {Qt::ForegroundRole, Qt::ToolTipRole});
    }
    const int fresh = rows.size();
    // Surplus rows go first, in one removal, before the kept rows are compared. For example, 5 old
    // rows and 3 new ones remove rows 3 and 4, then compare rows 0 to 2.
    if (fresh < m_rows.size()) {
        beginRemoveRows(QModelIndex(), fresh, m_rows.size() - 1);
        m_rows.resize(fresh);
        m_checked.resize(fresh);
        endRemoveRows();
    }
    const int kept = m_rows.size();
    for (int row = 0; row < kept; ++row) {
        QStringList cells = std::move(rows[row]);
        // After the swap m_rows holds the new cells and cells holds the old ones. value() turns a
        // missing cell into an empty string, so ["a"] and ["a", ""] compare equal in every column.
        std::swap(m_rows[row], cells);
        for (int column = 0; column < m_columns.size(); ++column)
            if (m_rows[row].value(column) != cells.value(column))
                emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
        // Check marks end up cleared as in SetRows, but a signal goes out only for rows that were
        // checked.
        if (m_checked[row]) {
            m_checked[row] = false;
            emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
        }
    }
    // Rows beyond the old count are appended inside one insertion and start unchecked.
    if (fresh > kept) {
        beginInsertRows(QModelIndex(), kept, fresh - 1);
        for (int row = kept; row < fresh; ++row)
            m_rows.append(std::move(rows[row]));
        m_checked.resize(fresh, false);
        endInsertRows();
    }
    emit RowsReplaced();
}

QString CReportModel::Text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    return m_rows[row].value(column);
}

void CReportModel::SetText(int row, int column, const QString& text)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return;
    QStringList& cells = m_rows[row];
    // A short row is padded with empty cells. For example, SetText on column 4 of a two-cell row
    // appends three cells first.
    while (cells.size() <= column)
        cells.append(QString());
    if (cells[column] == text)
        return;
    cells[column] = text;
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

bool CReportModel::IsChecked(int row) const
{
    return row >= 0 && row < m_checked.size() && m_checked[row];
}

void CReportModel::SetChecked(int row, bool checked)
{
    if (row < 0 || row >= m_checked.size() || m_checked[row] == checked)
        return;
    m_checked[row] = checked;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void CReportModel::SetAllChecked(bool checked)
{
    if (m_rows.isEmpty())
        return;
    m_checked.fill(checked);
    // A single signal covers column 0 of every row.
    emit dataChanged(index(0, 0), index(m_rows.size() - 1, 0), {Qt::CheckStateRole});
}

QVector<int> CReportModel::CheckedRows() const
{
    QVector<int> rows;
    for (int i = 0; i < m_checked.size(); ++i)
        if (m_checked[i])
            rows.append(i);
    return rows;
}

int CReportModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int CReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant CReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_rows[index.row()].value(index.column());
    if (role == Qt::ForegroundRole || role == Qt::ToolTipRole) {
        const auto mark = m_marks.constFind(index.row());
        if (mark == m_marks.constEnd())
            return QVariant();
        return role == Qt::ForegroundRole ? QVariant(mark->first) : QVariant(mark->second);
    }
    if (role == Qt::CheckStateRole && m_checkable && index.column() == 0)
        return m_checked[index.row()] ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

bool CReportModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    if (role == Qt::CheckStateRole && m_checkable && index.column() == 0) {
        SetChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    return false;
}

QVariant CReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns[section].heading;
    // The check boxes' column shows no heading; a screen reader names it.
    if (role == Qt::AccessibleTextRole && m_checkable && section == 0 &&
        m_columns[section].heading.isEmpty())
        return QCoreApplication::translate("CReportModel", "Selected");
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags CReportModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void CReportModel::SetRowMark(int row, const QColor& color, const QString& tip)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const bool had = m_marks.contains(row);
    // Taking a mark off an unmarked row, or setting the mark a row already has, emits nothing.
    if (!color.isValid() && !had)
        return;
    if (color.isValid()) {
        const QPair<QColor, QString> mark(color, tip);
        if (had && m_marks.value(row) == mark)
            return;
        m_marks.insert(row, mark);
    } else {
        m_marks.remove(row);
    }
    emit dataChanged(index(row, 0), index(row, m_columns.size() - 1),
                     {Qt::ForegroundRole, Qt::ToolTipRole});
}
