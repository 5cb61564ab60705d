// office-window-shot DIR PNG: opens the main window on program directory DIR
// (its store and link as its settings file says) as the program does, saves a
// picture of it to PNG and prints what its device list shows: a line of column
// headings, then one line per row, cells separated by tabs, then "pending"
// when the row carries the pending mark, "unreadable" when its text has the
// colour of the cells, else "-", and last the row's tip. Exit 1 when the
// window did not start. Run it with QT_QPA_PLATFORM=offscreen.
#include "base/ProgramDir.h"
#include "store/ProgramLayout.h"
#include "ui/DialogLook.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/MyListCtrl.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: office-window-shot DIR PNG\n");
        return 2;
    }
    const QString error = ResolveProgramDir(QString::fromLocal8Bit(argv[1]));
    QApplication app(argc, argv);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    CDialogLook::ApplyToApplication();
    // A box would wait for a click nobody gives; its text is printed instead.
    CMessageBoxes::SetTestMode(true);
    CKestrovaneDlg window;
    if (!window.StartFailure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(window.StartFailure()));
        return 1;
    }
    window.show();
    QApplication::processEvents();
    // The list as the window's 10-second cycle draws it, marks read afresh.
    window.LoadDeviceList();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "the picture could not be saved\n");
        return 1;
    }
    const CReportModel* model = window.DeviceList()->Model();
    QStringList headings;
    for (int c = 0; c < model->columnCount(); ++c)
        headings << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    std::printf("%s\n", qPrintable(headings.join(QLatin1Char('\t'))));
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->Text(row, c);
        const QModelIndex first = model->index(row, 0);
        const QVariant color = model->data(first, Qt::ForegroundRole);
        // Text drawn in the colour of the cells' own background cannot be read.
        const QColor background = window.DeviceList()->palette().color(QPalette::Base);
        if (color.isValid() && color.value<QColor>() == CKestrovaneDlg::kPendingColor)
            cells << QStringLiteral("pending");
        else if (color.isValid() && color.value<QColor>() == background)
            cells << QStringLiteral("unreadable");
        else
            cells << QStringLiteral("-");
        cells << model->data(first, Qt::ToolTipRole)
                     .toString()
                     .replace(QLatin1Char('\n'), QStringLiteral(" / "));
        std::printf("%s\n", qPrintable(cells.join(QLatin1Char('\t'))));
    }
    for (const CMessageBoxes::Call& call : CMessageBoxes::Calls())
        std::fprintf(stderr, "box: %s\n", qPrintable(call.text));
    return 0;
}
