#pragma once

#include <QWidget>

namespace platform {

// An input level meter from -60 to 0 dBFS: a bar, with the zone near full scale (from
// ClipZoneDbfs up) drawn red, where a sound card's input begins to clip and a decoder suffers.
class LevelMeter : public QWidget
{
    Q_OBJECT
public:
    static constexpr double FloorDbfs = -60.0;
    static constexpr double ClipZoneDbfs = -3.0;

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
