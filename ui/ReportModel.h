#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPair>
#include <QStringList>
#include <QVector>

// The rows of a report list: text cells under fixed column headings, and a
// check state per row when the list has check boxes (shown in column 0).
class CReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString heading;
        int width; // pixels; 0 hides the column
    };

    explicit CReportModel(QObject* parent = nullptr);

    void SetColumns(const QVector<Column>& columns);
    const QVector<Column>& Columns() const { return m_columns; }
    void SetCheckable(bool checkable) { m_checkable = checkable; }
    bool IsCheckable() const { return m_checkable; }

    // Replaces every row; all rows start unchecked.
    void SetRows(QVector<QStringList> rows);
    // The same rows and check marks as SetRows, but the view hears only of the
    // cells that changed and of rows added or removed at the end, so it keeps
    // its layout and repaints only what differs. The view's selection is left
    // to the caller.
    void ReplaceRows(QVector<QStringList> rows);
    int RowCount() const { return m_rows.size(); }
    QString Text(int row, int column) const;
    // Changes one cell in place: the row stays, and so does any selection.
    void SetText(int row, int column, const QString& text);
    // A row drawn in another text colour with a tool tip, its texts as they
    // are; an invalid colour takes the mark away. SetRows and ReplaceRows
    // clear every mark.
    void SetRowMark(int row, const QColor& color, const QString& tip);
    bool IsRowMarked(int row) const { return m_marks.contains(row); }

    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    QVector<int> CheckedRows() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // ReplaceRows is done: a whole new set of rows is shown.
    void RowsReplaced();

private:
    QVector<Column> m_columns;
    QVector<QStringList> m_rows;
    QVector<bool> m_checked;
    QHash<int, QPair<QColor, QString>> m_marks;
    bool m_checkable = false;
};
