/*
 * Sets up the program before any window exists and runs the main window as one modal dialog. The
 * constructor sets the name, version, look, translations and icon. InitInstance installs the
 * program's message box and builds the main dialog. If the core did not start, it hands the reason
 * to ReportStartFailure. Otherwise it runs the dialog until it closes.
 */
#include "app/KestrovaneApp.h"

#include "base/MessageBox.h"
#include "base/Translations.h"
#include "base/Version.h"
#include "fleet/WatchReport.h"
#include "ui/DialogLook.h"
#include "ui/KestrovaneDlg.h"
#include "ui/MessageBoxes.h"

#include <QIcon>
#include <QTimer>
#include <cstdio>

CKestrovaneApp::CKestrovaneApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Kestrovane"));
    setApplicationVersion(QString::fromLatin1(KvVersion()));
    CDialogLook::ApplyToApplication();
    CTranslations::Install();
    setWindowIcon(QIcon(CDialogLook::Picture(QStringLiteral("Kestrovane.png"))));
}

int CKestrovaneApp::InitInstance()
{
    // Messages from start-up on use the program's box.
    CMessageBoxes::Install();
    CKestrovaneDlg dialog;
    // The dialog's constructor already tried to start the core, so a failure is known here before
    // anything is shown.
    if (!dialog.StartFailure().isEmpty())
        return ReportStartFailure(dialog.StartFailure());
    // Once the window stands: what the last nightly watch found.
    const QString watch = WatchNotice();
    if (!watch.isEmpty())
        QTimer::singleShot(0, &dialog,
                           [watch] { ShowMessageBox(watch, kMsgCaption, kMsgStyleOk); });
    dialog.exec();
    return 0;
}

int CKestrovaneApp::ReportStartFailure(const QString& message)
{
    std::fprintf(stderr, "kestrovane: %s\n", qPrintable(message));
    // Nobody could see or close a box on these platforms.
    const QString platform = platformName();
    // Standard error gets the text even where no box is shown.
    if (platform != u"offscreen" && platform != u"minimal") {
        CMessageBoxes::Install();
        ShowMessageBox(message, kMsgCaption, kMsgStyleOk);
    }
    return 1;
}
