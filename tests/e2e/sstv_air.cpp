// The sound-card road of the SSTV transmitter, for the end-to-end test sound.sh:
//
//   zimvel_e2e_air send SECONDS RIGPORT
//       Sends a PD120 picture through the real sender to the system's default sound device
//       (the test's null sink), keyed through hamlib's network rig (a rigctld at RIGPORT,
//       host:port), and stops after SECONDS. Prints "sending" once the sound has started.
//       Exit status 0 when the sending ran and was stopped, 1 with the reason otherwise.
//   zimvel_e2e_air find-vis FILE.wav
//       Finds the VIS header in a recording (any rate, the first channel) and prints its code.
//       Exit status 1 when there is none.
//   zimvel_e2e_air inputs
//       Prints the sound inputs the receive window offers, "ID<tab>NAME" a line.
//   zimvel_e2e_air listen ID SECONDS
//       Listens to the input ID (empty: the default) as the receiver does for SECONDS and
//       prints "RATE SAMPLES PEAK" and the input's name. Exit status 1 when it cannot be opened,
//       fails, or delivers nothing.

#include "core/sstv/PushToTalk.h"
#include "core/sstv/Sender.h"
#include "core/sstv/SoundOutput.h"
#include "core/sstv/SoundServer.h"
#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvSignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int send(double seconds, const QString &rigPort)
{
    QImage picture(640, 496, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    const auto transmission = sstv::Transmission::create(picture, sstv::modes[0]);
    auto output = sstv::openSoundOutput(QString());
    if (!output) {
        std::fprintf(stderr, "%s\n", qPrintable(output.error()));
        return 1;
    }
    sstv::StationSettings settings;
    settings.ptt = sstv::PttMethod::Rig;
    settings.rigModel = 2; // hamlib's network rig: a rigctld
    settings.rigPort = rigPort;
    settings.rigSpeed = 0;
    auto ptt = sstv::makePushToTalk(settings);
    if (!ptt) {
        std::fprintf(stderr, "%s\n", qPrintable(ptt.error()));
        return 1;
    }
    sstv::Sender sender(std::move(*output), std::move(*ptt));
    int status = 1;
    QObject::connect(&sender, &sstv::Sender::finished, [&status](const platform::Status &outcome) {
        // Stopped as planned is the good end here; anything else says why.
        status = !outcome && outcome.error() == QLatin1String("stopped") ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "%s\n", outcome ? "ended early" : qPrintable(outcome.error()));
        QCoreApplication::quit();
    });
    if (platform::Status started = sender.start(*transmission); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    std::printf("sending\n");
    std::fflush(stdout);
    QTimer::singleShot(int(seconds * 1000), &sender, &sstv::Sender::stop);
    QCoreApplication::exec();
    return status;
}

// The frequency of the tone in [from, to), from its zero crossings; 0 when there is none.
double toneHz(const std::vector<float> &s, int rate, size_t from, size_t to)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t n = from + 1; n < to && n < s.size(); ++n) {
        if ((s[n - 1] < 0) != (s[n] < 0)) {
            const double at = double(n - 1) + s[n - 1] / (s[n - 1] - s[n]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 3 ? 0 : (crossings - 1) / 2.0 / ((last - first) / rate);
}

int findVis(const char *path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> s(size_t(info.frames));
    for (size_t n = 0; n < s.size(); ++n)
        s[n] = frames[n * size_t(info.channels)];
    const int rate = info.samplerate;
    const size_t ms = size_t(rate) / 1000;
    auto near = [](double hz, double want) { return std::abs(hz - want) < 25; };
    // The second leader (300 ms at 1900 Hz) and the start bit after it (30 ms at 1200 Hz): the
    // bits follow, 30 ms each.
    for (size_t at = 0; at + 600 * ms < s.size(); at += ms) {
        if (!near(toneHz(s, rate, at, at + 250 * ms), 1900) ||
            !near(toneHz(s, rate, at + 305 * ms, at + 325 * ms), 1200))
            continue;
        // The leader's end, to the millisecond.
        size_t end = at + 250 * ms;
        while (near(toneHz(s, rate, end, end + 5 * ms), 1900))
            end += ms;
        int code = 0, ones = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const size_t from = end + 30 * ms + size_t(30 * bit + 5) * ms;
            const double hz = toneHz(s, rate, from, from + 20 * ms);
            if (!near(hz, 1100) && !near(hz, 1300))
                break;
            const int value = hz < 1200 ? 1 : 0;
            ones += value;
            if (bit < 7)
                code |= value << bit;
            if (bit == 7 && ones % 2 == 0) {
                std::printf("%d\n", code);
                return 0;
            }
        }
    }
    std::fprintf(stderr, "no VIS header in %s\n", path);
    return 1;
}

int listInputs()
{
    for (const sstv::InputDevice &device : sstv::inputsWithMonitors())
        std::printf("%s\t%s\n", qPrintable(device.id), qPrintable(device.name));
    return 0;
}

int listen(const QString &id, double seconds)
{
    auto input = sstv::openInputOrMonitor(id);
    if (!input) {
        std::fprintf(stderr, "%s\n", qPrintable(input.error()));
        return 1;
    }
    sstv::SoundInput &in = **input;
    qint64 samples = 0;
    int peak = 0;
    int status = 0;
    QElapsedTimer clock;
    QObject::connect(&in, &sstv::SoundInput::arrived, [&] {
        if (samples == 0)
            std::fprintf(stderr, "first sound after %lld ms\n", clock.elapsed());
        qint16 buffer[4096];
        for (qint64 got; (got = in.read(buffer, 4096)) > 0;) {
            samples += got;
            for (qint64 n = 0; n < got; ++n)
                peak = std::max(peak, std::abs(int(buffer[n])));
        }
    });
    QObject::connect(&in, &sstv::SoundInput::failed, [&status](const QString &message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        status = 1;
        QCoreApplication::quit();
    });
    clock.start();
    if (platform::Status started = in.start(); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    QTimer::singleShot(int(seconds * 1000), &QCoreApplication::quit);
    QCoreApplication::exec();
    in.stop();
    std::printf("%d %lld %d\n%s\n", in.sampleRate(), samples, peak, qPrintable(in.deviceName()));
    return status != 0 || samples == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("send"))
        return send(args[2].toDouble(), args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("find-vis"))
        return findVis(argv[2]);
    if (args.size() == 2 && args[1] == QLatin1String("inputs"))
        return listInputs();
    if (args.size() == 4 && args[1] == QLatin1String("listen"))
        return listen(args[2], args[3].toDouble());
    std::fprintf(stderr, "usage: zimvel_e2e_air send SECONDS RIGPORT | find-vis FILE.wav | "
                         "inputs | listen ID SECONDS\n");
    return 2;
}
