#pragma once

#include "core/sstv/ReceivedPicture.h"
#include "core/sstv/SstvMode.h"

#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace sstv {

// What the receiver is doing now, for the receive window.
struct ReceiverStatus
{
    enum class State
    {
        Listening, // waiting for a picture's VIS (or, after startNow, for sync pulses)
        Receiving, // a picture is coming in
    };
    State state = State::Listening;
    std::optional<Mode> mode;       // while receiving
    int lines = 0;                  // lines of the picture received so far
    double secondsLeft = 0.0;       // until the picture's end
    double levelDbfs = -120.0;      // the input's level over the last half second
    std::optional<double> tuningHz; // the measured sync frequency against 1200 Hz, once known
};

// The SSTV receiver: fed mono sound a block at a time (from a sound card or a file), it finds
// the pictures in it (by their VIS, or by the period of their sync pulses), decodes them with
// the sound card's clock error and the tuning measured and corrected, and hands each picture over
// when it ends: all its lines received, the signal lost for longer than a few lines, a new
// picture's VIS, or the end of the sound. It keeps only the sound of the picture in hand.
class Receiver
{
public:
    // sampleRate: 8000 to 192000 Hz.
    explicit Receiver(int sampleRate);
    ~Receiver();
    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;

    int sampleRate() const;

    // Every picture is decoded in this mode; its VIS, when heard, is still where it starts.
    void forceMode(std::optional<Mode> mode);
    // The colour range a PD sender used, when the ham knows it better than the picture shows it;
    // none: recognised from each picture. Pasokon pictures are full-range RGB whatever is set.
    void setColourRange(std::optional<ColourRange> range);

    void push(const qint16 *samples, qint64 count);
    void push(const float *samples, qint64 count); // full scale 1.0
    // The sound has ended: a picture being received ends with the lines it has.
    void finish();
    // Ends the picture being received now, with the lines it has, and listens on.
    void stop();
    // Locks on the next run of sync pulses, without waiting for a VIS: in the mode given, or
    // (none) in the mode their period shows.
    void startNow(std::optional<Mode> mode);

    ReceiverStatus status() const;
    // The picture being received, as far as it has come (a null image while listening).
    QImage pictureSoFar() const;
    // The pictures that have ended since the last call, oldest first.
    std::vector<ReceivedPicture> takePictures();

    // The seconds of sound pushed so far.
    double seconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sstv
