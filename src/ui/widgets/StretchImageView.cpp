#include "ui/widgets/StretchImageView.h"

#include <QPainter>

namespace platform {

StretchImageView::StretchImageView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void StretchImageView::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void StretchImageView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_picture);
}

} // namespace platform
