/*
 * Reads and writes card-list files of two kinds, picking CSV or the XML card list from the ".csv"
 * ending of the name. Each function returns translated text saying what failed, and empty text
 * means success.
 */
#include "cardlist/CardFile.h"

#include "cardlist/CsvCardList.h"
#include "cardlist/RfKeyXml.h"

#include <QCoreApplication>
#include <QFileInfo>

bool IsCsvCardFile(const QString& path)
{
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

QString CheckCardFilePath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QCoreApplication::translate("CardFile", "no such file");
    if (!info.isFile())
        return QCoreApplication::translate("CardFile", "not a regular file");
    return QString();
}

QString ReadCardFile(const QString& path, CardRecord** list)
{
    *list = nullptr;
    // The path is checked first, so a missing file or a directory gets the same short reason for
    // either kind.
    if (const QString refused = CheckCardFilePath(path); !refused.isEmpty())
        return refused;
    if (IsCsvCardFile(path))
        return CCsvCardList::Read(path, list);
    // The XML reader only reports nonzero and sends its details to the log, so the caller gets one
    // general reason.
    if (CRfKeyXml::LoadRfxmlFile(path.toUtf8().constData(), list) != 0)
        return QCoreApplication::translate("CardFile", "not a readable XML card list");
    return QString();
}

QString WriteCardFile(const CardRecord* list, const QString& path)
{
    if (IsCsvCardFile(path))
        return CCsvCardList::Write(list, path);
    if (WriteRfxmlFile(list, path.toUtf8().constData()) != 0)
        return QCoreApplication::translate("CardFile", "cannot be written");
    return QString();
}
