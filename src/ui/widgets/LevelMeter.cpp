/*
 * Draws a horizontal input-level bar. setLevel clamps a dBFS reading into the meter's range and
 * repaints only when the shown value changes. paintEvent maps dBFS linearly onto the widget's
 * width, marks the clip zone faintly, then draws the bar green up to the zone and red beyond it.
 */
#include "ui/widgets/LevelMeter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

const QColor clipRed(220, 40, 40);
const QColor barGreen(60, 170, 70);

} // namespace

LevelMeter::LevelMeter(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(double dbfs)
{
    // NaN fails every comparison, so it is caught before std::clamp. For example, -75 shows as -60
    // and +2 shows as 0.
    const double shown = std::isnan(dbfs) ? FloorDbfs : std::clamp(dbfs, FloorDbfs, 0.0);
    // An unchanged reading costs no repaint, although levels arrive continually.
    if (shown == m_level)
        return;
    m_level = shown;
    update();
}

QSize LevelMeter::sizeHint() const
{
    return {160, fontMetrics().height()};
}

QSize LevelMeter::minimumSizeHint() const
{
    return {60, fontMetrics().height()};
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The half-pixel inset keeps the 1-pixel border line inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    auto xOf = [&](double dbfs) {
        // Linear in dB: with a floor of -60, -30 lands at the middle of the area and ClipZoneDbfs
        // (-6) at 90% of its width.
        return area.left() + area.width() * (dbfs - FloorDbfs) / (0.0 - FloorDbfs);
    };
    painter.fillRect(area, palette().color(QPalette::Base));
    // The red zone is always marked, faintly, so the operator sees where not to go.
    const QRectF zone(QPointF(xOf(ClipZoneDbfs), area.top()), area.bottomRight());
    QColor faintRed = clipRed;
    faintRed.setAlpha(70);
    painter.fillRect(zone, faintRed);
    const double x = xOf(m_level);
    painter.fillRect(QRectF(area.topLeft(), QPointF(std::min(x, zone.left()), area.bottom())),
                     barGreen);
    if (x > zone.left())
        painter.fillRect(QRectF(zone.topLeft(), QPointF(x, area.bottom())), clipRed);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(area);
}

} // namespace platform
