/*
 * Wraps Qt file dialogs for opening and saving behind a queue of preset paths that is consumed
 * first: while g_next holds paths, each choose call returns the next one without showing a dialog.
 * SetNextFileName appends to the queue and ClearNextFileNames empties it. Either choose call
 * returns an empty string when the dialog is cancelled or nothing is selected.
 */
#include "ui/FileChooser.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

namespace {
QStringList g_next;

bool TakeNext(QString& path)
{
    if (g_next.isEmpty())
        return false;
    // Paths come out in the order they were added.
    path = g_next.takeFirst();
    return true;
}

QString Run(QFileDialog& dialog)
{
    // Cancelling, or accepting with no selection, both give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
} // namespace

QString CFileChooser::ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter)
{
    QString path;
    if (TakeNext(path))
        return path;
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    return Run(dialog);
}

QString CFileChooser::ChooseSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& defaultSuffix, const QString& directory)
{
    QString path;
    if (TakeNext(path))
        return path;
    QFileDialog dialog(parent, title, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // A name typed without an extension takes that of the chosen file type.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, defaultSuffix](const QString& filter) {
                         // Takes the first "*.ext" in the chosen filter: "CSV Files(*.csv)" gives
                         // csv, while "All Files(*)" has no match and falls back to the default
                         // suffix.
                         const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
                         const QRegularExpressionMatch match = pattern.match(filter);
                         dialog.setDefaultSuffix(match.hasMatch() ? match.captured(1)
                                                                  : defaultSuffix);
                     });
    // Overwriting is left to the caller to confirm, as ChooseExportFile does.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    return Run(dialog);
}

void CFileChooser::SetNextFileName(const QString& path)
{
    g_next.append(path);
}

void CFileChooser::ClearNextFileNames()
{
    g_next.clear();
}
