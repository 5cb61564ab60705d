#include "ui/DialogUnits.h"

#include <cmath>

namespace DialogUnits {
namespace {
constexpr double kMainUnit = 1.75 * kMainScale;
}

int Main(int dlu)
{
    return int(std::lround(dlu * kMainUnit));
}

int MainPixels(int pixels)
{
    return int(std::lround(pixels * kMainScale));
}

QRect Rect(int x, int y, int width, int height)
{
    return QRect(X(x), Y(y), X(width), Y(height));
}

// Edges are rounded, not lengths, so neighbours that touch in units touch in pixels.
QRect RectMain(int x, int y, int width, int height)
{
    return QRect(QPoint(Main(x), Main(y)), QPoint(Main(x + width) - 1, Main(y + height) - 1));
}
} // namespace DialogUnits
