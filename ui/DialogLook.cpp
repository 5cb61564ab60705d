/*
 * Implements the look shared by the windows: one background brush, fonts cached from cell heights,
 * text fitting, picture paths and Apply, which colours a window and its children and then pairs
 * labels with fields. Apply reads each child's kind and read-only state, so it must run after the
 * controls exist; NameFieldsByLabels compares rectangles mapped into the window, so it needs their
 * final places. ApplyToApplication sets the Fusion style and the base dialog font for the whole
 * process.
 */
#include "ui/DialogLook.h"

#include "base/ProgramDir.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSet>
#include <QStyleFactory>
#include <QTextEdit>
#include <QWidget>
#include <climits>

namespace {
// Faces are tried in order; a glyph missing from the earlier faces is drawn from a later one.
const QStringList kFamilies = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                               QStringLiteral("WenQuanYi Micro Hei")};
}

const QBrush& CDialogLook::Brush()
{
    // A function-local static: built on first use and the same object for every caller.
    static const QBrush brush{QColor(kBackground)};
    return brush;
}

QFont CDialogLook::MakeFont(int cellHeight)
{
    // A cell height counts ascent and descent, about 1.15 em for these faces.
    QFont font = DialogFont(qRound(cellHeight / 1.15));
    font.setWeight(QFont::Normal);
    return font;
}

const QFont& CDialogLook::Font18()
{
    // Built once; callers keep the returned reference, so it must stay a static.
    static const QFont font = MakeFont(18);
    return font;
}

const QFont& CDialogLook::Font24()
{
    static const QFont font = MakeFont(24);
    return font;
}

QFont CDialogLook::DialogFont(int pixelSize)
{
    QFont font;
    font.setFamilies(kFamilies);
    font.setPixelSize(pixelSize);
    return font;
}

QFont CDialogLook::ScaledFont(const QFont& font, qreal scale)
{
    QFont scaled = font;
    // qMax keeps a small scale from giving a zero size; 16 pixels at 0.9 gives 14.4, rounded to
    // 14.
    scaled.setPixelSize(qMax(1, qRound(font.pixelSize() * scale)));
    return scaled;
}

QString CDialogLook::FitText(const QFontMetrics& metrics, const QString& text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    QString cut = text;
    // If even "..." alone is wider than width, the loop empties cut and the result is "...", still
    // wider than width.
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > width)
        cut.chop(1);
    return cut + dots;
}

QString CDialogLook::Picture(const QString& fileName)
{
    return MakeProgramPath(QStringLiteral("Resources\\UI\\") + fileName);
}

void CDialogLook::Apply(QWidget* window, const QFont* labelFont)
{
    QPalette look = window->palette();
    look.setBrush(QPalette::Window, Brush());
    look.setColor(QPalette::WindowText, QColor(kText));
    window->setPalette(look);
    // Without this the palette's Window brush would not be painted behind the window.
    window->setAutoFillBackground(true);

    const QPalette system = QApplication::palette();
    // The system palette with the background brush as base and window and white text, so read-only
    // edits and labels blend into the window.
    QPalette onBackground = system;
    onBackground.setBrush(QPalette::Base, Brush());
    onBackground.setBrush(QPalette::Window, Brush());
    onBackground.setColor(QPalette::Text, QColor(kText));
    onBackground.setColor(QPalette::WindowText, QColor(kText));

    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            // Editable edits keep the system colours so input stands out; read-only ones look like
            // labels.
            edit->setPalette(edit->isReadOnly() ? onBackground : system);
        } else if (qobject_cast<QComboBox*>(child) || qobject_cast<QAbstractItemView*>(child)) {
            child->setPalette(system);
        } else if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child) ||
                   qobject_cast<QGroupBox*>(child)) {
            child->setPalette(onBackground);
            // CTransparentStatic children keep the font they were given.
            if (labelFont && !child->inherits("CTransparentStatic"))
                child->setFont(*labelFont);
        }
    }
    // Runs after the colouring, so a caller needs only this one call.
    NameFieldsByLabels(window);
}

void CDialogLook::NameFieldsByLabels(QWidget* window)
{
    QList<QWidget*> fields;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const bool field =
            qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
            qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QPlainTextEdit*>(child) ||
            qobject_cast<QTextEdit*>(child) || qobject_cast<QAbstractItemView*>(child);
        // A combo box's own line edit belongs to it.
        if (field && !qobject_cast<QComboBox*>(child->parentWidget()) &&
            child->accessibleName().isEmpty())
            fields.append(child);
    }
    QSet<QWidget*> named;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Labels that already have a buddy, have no text, or are CTransparentStatic are never
        // paired.
        if (label->buddy() || label->text().isEmpty() || label->inherits("CTransparentStatic"))
            continue;
        const QRect at(label->mapTo(window, QPoint(0, 0)), label->size());
        QWidget* best = nullptr;
        int bestDistance = INT_MAX;
        for (QWidget* field : fields) {
            // Only unclaimed fields with the same parent widget as the label are candidates.
            if (named.contains(field) || field->parentWidget() != label->parentWidget())
                continue;
            const QRect place(field->mapTo(window, QPoint(0, 0)), field->size());
            int distance = INT_MAX;
            // Same row: the field's centre lies within the label's height and the field starts
            // right of the label's midpoint; the distance is its left edge minus the label's. A
            // label at x 18, 66 wide, takes fields from x 51 on, and one at 99 scores 81.
            if (place.center().y() >= at.top() && place.center().y() <= at.bottom() &&
                place.left() >= at.left() + at.width() / 2)
                distance = place.left() - at.left();
            else if (place.top() >= at.center().y() && place.top() - at.bottom() <= at.height() &&
                     place.left() <= at.center().x() && place.right() >= at.left())
                distance = 10000 + place.top() - at.bottom();
            // Strict comparison, so of two fields at equal distance the one found first keeps the
            // label.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = field;
            }
        }
        if (best) {
            label->setBuddy(best);
            // A list's accessible name does not come from a buddy.
            if (qobject_cast<QAbstractItemView*>(best))
                best->setAccessibleName(label->text());
            // A field joins named so at most one label claims it.
            named.insert(best);
        }
    }
}

void CDialogLook::ApplyToApplication()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(DialogFont(11));
}
