#pragma once
#include <QColor>
#include <QPushButton>
#include <QSize>

// A push button drawn from two pictures (normal and under the mouse) at their
// own size (or at a set fraction of it, smoothly), with its text centred over them in the normal or
// hover colour. Click, focus and keyboard behave as for any button; pressed and disabled states do
// not change the drawing, and neither does a focus given by the mouse. A focus that came from the
// keyboard (Tab, Shift+Tab, a shortcut) is drawn as a dotted frame in the hover colour, so someone
// working without a mouse sees where it is. A button without text (a picture only) is to be given
// an accessible name saying what it does; SetPictureName gives it that and a tool tip.
class CImgButton : public QPushButton {
    Q_OBJECT
public:
    explicit CImgButton(const QString& text = QString(), QWidget* parent = nullptr);

    // Full paths of the pictures.
    void SetImages(const QString& normal, const QString& hover);
    void SetTextColors(const QColor& hover, const QColor& normal);
    // Moves the left edge of the text area; negative values move it left.
    void SetTextShift(int pixels);
    // Draws the pictures at this fraction of their size, for a window laid out
    // smaller than the pictures were drawn for.
    void SetPictureScale(qreal scale);
    // The program's usual look: pictures from Resources/UI/, white text turning
    // RGB(255, 190, 52) under the mouse.
    void SetLook(const QString& normalFile, const QString& hoverFile, const QFont& font,
                 int textShift);

    // A button made larger than its design draws its picture larger by as much.
    void SetGrowth(const QSize& growth);
    // The picture's size as drawn for a button of the design size; empty without one.
    QSizeF PictureSize() const;
    int TextShift() const { return m_textShift; }

    // The name of a picture-only button, or the full name of one with a shortened text:
    // read by screen readers, shown as its tool tip.
    void SetPictureName(const QString& name);

    bool IsHover() const { return m_hover; }
    // The focus is on the button and came from the keyboard: the frame is drawn.
    bool ShowsFocusFrame() const { return m_keyboardFocus && hasFocus(); }
    QString CurrentImage() const { return m_hover ? m_hoverImage : m_normalImage; }
    // The text as drawn: ends with "..." when the whole text does not fit.
    QString DisplayedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRect TextRect() const;
    QRectF PictureRect(const QPixmap& picture) const;

    QString m_normalImage;
    QString m_hoverImage;
    QColor m_hoverText;
    QColor m_normalText;
    int m_textShift = 0;
    qreal m_pictureScale = 1.0;
    QSize m_growth;
    bool m_hover = false;
    bool m_keyboardFocus = false;
};
