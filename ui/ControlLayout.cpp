#include "ui/ControlLayout.h"

#include "ui/ImgButton.h"
#include "ui/TransparentStatic.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace {
// Rectangles whose edges meet within this many pixels are neighbours, not overlaps.
constexpr int kTouch = 2;
// The widest margin kept to the window's edge when the window grows.
constexpr int kEdgeMargin = 18;
// The most iterations the layout takes; each one only moves controls right or
// down and grows them, so it settles long before.
constexpr int kRounds = 200;

// The start and the length of a rectangle along one axis (0: x, 1: y).
int Start(const QRect& r, int axis)
{
    return axis == 0 ? r.x() : r.y();
}
int Length(const QRect& r, int axis)
{
    return axis == 0 ? r.width() : r.height();
}
int End(const QRect& r, int axis)
{
    return Start(r, axis) + Length(r, axis);
}
int Extent(const QSize& s, int axis)
{
    return axis == 0 ? s.width() : s.height();
}
// The overlap of two rectangles across the axis, in pixels (negative: apart).
int OverlapAcross(const QRect& a, const QRect& b, int axis)
{
    const int across = 1 - axis;
    return std::min(End(a, across), End(b, across)) - std::max(Start(a, across), Start(b, across));
}
} // namespace

void CControlLayout::SetSize(const QSize& size, bool fixed)
{
    m_size = size;
    m_fixed = fixed;
    if (fixed)
        m_window->setFixedSize(size);
    else
        m_window->resize(size);
}

void CControlLayout::Place(QWidget* control, const QRect& at, Content content)
{
    control->setGeometry(at);
    for (Entry& e : m_entries) {
        if (e.control == control) {
            e.design = at;
            e.content = content;
            return;
        }
    }
    m_entries.push_back({control, at, content});
}

QSize CControlLayout::TextRoom(const QWidget* control, const QSize& design)
{
    const QFontMetrics metrics = control->fontMetrics();
    // Room around a text drawn over a picture, so that it does not touch the picture's edges.
    const int pad = metrics.averageCharWidth();
    if (auto* button = qobject_cast<const CImgButton*>(control)) {
        if (button->text().isEmpty())
            return QSize();
        const int text = metrics.horizontalAdvance(button->text());
        // The text is centred over the picture, which grows with the button.
        const QSizeF picture = button->PictureSize();
        const int shown =
            picture.isEmpty() ? design.width() : std::min(design.width(), int(picture.width()));
        return QSize(std::max(text + button->TextShift(), design.width() + text + pad - shown),
                     metrics.height());
    }
    if (auto* heading = qobject_cast<const CTransparentStatic*>(control)) {
        if (heading->text().isEmpty())
            return QSize();
        return QSize(metrics.horizontalAdvance(heading->text()) + pad, metrics.height());
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
            return QSize();
        return label->sizeHint();
    }
    if (auto* group = qobject_cast<const QGroupBox*>(control)) {
        if (group->title().isEmpty())
            return QSize();
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, group);
        return QSize(title.left() + metrics.horizontalAdvance(group->title()) + pad, 0);
    }
    if (auto* box = qobject_cast<const QAbstractButton*>(control)) {
        if (box->text().isEmpty())
            return QSize();
        const int text = metrics.horizontalAdvance(box->text());
        const QStyle* style = box->style();
        if (qobject_cast<const QCheckBox*>(box) || qobject_cast<const QRadioButton*>(box)) {
            // The mark, the space after it and the text: the style's frame
            // for the focus may overlap the next control's margin.
            const bool check = qobject_cast<const QCheckBox*>(box);
            const int mark = style->pixelMetric(check ? QStyle::PM_IndicatorWidth
                                                      : QStyle::PM_ExclusiveIndicatorWidth,
                                                nullptr, box);
            const int space = style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                                       : QStyle::PM_RadioButtonLabelSpacing,
                                                 nullptr, box);
            return QSize(mark + space + text, metrics.height());
        }
        return box->sizeHint();
    }
    return QSize();
}

void CControlLayout::Fit()
{
    const QSize design = m_size.isValid() ? m_size : m_window->size();
    struct Box {
        QWidget* control;
        QRect design;
        int start[2];
        int length[2];
    };
    std::vector<Box> boxes;
    for (const Entry& e : m_entries) {
        if (!e.control)
            continue;
        if (e.control->isHidden()) {
            e.control->setGeometry(e.design);
            continue;
        }
        const QSize need = e.content == kText ? TextRoom(e.control, e.design.size()) : QSize();
        Box b{e.control, e.design, {e.design.x(), e.design.y()}, {}};
        for (int axis : {0, 1})
            b.length[axis] = std::max(Length(e.design, axis), Extent(need, axis));
        boxes.push_back(b);
    }
    const int n = int(boxes.size());
    int window[2] = {design.width(), design.height()};

    bool moved = true;
    for (int round = 0; moved && round < kRounds; ++round) {
        moved = false;
        auto atLeast = [&moved](int& value, int bound) {
            if (bound > value) {
                value = bound;
                moved = true;
            }
        };
        for (int axis : {0, 1}) {
            const int size = Extent(design, axis);
            for (int i = 0; i < n; ++i) {
                Box& a = boxes[size_t(i)];
                const QRect da = a.design;
                for (int j = 0; j < n; ++j) {
                    Box& b = boxes[size_t(j)];
                    const QRect db = b.design;
                    if (i == j)
                        continue;
                    const bool holds = da.contains(db) && da != db;
                    const bool heldBy = db.contains(da) && da != db;
                    if (holds) {
                        // A box moves what it holds and grows around it.
                        atLeast(b.start[axis], a.start[axis] + Start(db, axis) - Start(da, axis));
                        atLeast(a.length[axis], b.start[axis] + b.length[axis] +
                                                    (End(da, axis) - End(db, axis)) -
                                                    a.start[axis]);
                    } else if (!heldBy && End(da, axis) <= Start(db, axis) + kTouch &&
                               OverlapAcross(da, db, axis) > 0) {
                        // b comes after a in a row (or a column): it keeps its distance,
                        // or touches a that grew where they met or overlapped a little.
                        int gap = Start(db, axis) - End(da, axis);
                        if (a.start[axis] != Start(da, axis) || a.length[axis] != Length(da, axis))
                            gap = std::max(gap, 0);
                        atLeast(b.start[axis], a.start[axis] + a.length[axis] + gap);
                    } else if (Start(da, axis) == Start(db, axis) && !heldBy && !holds) {
                        // Controls that start on one line stay on one line.
                        atLeast(b.start[axis], a.start[axis]);
                    }
                }
                // The window keeps a margin around the controls; those at its
                // far edge follow it, the wide ones stretch with it.
                const int margin = size - End(da, axis);
                if (margin < 0)
                    continue;
                atLeast(window[axis],
                        a.start[axis] + a.length[axis] + std::min(margin, kEdgeMargin));
                if (margin <= size / 16) {
                    if (Start(da, axis) >= size / 2)
                        atLeast(a.start[axis], window[axis] - margin - a.length[axis]);
                    else
                        atLeast(a.length[axis], window[axis] - margin - a.start[axis]);
                }
            }
        }
    }

    for (const Box& b : boxes) {
        b.control->setGeometry(b.start[0], b.start[1], b.length[0], b.length[1]);
        if (auto* button = qobject_cast<CImgButton*>(b.control))
            button->SetGrowth(
                QSize(b.length[0] - b.design.width(), b.length[1] - b.design.height()));
    }
    const QSize fitted(window[0], window[1]);
    if (m_fixed)
        m_window->setFixedSize(fitted);
    else if (m_window->size() != fitted)
        m_window->resize(fitted);
}
