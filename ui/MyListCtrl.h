#pragma once
#include "ui/ReportModel.h"

class CReportDelegate;
class QContextMenuEvent;

#include <QTableView>

// A report list with fixed-height rows drawn by CReportDelegate: white
// background, grid lines, whole rows selected one at a time, the selection
// shown also while the list has no focus, and optional check boxes that a
// click inside the small square of column 0 toggles. From the keyboard the arrow
// keys move the selection, Space toggles the selected row's check box, and the
// menu key or Shift+F10 asks for the context menu of the selected row.
class CMyListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CMyListCtrl(QWidget* parent = nullptr);

    CReportModel* Model() const { return m_model; }
    // Shows these rows in place of the present ones, as a fresh list: no row
    // checked or selected, but only changed cells are drawn again.
    void ShowRows(QVector<QStringList> rows);
    // Columns with their headings and pixel widths (0 hides a column).
    void SetColumns(const QVector<CReportModel::Column>& columns);
    void SetCheckBoxes(bool on);
    void SetRowHeight(int pixels);
    int RowHeight() const { return m_rowHeight; }

    // First selected row, or -1.
    int SelectedRow() const;
    // Selects and focuses the row, scrolls it into view and focuses the list.
    void SelectRow(int row);
    // The square inside a row's column 0 whose click toggles its check box.
    QRect CheckSquare(int row) const;
    // The row a context-menu request on the list (or its viewport, `watched`)
    // acts on, and in `at` where its menu opens: the menu key acts on the
    // selected row and opens beside its cell in `anchorColumn`; a right click
    // on a row selects it first. -1 where there is no row (empty space).
    int ContextMenuRow(const QObject* watched, const QContextMenuEvent* request, int anchorColumn,
                       QPoint* at);

signals:
    // A click on a column heading.
    void HeadingClicked(int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CReportModel* m_model;
    CReportDelegate* m_delegate;
    int m_rowHeight = 0;
};
