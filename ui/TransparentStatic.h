#pragma once
#include <QLabel>

// A label drawn over a picture: the heading bar of the dialogs. The picture
// lies at the top-left corner at its own size, stretched across the whole
// width of a label wider than it; the text is centred on one line, in white,
// with "..." when it does not fit.
class CTransparentStatic : public QLabel {
    Q_OBJECT
public:
    explicit CTransparentStatic(const QString& text = QString(), QWidget* parent = nullptr);

    // Full path of the picture.
    void SetImage(const QString& path);
    QString Image() const { return m_image; }
    QString DisplayedText() const;
    // Where the picture is drawn; empty without one.
    QRectF PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_image;
};
