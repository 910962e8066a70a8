/*
 * Paints its picture stretched to fill the whole widget, ignoring aspect ratio, with smooth
 * scaling. Without a picture it paints a dashed frame with the hint inside, or nothing when the
 * hint is empty. Both setters schedule a repaint.
 */
#include "ui/widgets/StretchImageView.h"

#include <QPainter>

namespace platform {

StretchImageView::StretchImageView(QWidget *parent) : QWidget(parent)
{
    // With no picture and no hint, paintEvent paints nothing, so the parent's background shows
    // through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void StretchImageView::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void StretchImageView::setEmptyHint(const QString &hint)
{
    m_emptyHint = hint;
    update();
}

void StretchImageView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull()) {
        if (m_emptyHint.isEmpty())
            return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         m_emptyHint);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_picture);
}

} // namespace platform
