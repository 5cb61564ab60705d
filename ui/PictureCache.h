#pragma once
#include <QPixmap>
#include <QString>

// Decoded pictures by full path. A file is read again when its size or time
// changes, so the controls always show what is on disk; a missing or
// unreadable file gives a null pixmap, which the controls simply do not draw.
class CPictureCache {
public:
    // On a screen of more than one device pixel per pixel the twice-as-fine
    // variant ("name@2x.png") is taken where it exists, so pictures stay
    // sharp at 150 % and 200 % scale; its device pixel ratio makes it draw
    // at the size of the plain picture.
    static QPixmap Get(const QString& path, qreal devicePixelRatio = 1.0);
};
