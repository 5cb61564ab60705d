#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>

// The program's texts and Qt's own in the desktop's language, as
// QLocale::system().uiLanguages() reads it from LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG. Where no translation of that language is found the source texts
// stay, so an English or C locale shows the texts as written in the code.
class CTranslations {
public:
    // Installs the translations on the running application: kestrovane_<lang>.qm
    // from the first of Dirs() that has one, and Qt's qtbase_<lang>.qm. Returns
    // the program's file that was loaded, or an empty text.
    static QString Install();
    // The same for one locale from one directory.
    static QString Install(const QLocale& locale, const QStringList& dirs);
    // Where the program's .qm files are looked for: translations/ beside the
    // executable (the build's program directory), then share/kestrovane/translations
    // beside its folder (an installed program).
    static QStringList Dirs();
};
