/*
 * Forwards the receiver's calls to its Impl, which keeps the sound, the search and the picture in
 * hand. pushed_ searches and follows until a round changes nothing, and trim keeps only recent
 * sound while no picture is in hand; finish and stop end the picture in hand.
 */
#include "core/sstv/receiver/ReceiverImpl.h"

#include "core/sstv/receiver/Colour.h"
#include "core/sstv/receiver/NoiseFilter.h"
#include "core/sstv/receiver/Quality.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sstv {

using namespace rx;

// Rates outside 8000..192000 are clamped: an asked 4000 gives 8000.
Receiver::Receiver(int sampleRate) : d(std::make_unique<Impl>(std::clamp(sampleRate, 8000, 192000)))
{
}

Receiver::~Receiver() = default;

int Receiver::sampleRate() const
{
    return d->inputRate;
}

void Receiver::forceMode(std::optional<Mode> mode)
{
    d->forced = mode;
}

void Receiver::setColourRange(std::optional<ColourRange> range)
{
    d->toldRange = range;
}

void Receiver::push(const qint16 *samples, qint64 count)
{
    // -32768 becomes -1.0, the float push's full scale.
    d->take(samples, count, 1.0f / 32768.0f);
}

void Receiver::push(const float *samples, qint64 count)
{
    d->take(samples, count, 1.0f);
}

void Receiver::finish()
{
    // A second call does nothing.
    if (d->finished)
        return;
    d->staged.clear();
    d->stage.flush(d->staged);
    d->feedFrontEnds();
    d->demod.flush(d->track.z);
    d->wideEnd.flush(d->wide);
    d->track.extend();
    d->finished = true;
    d->searchVis();
    if (!d->incoming || d->incoming->lost)
        d->searchSyncRun();
    if (d->incoming) {
        // follow may end the picture itself, hence the second check; finish passes scans where
        // stop passes decoded.
        d->follow(true);
        if (d->incoming)
            d->end(d->incoming->scans);
    }
}

void Receiver::stop()
{
    if (d->incoming) {
        d->follow(true);
        if (d->incoming)
            d->end(d->incoming->decoded);
    }
    d->startNowAsked = false;
}

void Receiver::startNow(std::optional<Mode> mode)
{
    if (d->incoming)
        stop();
    d->startNowAsked = true;
    d->startNowMode = mode;
    d->pulses.clear();
    // Pulse search restarts at most 0.2 s before the track's end, and never earlier than it
    // already was.
    d->pulseNext = std::max(d->pulseNext, d->track.hzEnd() - qint64(0.2 * d->track.rate));
}

ReceiverStatus Receiver::status() const
{
    ReceiverStatus s;
    // Power under 1e-12 shows as the -120 dBFS floor.
    s.levelDbfs = d->levelPower > 1e-12 ? 10.0 * std::log10(d->levelPower) : -120.0;
    if (d->incoming) {
        const Incoming &in = *d->incoming;
        s.state = ReceiverStatus::State::Receiving;
        s.mode = in.mode;
        // PD: 10 decoded scans are 20 lines.
        s.lines = in.decoded * in.mode.linesPerScan();
        const double endAt = in.line.at(in.scans) - in.timing.sync;
        // From the end of the sound so far to in.line's instant for scan number scans, less the
        // sync, in seconds, never below 0.
        s.secondsLeft = std::max(0.0, (endAt - double(d->track.end())) / d->track.rate);
        s.tuningHz = d->tuning();
    }
    return s;
}

QImage Receiver::pictureSoFar() const
{
    return d->incoming ? d->image : QImage();
}

std::vector<ReceivedPicture> Receiver::takePictures()
{
    // Leaves done empty, so each picture is handed over once.
    return std::exchange(d->done, {});
}

double Receiver::seconds() const
{
    return double(d->pushed) / d->inputRate;
}

void Receiver::Impl::pushed_()
{
    track.extend();
    // A push may hold several pictures' sound: each found, followed and ended in turn.
    for (int round = 0; round < 1000; ++round) {
        const qint64 vis = visNext;
        const qint64 pulse = pulseNext;
        const bool had = incoming.has_value();
        const int decoded = incoming ? incoming->decoded : 0;
        searchVis();
        if (!incoming || incoming->lost)
            searchSyncRun();
        if (incoming)
            follow(false);
        // Ends once a round moves no search position and changes neither the picture in hand nor
        // its decoded count.
        if (vis == visNext && pulse == pulseNext && had == incoming.has_value() &&
            decoded == (incoming ? incoming->decoded : 0))
            break;
    }
    trim();
}

// While listening only the last seconds are kept: enough for a VIS and a run of sync pulses.
void Receiver::Impl::trim()
{
    if (incoming)
        return;
    const qint64 keep = qint64(12.0 * track.rate);
    // Cut only past twice keep, not on each push: at a track rate of 12000 Hz, past 288,000
    // samples, down to 144,000.
    if (track.end() - track.base > 2 * keep) {
        track.trimBefore(track.end() - keep);
        // The wide buffer is cut at the same instant in its own samples, 4 to spare, and only
        // forward.
        const auto wideFrom = qint64(std::floor(double(track.base) * wideRatio())) - 4;
        if (wideFrom > wideBase) {
            wide.erase(wide.begin(), wide.begin() + qsizetype(wideFrom - wideBase));
            wideBase = wideFrom;
        }
    }
}

} // namespace sstv
