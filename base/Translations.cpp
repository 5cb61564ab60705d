/*
 * Installs Qt's own translation and the program's first found one for a locale, both owned by the
 * application object.
 */
#include "base/Translations.h"

#include "base/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QString CTranslations::Install()
{
    return Install(QLocale::system(), Dirs());
}

QString CTranslations::Install(const QLocale& locale, const QStringList& dirs)
{
    QCoreApplication* app = QCoreApplication::instance();
    auto* qt = new QTranslator(app);
    // The qtbase file is optional: when it does not load, its translator is deleted and only the
    // program's texts are tried.
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    for (const QString& dir : dirs) {
        auto* own = new QTranslator(app);
        if (own->load(locale, QStringLiteral("kestrovane"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(own);
            // The search stops at the first directory that loads, so the share directory is only
            // tried when none sits beside the executable.
            return own->filePath();
        }
        delete own;
    }
    return QString();
}

QStringList CTranslations::Dirs()
{
    const QString exe = GetExecutableDir();
    return {exe + QStringLiteral("/translations"),
            QDir::cleanPath(exe + QStringLiteral("/../share/kestrovane/translations"))};
}
