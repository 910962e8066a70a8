// The sound-card road of the SSTV transmitter and receiver, for the end-to-end test sound.sh:
//
//   zimvel_e2e_air send SECONDS RIGPORT
//       Sends a PD120 picture through the real sender to the system's default sound device
//       (the test's null sink), keyed through hamlib's network rig (a rigctld at RIGPORT,
//       host:port) kept by its own keeper process, and stops after SECONDS (0: never). Prints
//       "sending" once the sound has started, and at the end one line
//       "end=whole|stopped|interrupted|failed lines=N underruns=U release=ok|failed".
//       SIGTERM, SIGHUP and SIGINT end the sending as the program's window does.
//   zimvel_e2e_air play SECONDS [busy]
//       Plays SECONDS of a 600 Hz tone followed by 100 ms of 1800 Hz (the end mark) through the
//       real sound output, and prints "drained underruns=U" once the device has played it, or
//       "failed". With busy, the program's own thread is kept busy for 3 s meanwhile.
//   zimvel_e2e_air listen SECONDS
//       Listens to the default input and prints "listening", then "lost" when the input goes
//       away and "back" when it has been opened again; ends after SECONDS.
//   zimvel_e2e_air find-vis FILE.wav
//       Finds the VIS header in a recording (any rate, the first channel) and prints its code.
//       Exit status 1 when there is none.
//   zimvel_e2e_air find-end FILE.wav
//       Prints the milliseconds of the end mark (1800 Hz) at the end of the recording's sound,
//       and the longest silence within the 600 Hz tone: "mark=MS gap=MS".
//   zimvel_e2e_air inputs
//       Prints the sound inputs the receive window offers, "ID<tab>NAME" a line.
//   zimvel_e2e_air read-input ID SECONDS
//       Reads the input ID (empty: the default) as the receiver does for SECONDS and prints
//       "RATE SAMPLES PEAK" and the input's name. Exit status 1 when it cannot be opened,
//       fails, or delivers nothing.

#include "core/io/EndingSignals.h"
#include "core/sstv/GuardedKeyer.h"
#include "core/sstv/Listener.h"
#include "core/sstv/PushToTalk.h"
#include "core/sstv/Sender.h"
#include "core/sstv/SoundInput.h"
#include "core/sstv/SoundOutput.h"
#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvSignal.h"
#include "core/sstv/StationServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

const char *endName(sstv::SendEnd end)
{
    switch (end) {
    case sstv::SendEnd::Whole:
        return "whole";
    case sstv::SendEnd::Stopped:
        return "stopped";
    case sstv::SendEnd::Interrupted:
        return "interrupted";
    case sstv::SendEnd::Failed:
        return "failed";
    }
    return "?";
}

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
    auto ptt = sstv::makeGuardedPushToTalk(settings);
    if (!ptt) {
        std::fprintf(stderr, "%s\n", qPrintable(ptt.error()));
        return 1;
    }
    sstv::Sender sender(std::move(*output), std::move(*ptt));
    QObject::connect(&sender, &sstv::Sender::finished, [](const sstv::SendOutcome &outcome) {
        std::printf("end=%s lines=%d underruns=%d release=%s\n", endName(outcome.end),
                    outcome.linesSent, outcome.underruns, outcome.releaseFailed ? "failed" : "ok");
        if (outcome.releaseFailed)
            std::fprintf(stderr, "%s\n", qPrintable(outcome.releaseFailed->message));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    (void)platform::catchEndingSignals(&sender, [](const QString &name) {
        sstv::Sender::interruptAll(QStringLiteral("ended by %1").arg(name));
    });
    if (platform::Status started = sender.start(*transmission); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    std::printf("sending\n");
    std::fflush(stdout);
    if (seconds > 0)
        QTimer::singleShot(int(seconds * 1000), &sender, &sstv::Sender::stop);
    QCoreApplication::exec();
    return 0;
}

// A tone, then the end mark; made on the output's thread.
class MarkedTone : public sstv::SampleSource
{
public:
    MarkedTone(int rate, double seconds)
        : m_rate(rate), m_tone(qint64(seconds * rate)), m_total(m_tone + rate / 10)
    {
    }
    qint64 take(qint16 *out, qint64 max) override
    {
        qint64 n = 0;
        for (; n < max && m_at < m_total; ++n, ++m_at) {
            const double hz = m_at < m_tone ? 600.0 : 1800.0;
            m_phase += 2 * std::numbers::pi * hz / m_rate;
            out[n] = qint16(std::lround(12000 * std::sin(m_phase)));
        }
        return n;
    }

private:
    int m_rate;
    qint64 m_tone;
    qint64 m_total;
    qint64 m_at = 0;
    double m_phase = 0;
};

int play(double seconds, bool busy)
{
    auto output = sstv::openSoundOutput(QString());
    if (!output) {
        std::fprintf(stderr, "%s\n", qPrintable(output.error()));
        return 1;
    }
    constexpr int Rate = 48000;
    MarkedTone tone(Rate, seconds);
    sstv::SoundOutput &device = **output;
    QObject::connect(&device, &sstv::SoundOutput::drained, [&device] {
        std::printf("drained underruns=%d\n", device.underruns());
        QCoreApplication::quit();
    });
    QObject::connect(&device, &sstv::SoundOutput::failed, [](const QString &message) {
        std::printf("failed\n");
        std::fprintf(stderr, "%s\n", qPrintable(message));
        QCoreApplication::quit();
    });
    if (platform::Status started = device.start(&tone, Rate); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    if (busy) // the program's own thread does something else for a while: the sound goes on
        QTimer::singleShot(500, [] {
            QElapsedTimer t;
            t.start();
            volatile double x = 0;
            while (t.elapsed() < 3000)
                x = x + 1;
        });
    QCoreApplication::exec();
    std::fflush(stdout);
    return 0;
}

int listen(double seconds)
{
    sstv::StationServices services;
    sstv::Listener listener(services);
    listener.setRetryIntervalMs(250);
    if (platform::Status started = listener.start(QString()); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    bool lost = false;
    QObject::connect(&listener, &sstv::Listener::changed, [&] {
        if (lost == !listener.lost().isEmpty())
            return;
        lost = !lost;
        std::printf("%s\n", lost ? "lost" : "back");
        std::fflush(stdout);
    });
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return 0;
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

// The recording's first channel.
std::vector<float> firstChannel(const char *path, int &rate)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> s(size_t(info.frames));
    for (size_t n = 0; n < s.size(); ++n)
        s[n] = frames[n * size_t(info.channels)];
    rate = info.samplerate;
    return s;
}

int findVis(const char *path)
{
    int rate = 0;
    const std::vector<float> s = firstChannel(path, rate);
    if (s.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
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

int findEnd(const char *path)
{
    int rate = 0;
    const std::vector<float> s = firstChannel(path, rate);
    if (s.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const size_t ms = size_t(rate) / 1000;
    // Milliseconds: silence, the tone, the mark.
    std::vector<char> kind;
    for (size_t at = 0; at + 5 * ms < s.size(); at += ms) {
        float peak = 0;
        for (size_t n = at; n < at + ms; ++n)
            peak = std::max(peak, std::abs(s[n]));
        const double hz = toneHz(s, rate, at, at + 5 * ms);
        kind.push_back(peak < 0.01f               ? ' '
                       : std::abs(hz - 600) < 60  ? 't'
                       : std::abs(hz - 1800) < 60 ? 'm'
                                                  : '?');
    }
    const size_t first = std::find(kind.begin(), kind.end(), 't') - kind.begin();
    size_t mark = 0;
    size_t gap = 0;
    size_t silent = 0;
    for (size_t i = first; i < kind.size(); ++i) {
        if (kind[i] == 'm') {
            ++mark;
        } else if (kind[i] == ' ' && mark == 0) {
            gap = std::max(gap, ++silent);
            continue;
        } else if (mark > 0 && kind[i] != '?') {
            break;
        }
        silent = 0;
    }
    // The silence after the end is no gap: only silences followed by more tone count.
    std::printf("mark=%zu gap=%zu\n", mark, mark > 0 ? gap : 0);
    return 0;
}

int listInputs()
{
    for (const sstv::InputDevice &device : sstv::inputDevices())
        std::printf("%s\t%s\n", qPrintable(device.id), qPrintable(device.name));
    return 0;
}

int readInput(const QString &id, double seconds)
{
    auto input = sstv::openSoundInput(id);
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
    if ((args.size() == 3 || args.size() == 4) && args[1] == QLatin1String("play"))
        return play(args[2].toDouble(), args.size() == 4 && args[3] == QLatin1String("busy"));
    if (args.size() == 3 && args[1] == QLatin1String("listen"))
        return listen(args[2].toDouble());
    if (args.size() == 3 && args[1] == QLatin1String("find-end"))
        return findEnd(argv[2]);
    if (args.size() == 3 && args[1] == QLatin1String("find-vis"))
        return findVis(argv[2]);
    if (args.size() == 2 && args[1] == QLatin1String("inputs"))
        return listInputs();
    if (args.size() == 4 && args[1] == QLatin1String("read-input"))
        return readInput(args[2], args[3].toDouble());
    std::fprintf(stderr, "usage: zimvel_e2e_air send SECONDS RIGPORT | play SECONDS [busy] | "
                         "listen SECONDS | find-vis FILE.wav | find-end FILE.wav | inputs | "
                         "read-input ID SECONDS\n");
    return 2;
}
