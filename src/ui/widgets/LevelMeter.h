#pragma once

#include <QWidget>

namespace platform {

// An input level meter from -60 to 0 dBFS (the sound's mean power: a full-scale sine reads
// -3 dBFS): a bar, with the zone near full scale (from ClipZoneDbfs up, a sine whose peaks lie
// within 3 dB of full scale) drawn red, where a sound card's input begins to clip.
class LevelMeter : public QWidget
{
    Q_OBJECT
public:
    static constexpr double FloorDbfs = -60.0;
    static constexpr double ClipZoneDbfs = -6.0;

    explicit LevelMeter(QWidget *parent = nullptr);

    // NaN and levels out of range are shown at the nearest end.
    void setLevel(double dbfs);
    double level() const { return m_level; }
    bool inClipZone() const { return m_level >= ClipZoneDbfs; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_level = FloorDbfs;
};

} // namespace platform
