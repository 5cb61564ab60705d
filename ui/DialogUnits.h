#pragma once
#include <QRect>

// The windows are laid out in dialog units of their dialog font. The 8-point
// font's base units at 96 dpi are 6 pixels across and 13 down: x pixels =
// x * 6 / 4, y pixels = y * 13 / 8, rounded as the platform's MulDiv does.
//
// The main window is laid out in the units of its 9-point font (base units 7
// and 14, so one unit is 1.75 pixels both ways) shrunk to 90 %: 1.575 pixels
// a unit. At full size the window is 1442 x 695 pixels and leaves no room for
// a title bar and a task bar on a 1366 x 768 screen; at 90 % it is 1298 x 625
// and fits with both. Its fonts, pictures and row heights shrink by the same
// factor, so every control keeps its place, proportion and text.
namespace DialogUnits {
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;
constexpr double kMainScale = 0.9;

constexpr int X(int dlu)
{
    return (dlu * kBaseX * 2 + 4) / 8;
}
constexpr int Y(int dlu)
{
    return (dlu * kBaseY * 2 + 8) / 16;
}
// A length of the main window: dialog units, or pixels of the full-size design.
int Main(int dlu);
int MainPixels(int pixels);
QRect Rect(int x, int y, int width, int height);
QRect RectMain(int x, int y, int width, int height);
} // namespace DialogUnits
