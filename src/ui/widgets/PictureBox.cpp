/*
 * Shows an image inside a sunken frame, drawn unscaled and clipped to the surface within the
 * border. setPicture replaces the image and, with auto-size on, resizes the box to the picture
 * plus the border. paintPicture merges a scaled image into the current one through drawScaled and
 * keeps the result as the new picture.
 */
#include "ui/widgets/PictureBox.h"

#include "core/pictures/PictureClip.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

PictureBox::PictureBox(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setLineWidth(Border);
}

void PictureBox::setOuterSize(QSize outer)
{
    resize(outer);
}

void PictureBox::setAutoSize(bool on)
{
    m_autoSize = on;
    // Turning auto-size on fits a picture already held at once: a 640 x 496 picture gives a 644 x
    // 500 box.
    if (on && !m_picture.isNull())
        resize(m_picture.size() + QSize(2 * Border, 2 * Border));
}

void PictureBox::setPicture(const QImage &picture)
{
    m_picture = picture;
    if (m_autoSize && !picture.isNull())
        resize(picture.size() + QSize(2 * Border, 2 * Border));
    update();
}

void PictureBox::paintPicture(const QImage &picture, const QRect &target)
{
    // The merge is sized to the current surface, so the kept picture matches what the box can
    // show.
    m_picture = drawScaled(m_picture, surfaceSize(), picture, target);
    update();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    const QRect surface = contentsRect();
    painter.setClipRect(surface);
    painter.drawImage(surface.topLeft(), m_picture);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Emits only when the left button is released inside the box, so a press dragged off the box
    // does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

} // namespace platform
