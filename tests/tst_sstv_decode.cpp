// The SSTV decoder's own measures: where it puts the picture, to a fraction of a pixel.
#include "CoreSupport.h"

#include "core/sstv/RecordingReader.h"
#include "core/sstv/SoundFile.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"
#include "core/sstv/SyncPulses.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <numbers>
#include <random>

using namespace sstv;

Q_DECLARE_METATYPE(sstv::SoundEnd)

namespace {

double psnr(const QImage &a, const QImage &b, QRect area = QRect(0, 0, 640, 496))
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 n = 0;
    for (int r = area.top(); r <= area.bottom(); ++r) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(r));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(r));
        for (int c = area.left(); c <= area.right(); ++c) {
            const int dr = qRed(p[c]) - qRed(q[c]), dg = qGreen(p[c]) - qGreen(q[c]),
                      db = qBlue(p[c]) - qBlue(q[c]);
            sum += dr * dr + dg * dg + db * db;
            n += 3;
        }
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sum);
}

std::vector<ReceivedPicture> receive(const std::vector<qint16> &sound, int rate, int block = 4096)
{
    Receiver receiver(rate);
    for (size_t i = 0; i < sound.size(); i += size_t(block))
        receiver.push(sound.data() + i, qint64(std::min(sound.size() - i, size_t(block))));
    receiver.finish();
    return receiver.takePictures();
}

// The first seconds of a picture's sound: its VIS and its first scans.
std::vector<float> signalStart(const QString &mode, int rate, double seconds)
{
    SignalOptions options;
    options.sampleRate = rate;
    auto t = Transmission::create(testsupport::makeMosaic(), *modeNamed(mode), options);
    if (!t)
        qFatal("cannot make a transmission: %s", qPrintable(t.error()));
    std::vector<qint16> samples(size_t(seconds * rate));
    samples.resize(size_t(t->render(samples.data(), qint64(samples.size()))));
    std::vector<float> sound(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        sound[i] = float(samples[i]) / 32768.0f;
    return sound;
}

// A 16-bit mono PCM WAV file of the sound; lengthNamed, when given, is the data length its header
// names in place of the data's own.
QByteArray wavOf(const std::vector<float> &sound, int rate,
                 std::optional<quint32> lengthNamed = std::nullopt)
{
    QByteArray bytes(44, '\0');
    std::memcpy(bytes.data(), "RIFF", 4);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian(quint32(16), bytes.data() + 16);
    qToLittleEndian(quint16(1), bytes.data() + 20); // PCM
    qToLittleEndian(quint16(1), bytes.data() + 22);
    qToLittleEndian(quint32(rate), bytes.data() + 24);
    qToLittleEndian(quint32(rate * 2), bytes.data() + 28);
    qToLittleEndian(quint16(2), bytes.data() + 32);
    qToLittleEndian(quint16(16), bytes.data() + 34);
    std::memcpy(bytes.data() + 36, "data", 4);
    const auto length = quint32(sound.size() * 2);
    qToLittleEndian(lengthNamed.value_or(length), bytes.data() + 40);
    qToLittleEndian(quint32(36 + lengthNamed.value_or(length)), bytes.data() + 4);
    for (float v : sound) {
        char sample[2];
        qToLittleEndian(qint16(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)), sample);
        bytes.append(sample, 2);
    }
    return bytes;
}

} // namespace

class TestSstvDecode : public QObject
{
    Q_OBJECT

private slots:
    // Every mode, clean, at the highest and the lowest rate: the picture found by its VIS, whole,
    // its first scan placed within a small fraction of a pixel, nothing measured that is not
    // there (no clock error, no mistuning) and the frames read as clean.
    void cleanPictureLandsOnItsPixels_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("rate");
        for (const Mode &mode : modes) {
            for (int rate : {48000, 8000})
                QTest::addRow("%s %d", mode.name, rate) << QString::fromLatin1(mode.key) << rate;
        }
    }
    void cleanPictureLandsOnItsPixels()
    {
        QFETCH(QString, mode);
        QFETCH(int, rate);
        const Mode m = *modeNamed(mode);
        const QImage sent = testsupport::makeMosaic();
        SignalOptions options;
        options.sampleRate = rate;
        auto t = Transmission::create(sent, m, options);
        QVERIFY(t.ok());
        const auto pictures = receive(t->renderAll(), rate);
        QCOMPARE(pictures.size(), size_t(1));
        const ReceivedPicture &p = pictures.front();
        QCOMPARE(p.mode.vis, m.vis);
        QVERIFY(p.visHeard);
        QVERIFY2(p.complete(), qPrintable(p.arrivalText()));
        const double psnrDb = psnr(p.picture, sent);
        QVERIFY2(psnrDb >= 38.0, qPrintable(QString::number(psnrDb)));
        // The first scan's sync began 910 ms in, after the VIS.
        QVERIFY2(std::abs(p.startSeconds - 0.910) < 0.15e-3,
                 qPrintable(QString::number((p.startSeconds - 0.910) * 1000.0)));
        QVERIFY(std::abs(p.clockPpm) < 2.0);
        QVERIFY(std::abs(p.tuningHz) < 1.0);
        for (double snr : p.frameSnrDb)
            QVERIFY(snr > 30.0);
        QCOMPARE(p.range, m.family == Family::PD ? ColourRange::Studio : ColourRange::Full);
    }

    // The sync pulses that choose a recording's channel: a picture's scans give two a second,
    // loud noise, hum and a steady tone none, whatever their power.
    void syncPulsesTellSstvFromOtherSound_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("sstv");
        QTest::newRow("PD120 at 8000 Hz") << "pd120" << 8000 << true;
        QTest::newRow("P3 at 48000 Hz") << "p3" << 48000 << true;
        QTest::newRow("P7 at 11025 Hz") << "p7" << 11025 << true;
        QTest::newRow("PD120 under loud hum") << "pd120+hum" << 8000 << true;
        QTest::newRow("white noise at 8000 Hz") << "noise" << 8000 << false;
        QTest::newRow("white noise at 48000 Hz") << "noise" << 48000 << false;
        QTest::newRow("a steady 1200 Hz tone") << "tone" << 8000 << false;
        QTest::newRow("hum") << "hum" << 8000 << false;
        QTest::newRow("silence") << "silence" << 8000 << false;
    }
    void syncPulsesTellSstvFromOtherSound()
    {
        QFETCH(QString, sound);
        QFETCH(int, rate);
        QFETCH(bool, sstv);
        const double seconds = 10.0;
        const auto count = size_t(seconds * rate);
        std::vector<float> samples(count, 0.0f);
        if (modeNamed(sound.section('+', 0, 0)))
            samples = signalStart(sound.section('+', 0, 0), rate, seconds);
        std::mt19937 random(7);
        std::normal_distribution<float> normal(0.0f, 0.16f); // -16 dBFS
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = double(i) / rate;
            if (sound == QLatin1String("noise"))
                samples[i] = normal(random);
            else if (sound == QLatin1String("tone"))
                samples[i] = float(0.9 * std::sin(2 * std::numbers::pi * 1200.0 * t));
            else if (sound.endsWith(QLatin1String("hum")))
                samples[i] += float(0.9 * std::sin(2 * std::numbers::pi * 50.0 * t));
        }
        SyncPulses pulses(rate);
        pulses.push(samples.data(), qint64(samples.size()));
        if (sstv)
            QVERIFY2(pulses.count() >= 10, qPrintable(QString::number(pulses.count())));
        else
            QCOMPARE(pulses.count(), 0);
    }

    // How a recording's sound ended, as the reader tells it: cut short, running on past its
    // header, cut off by the most it may read, or whole. Each ends with the sound there read and
    // the picture in it handed over.
    void readerTellsHowTheSoundEnded_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("maxSeconds");
        QTest::addColumn<SoundEnd>("end");
        QTest::addColumn<double>("secondsRead");
        QTest::newRow("whole") << "whole.wav" << 60.0 << SoundEnd::Whole << 8.0;
        // Fed to the receiver at a quarter of the rate.
        QTest::newRow("whole, 192000 Hz") << "192k.wav" << 60.0 << SoundEnd::Whole << 8.0;
        QTest::newRow("WAV cut short") << "cut.wav" << 60.0 << SoundEnd::CutShort << 8.0;
        QTest::newRow("WAV naming no data") << "zero.wav" << 60.0 << SoundEnd::HeaderShort << 8.0;
        QTest::newRow("the most read") << "whole.wav" << 5.0 << SoundEnd::LimitReached << 5.0;
        QTest::newRow("FLAC cut short") << "cut.flac" << 60.0 << SoundEnd::Unreadable << 8.0;
        QTest::newRow("Ogg cut short") << "cut.ogg" << 60.0 << SoundEnd::NoLength << 8.0;
    }
    void readerTellsHowTheSoundEnded()
    {
        QFETCH(QString, file);
        QFETCH(double, maxSeconds);
        QFETCH(SoundEnd, end);
        QFETCH(double, secondsRead);
        const std::vector<float> sound = signalStart(QStringLiteral("pd120"), 8000, 8.0);
        QByteArray bytes;
        if (file == QLatin1String("whole.wav")) {
            bytes = wavOf(sound, 8000);
        } else if (file == QLatin1String("192k.wav")) {
            const std::vector<float> high = signalStart(QStringLiteral("pd120"), 48000, 8.0);
            std::vector<float> higher(high.size() * 4);
            for (size_t i = 0; i < higher.size(); ++i) {
                const size_t at = i / 4;
                const float next = at + 1 < high.size() ? high[at + 1] : high[at];
                higher[i] = high[at] + (next - high[at]) * float(i % 4) / 4.0f;
            }
            bytes = wavOf(higher, 192000);
        } else if (file == QLatin1String("cut.wav")) {
            bytes = wavOf(sound, 8000, quint32(sound.size() * 4));
        } else if (file == QLatin1String("zero.wav")) {
            bytes = wavOf(sound, 8000, 0);
        } else {
            // The last 16 s of a picture's sound written as the program writes it, then half of
            // the file cut off.
            QTemporaryDir dir;
            const QString path = dir.filePath(file);
            SignalOptions options;
            options.sampleRate = 8000;
            auto t = Transmission::create(testsupport::makeMosaic(), *modeNamed("pd120"), options);
            QVERIFY(t);
            std::vector<qint16> skipped(size_t(t->totalSamples() - 16 * 8000));
            QCOMPARE(t->render(skipped.data(), qint64(skipped.size())), qint64(skipped.size()));
            QVERIFY(writeSoundFile(*t, path));
            bytes = testsupport::readBytes(path);
            bytes.truncate(bytes.size() / 2);
        }
        platform::Result<RecordingReader> reader = RecordingReader::fromBytes(bytes, file);
        QVERIFY2(reader, qPrintable(reader.error()));
        int handed = 0;
        const platform::Result<RecordingRead> read = reader->decode(
            modeNamed("pd120"),
            [&](const ReceivedPicture &) -> platform::Status {
                ++handed;
                return {};
            },
            {}, {}, maxSeconds);
        QVERIFY2(read, qPrintable(read.error()));
        QCOMPARE(read->end, end);
        QCOMPARE(read->note.isEmpty(), end == SoundEnd::Whole);
        QVERIFY2(std::abs(read->secondsRead - secondsRead) < 0.25 * secondsRead,
                 qPrintable(QString::number(read->secondsRead)));
        QCOMPARE(read->pictures, 1);
        QCOMPARE(handed, 1);
    }
};

QTEST_GUILESS_MAIN(TestSstvDecode)
#include "tst_sstv_decode.moc"
