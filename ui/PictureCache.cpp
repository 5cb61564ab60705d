/*
 * Keeps one decoded pixmap per path in a static hash and decodes the file again only when its size
 * or modification time no longer matches. Get tries the "@2x" name first on a fine screen and
 * falls back to the plain file.
 */
#include "ui/PictureCache.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

namespace {
struct Entry {
    QDateTime modified;
    qint64 size = -1;
    QPixmap pixmap;
};

QPixmap Load(const QString& path, qreal ratio)
{
    static QHash<QString, Entry> cache;
    const QFileInfo info(path);
    if (!info.exists())
        return QPixmap();
    // On first use operator[] makes an entry with size -1, which no existing file has, so the
    // first call always loads.
    Entry& entry = cache[path];
    if (entry.size != info.size() || entry.modified != info.lastModified()) {
        entry.pixmap = QPixmap(path);
        entry.pixmap.setDevicePixelRatio(ratio);
        entry.size = info.size();
        entry.modified = info.lastModified();
    }
    return entry.pixmap;
}

QString DoubleVariant(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? path + QStringLiteral("@2x")
                   : path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}
} // namespace

QPixmap CPictureCache::Get(const QString& path, qreal devicePixelRatio)
{
    if (path.isEmpty())
        return QPixmap();
    if (devicePixelRatio > 1.0) {
        const QPixmap fine = Load(DoubleVariant(path), 2.0);
        if (!fine.isNull())
            return fine;
    }
    return Load(path, 1.0);
}
