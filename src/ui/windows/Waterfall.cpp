#include "ui/windows/Waterfall.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace station {

namespace {

// The frequencies marked, each with its name on the scale.
struct Marker
{
    double hz;
    const char *label;
};
constexpr std::array<Marker, 3> markers{
    {{1200.0, "1200 Hz"}, {1500.0, "1500 Hz"}, {2300.0, "2300 Hz"}}};

// A row's brightness spans this many dB below its strongest bin (or below -40 dBFS, when the
// whole band is quieter than that: a quiet band stays dark).
constexpr float ShownRangeDb = 50.0f;
constexpr float QuietDbfs = -40.0f;

QRgb heat(float v) // 0 dark blue .. 1 yellow-white
{
    v = std::clamp(v, 0.0f, 1.0f);
    const auto r = int(255 * std::clamp(2.0f * v - 0.6f, 0.0f, 1.0f));
    const auto g = int(255 * std::clamp(2.0f * v - 1.0f, 0.0f, 1.0f) * 0.9f + 20 * v);
    const auto b = int(255 * std::clamp(v < 0.5f ? 0.25f + v : 1.25f - v * 1.5f, 0.0f, 1.0f));
    return qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
}

} // namespace

std::vector<float> bandSpectrum(const std::vector<qint16> &samples, int rate)
{
    if (rate <= 2 * TuningBand::HighHz)
        return {};
    // The last tenth of a second: its resolution (10 Hz) is the bins' spacing, so a tone between
    // two bins still shows almost at full strength.
    const auto n = std::min(qsizetype(samples.size()), qsizetype(rate / 10));
    if (n < 16)
        return {};
    const qint16 *first = samples.data() + (qsizetype(samples.size()) - n);
    std::vector<double> windowed(size_t(n), 0.0);
    double gain = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        windowed[size_t(i)] = w * first[i] / 32768.0;
        gain += w;
    }
    std::vector<float> spectrum(TuningBand::Bins);
    for (int bin = 0; bin < TuningBand::Bins; ++bin) {
        // Goertzel at the bin's frequency: one pass, no transform of the whole band.
        const double hz = TuningBand::LowHz + bin * TuningBand::BinHz;
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
        double s1 = 0.0, s2 = 0.0;
        for (const double x : windowed) {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
        // A full-scale sine gives amplitude gain / 2, so power (gain / 2)^2: 0 dBFS.
        const double amplitude = 2.0 * std::sqrt(power) / gain;
        spectrum[size_t(bin)] = float(20.0 * std::log10(std::max(amplitude, 1e-7)));
    }
    return spectrum;
}

Waterfall::Waterfall(QWidget *parent)
    : QWidget(parent), m_history(TuningBand::Bins, Rows, QImage::Format_RGB32)
{
    m_history.fill(heat(0.0f));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Waterfall::clear()
{
    m_history.fill(heat(0.0f));
    update();
}

void Waterfall::addSamples(const std::vector<qint16> &samples, int rate)
{
    addSpectrum(bandSpectrum(samples, rate));
}

void Waterfall::addSpectrum(const std::vector<float> &dbfs)
{
    if (dbfs.size() != size_t(TuningBand::Bins))
        return;
    // One row down; the new row on top.
    const qsizetype line = m_history.bytesPerLine();
    uchar *bits = m_history.bits();
    std::memmove(bits + line, bits, size_t(line * (Rows - 1)));
    const float top = std::max(QuietDbfs, *std::max_element(dbfs.begin(), dbfs.end()));
    auto *row = reinterpret_cast<QRgb *>(m_history.scanLine(0));
    for (int bin = 0; bin < TuningBand::Bins; ++bin) {
        const float v = dbfs[size_t(bin)];
        row[bin] = heat(std::isnan(v) ? 0.0f : (v - (top - ShownRangeDb)) / ShownRangeDb);
    }
    update();
}

int Waterfall::scaleHeight() const
{
    return fontMetrics().height() + 2;
}

QSize Waterfall::sizeHint() const
{
    return {320, 72 + scaleHeight()};
}

QSize Waterfall::minimumSizeHint() const
{
    // Room for the markers' names side by side (1200 and 1500 Hz lie a fifth of the band apart).
    return {
        std::max(TuningBand::Bins, 6 * fontMetrics().horizontalAdvance(QStringLiteral("1500 Hz"))),
        32 + scaleHeight()};
}

void Waterfall::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int scale = scaleHeight();
    const QRect area(0, scale, width(), height() - scale);
    painter.fillRect(QRect(0, 0, width(), scale), palette().color(QPalette::Window));
    painter.drawImage(area, m_history);
    auto xOf = [&](double hz) {
        return int(std::lround((hz - TuningBand::LowHz) / (TuningBand::HighHz - TuningBand::LowHz) *
                               (width() - 1)));
    };
    const QFontMetrics metrics = fontMetrics();
    for (const Marker &marker : markers) {
        const int x = xOf(marker.hz);
        painter.setPen(QPen(QColor(255, 255, 255, 170), 1, Qt::DashLine));
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(palette().color(QPalette::WindowText));
        const QString label = QLatin1String(marker.label);
        const int w = metrics.horizontalAdvance(label);
        const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        painter.drawText(QRect(left, 0, w, scale), Qt::AlignCenter, label);
    }
}

} // namespace station
