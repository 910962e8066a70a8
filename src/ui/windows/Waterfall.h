#pragma once

#include <QImage>
#include <QWidget>

#include <vector>

namespace station {

// The SSTV band the tuning is read in: the sync at 1200 Hz, black at 1500 Hz, white at 2300 Hz.
struct TuningBand
{
    static constexpr double LowHz = 1000.0;
    static constexpr double HighHz = 2500.0;
    static constexpr int Bins = 151; // 10 Hz apart, LowHz to HighHz inclusive
    static constexpr double BinHz = (HighHz - LowHz) / (Bins - 1);
};

// The power of the last tenth of a second of samples (rate per second) at each of TuningBand's
// bins, in dB against full scale, through a Hann window; the bins start at LowHz. Fewer than 16
// samples, or a rate that cannot hold the band, give an empty spectrum.
std::vector<float> bandSpectrum(const std::vector<qint16> &samples, int rate);

// The tuning aid of the receive window: a waterfall of TuningBand, newest row at the top, with
// markers at 1200, 1500 and 2300 Hz; a signal tuned right has its sync on the first marker and
// its picture between the other two.
class Waterfall : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Rows = 64; // the history kept, a row each spectrum

    explicit Waterfall(QWidget *parent = nullptr);

    // A row computed from samples at rate; an empty spectrum adds nothing.
    void addSamples(const std::vector<qint16> &samples, int rate);
    void addSpectrum(const std::vector<float> &dbfs);
    void clear();
    // The history as drawn: Bins wide, Rows high, the newest row at the top.
    const QImage &history() const { return m_history; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int scaleHeight() const;
    QImage m_history;
};

} // namespace station
