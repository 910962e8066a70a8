#pragma once

#include <QFrame>
#include <QImage>

namespace platform {

// A picture box: a frame with a 2-pixel sunken border around a drawing surface. Its outer size
// is the widget's size; the drawing surface is the outer size less 2 pixels on every side, so a
// 644 x 500 box draws 640 x 496 and a 164 x 124 box draws 160 x 120. It shows its picture
// unscaled at the surface's top-left; with auto-size on it grows to fit the picture.
class PictureBox : public QFrame
{
    Q_OBJECT
public:
    static constexpr int Border = 2;

    explicit PictureBox(QWidget *parent = nullptr);

    static QSize surfaceFor(QSize outer) { return outer - QSize(2 * Border, 2 * Border); }

    void setOuterSize(QSize outer);
    QSize outerSize() const { return size(); }
    QSize surfaceSize() const { return surfaceFor(size()); }

    void setAutoSize(bool on);
    bool autoSize() const { return m_autoSize; }

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }
    void clear() { setPicture(QImage()); }

    // Persistent drawing: draws picture scaled (smoothly) into target, in drawing-surface
    // coordinates, over what the box shows; the drawn surface then becomes the box's picture.
    void paintPicture(const QImage &picture, const QRect &target);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    bool m_autoSize = false;
};

} // namespace platform
