/*
 * Wraps program-directory, store and store-copy calls as front-end steps whose failures come back
 * as translated text or a failed outcome.
 */
#include "usecase/Workplace.h"

#include "base/ProgramDir.h"
#include "store/ProgramLayout.h"
#include "store/StoreBackend.h"
#include "transfer/HttpAuthSettings.h"

#include <QCoreApplication>
#include <QFileInfo>

QString CWorkplace::UseProgramDir(const QString& requested)
{
    const QString unusable = ResolveProgramDir(requested);
    if (!unusable.isEmpty())
        return unusable;
    // Passwords are moved only after the directory resolved, since its settings file holds them.
    MovePasswordsToKeyring();
    return QString();
}

QString CWorkplace::OpenStore(const QString& url)
{
    if (!url.isEmpty())
        SetStoreOverride(url);
    const QString db = MakeProgramPath(QStringLiteral("DB/Kestrovane.db"));
    // Unless the chosen store is a server, the store is the local database file, so a missing file
    // is refused before opening.
    if (!IsServerUrl(ChosenStoreUrl()) && !QFileInfo(db).isFile())
        return QCoreApplication::translate("CWorkplace", "no database %1").arg(db);
    return ::OpenStore();
}

void CWorkplace::CloseStore()
{
    ::CloseStore();
}

Result<StoreCopyReport> CWorkplace::CopyStore(const QString& otherUrl, bool toOther, bool replace)
{
    StoreCopyReport report;
    // The report is returned on failure too, so each side's rows and digests stay visible.
    const QString error = ::CopyStore(otherUrl, toOther, replace, report);
    if (!error.isEmpty())
        return {
            Outcome::Failed(QCoreApplication::translate("CWorkplace", "store copy: %1").arg(error)),
            report};
    return {Outcome::Done(QCoreApplication::translate("CWorkplace", "Copied.")), report};
}
