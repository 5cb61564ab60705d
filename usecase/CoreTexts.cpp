/*
 * Passes the fixed texts of the lower layers through the translator. The table only marks them for
 * extraction. A text is translated at lookup only when it equals one entry exactly; every other
 * text comes back untouched.
 */
#include "usecase/CoreTexts.h"

#include <QCoreApplication>

namespace {
// The texts as store/DeviceFields.cpp, cardlist/RfcardFields.cpp and
// transfer/DeviceSync.h make them.
const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("CoreTexts", "You must input Device Name. "),
    QT_TRANSLATE_NOOP("CoreTexts", "Device name must be no longer than 63 characters."),
    QT_TRANSLATE_NOOP("CoreTexts", "You must input an IP"),
    QT_TRANSLATE_NOOP("CoreTexts", "Invalid MAC address."),
    QT_TRANSLATE_NOOP("CoreTexts", "You must input Rfcard Name. "),
    QT_TRANSLATE_NOOP("CoreTexts", "You must input a Frequency"),
    QT_TRANSLATE_NOOP("CoreTexts", "You must input a Code"),
    QT_TRANSLATE_NOOP("CoreTexts", "Updating Succeeded."),
    QT_TRANSLATE_NOOP("CoreTexts", "Error command."),
    QT_TRANSLATE_NOOP("CoreTexts", "Authentication failed."),
    QT_TRANSLATE_NOOP("CoreTexts", "Update failed，please try again."),
};
} // namespace

QString TranslatedCoreText(const QString& text)
{
    // The table holds narrow strings, so the text is compared as UTF-8 bytes. A difference of a
    // space or a letter's case means no translation, and the trailing spaces of some entries are
    // part of the match.
    const QByteArray utf8 = text.toUtf8();
    for (const char* known : kTexts)
        if (utf8 == known)
            return QCoreApplication::translate("CoreTexts", known);
    return text;
}
