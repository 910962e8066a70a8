/*
 * Draws a sixteen-frame demo movie as one mosaic, encodes it as a PNG and as an SSTV transmission
 * in the first mode of sstv::modes at DemoRate, and writes both into the demo folder. makeDemo
 * builds the image and the sound in memory first, then checks or makes the folder, then writes the
 * picture and the recording. drawFrame paints a cell from its step alone, so every call draws the
 * same mosaic.
 */
#include "core/station/DemoMovie.h"

#include "core/io/FileIo.h"
#include "core/library/HomeDir.h"
#include "core/movie/Mosaic.h"
#include "core/movie/MovieFormat.h"
#include "core/sstv/SoundFile.h"
#include "core/sstv/SstvSignal.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace station {

namespace {

using platform::fail;
using platform::FailureKind;

constexpr int DemoRate = 11025; // small enough to mail, any sound card plays it
constexpr double Pi = 3.14159265358979323846;

// Frame k of 16 (0-based step), 160 x 124.
QImage drawFrame(int step)
{
    QImage frame(movie::CellSize, QImage::Format_RGB32);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = movie::CellWidth;
    const int h = movie::CellHeight;
    // The sky fills the rows above groundY and the meadow the rows below; the ball and its shadow
    // sit on this line.
    const int groundY = 92;

    QLinearGradient sky(0, 0, 0, groundY);
    sky.setColorAt(0.0, QColor(40, 90, 200));
    sky.setColorAt(1.0, QColor(170, 210, 245));
    p.fillRect(0, 0, w, groundY, sky);
    QLinearGradient meadow(0, groundY, 0, h);
    meadow.setColorAt(0.0, QColor(90, 170, 60));
    meadow.setColorAt(1.0, QColor(30, 100, 30));
    p.fillRect(0, groundY, w, h - groundY, meadow);

    // The sun goes down a little, a cloud drifts.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 60));
    // The sun sinks 0.8 px a step, 12 px by the last step (15).
    p.drawEllipse(QPointF(130, 18 + step * 0.8), 11, 11);
    p.setBrush(QColor(250, 250, 250));
    // The cloud moves 4 px a step, from x = 10 at step 0 to x = 70 at step 15.
    const double cloudX = 10 + step * 4.0;
    p.drawEllipse(QPointF(cloudX, 24), 14, 7);
    p.drawEllipse(QPointF(cloudX + 12, 20), 11, 8);

    // The ball: across the frame in sixteen steps, two bounces, squashed where it lands.
    const double t = step / 15.0;
    const double x = 14 + t * (w - 28);
    // t runs from 0 to 1, so |sin(2πt)| is zero at steps 0 and 15 and near t = 0.5, giving two
    // arcs up to 58 px; step 4 gives t ≈ 0.267 and a height of about 57.7 px.
    const double height = std::abs(std::sin(2 * Pi * t)) * 58;
    const double radius = 10;
    const double squash = height < 6 ? 1.25 : 1.0;
    // Below 6 px the ball is drawn 12.5 px wide and 8 px tall, and dividing by squash keeps its
    // bottom on the ground.
    const double y = groundY - radius / squash - height;
    p.setBrush(QColor(0, 0, 0, 70));
    // The shadow narrows as the ball rises, from 1.2 × radius on the ground to about 0.81 × radius
    // at 58 px.
    p.drawEllipse(QPointF(x, groundY + 3), radius * (1.2 - height / 150), 3);
    QRadialGradient shine(QPointF(x - 3, y - 4), radius * 1.4);
    shine.setColorAt(0.0, QColor(255, 180, 170));
    shine.setColorAt(1.0, QColor(200, 20, 30));
    p.setBrush(shine);
    p.drawEllipse(QPointF(x, y), radius * squash, radius / squash);

    // The clock: sixteen ticks, the ones passed filled, so every frame tells its number.
    for (int i = 0; i < movie::FramesPerMosaic; ++i) {
        // Because the test is i <= step, frame step s has s + 1 ticks filled.
        p.setBrush(i <= step ? QColor(255, 255, 255) : QColor(20, 60, 20));
        p.drawRect(QRectF(4 + i * 6, h - 9, 4, 5));
    }
    p.end();
    return frame;
}

platform::Status writeAtomically(const QString &path, const QByteArray &bytes)
{
    platform::Result<platform::TempFile> file = platform::TempFile::create(path);
    if (!file)
        return file.failure();
    // A failure to create or write the temporary file is returned before commitDurably is reached.
    if (platform::Status written = file->write(bytes); !written)
        return written;
    return file->commitDurably();
}

} // namespace

QImage drawDemoMosaic()
{
    QImage mosaic(movie::MosaicSize, QImage::Format_RGB32);
    QPainter p(&mosaic);
    for (int k = 1; k <= movie::FramesPerMosaic; ++k)
        p.drawImage(movie::mosaicCell(k).topLeft(), drawFrame(k - 1));
    p.end();
    return mosaic;
}

QString demoFolder(const QString &homeDir)
{
    return store::demoDir(homeDir);
}

platform::Result<DemoFiles> makeDemo(const QString &homeDir)
{
    const QString folder = demoFolder(homeDir);
    const QImage mosaic = drawDemoMosaic();
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!mosaic.save(&buffer, "PNG"))
            return fail(FailureKind::Failed, QStringLiteral("cannot encode the demo movie"));
    }
    sstv::SignalOptions options;
    options.sampleRate = DemoRate;
    platform::Result<sstv::Transmission> sound =
        sstv::Transmission::create(mosaic, sstv::modes[0], options);
    if (!sound)
        return sound.failure();

    const QFileInfo info(folder);
    // A file standing where the folder should be is refused, not replaced.
    if (info.exists() && !info.isDir())
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot write the demo movie: %1 is not a folder")
                        .arg(QDir::toNativeSeparators(folder)));
    if (!info.exists() && !QDir(homeDir).mkpath(QStringLiteral("demo")))
        return fail(
            FailureKind::Io,
            QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));

    DemoFiles files{
        QDir(folder).filePath(QStringLiteral("zimvel_demo.png")),
        QDir(folder).filePath(
            QStringLiteral("zimvel_demo_%1.wav").arg(QLatin1String(sstv::modes[0].name)))};
    // The picture is written first; if the recording then fails, the new picture is left in place.
    if (platform::Status written = writeAtomically(files.picture, png); !written)
        return written.failure();
    if (platform::Status written = sstv::writeSoundFile(*sound, files.recording); !written)
        return written.failure();
    return files;
}

} // namespace station
