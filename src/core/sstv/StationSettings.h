#pragma once

#include "core/sstv/SstvMode.h"

#include <QString>

#include <optional>

namespace sstv {

// How the transmitter is keyed.
enum class PttMethod
{
    Vox,       // the radio keys itself on the sound: nothing to do
    Rig,       // push-to-talk through rig control (hamlib)
    SerialRts, // a serial port's RTS line keys the transmitter (a home-made interface)
    SerialDtr, // a serial port's DTR line keys it
};

// The level of the sound sent, as the peak of its tones in dBFS, in whole dB.
inline constexpr int MinLevelDbfs = -30;
inline constexpr int MaxLevelDbfs = 0;
// -12 dBFS by default: the level the Linux SSTV program sends at, which leaves headroom for the
// sound card's and the desktop's mixers and keeps a radio's microphone input and its ALC out of
// overdrive (a tone near full scale splatters); the radio's own drive sets the power.
inline constexpr int DefaultLevelDbfs = -12;

// What the station remembers across starts (QSettings, group "station").
struct StationSettings
{
    QString callsign;
    bool cwId = false;       // the callsign in Morse after each picture
    double cwToneHz = 800.0; // its tone
    QString outputDevice;    // the sound device's id; empty: the system's default
    PttMethod ptt = PttMethod::Vox;
    int rigModel = 1;                 // hamlib's model number (1: its dummy rig)
    QString rigPort;                  // a serial device (/dev/ttyUSB0) or host:port of a rig daemon
    int rigSpeed = 9600;              // serial speed; 0 leaves the rig's own
    QString serialPort;               // the port whose RTS or DTR line keys (SerialRts, SerialDtr)
    int levelDbfs = DefaultLevelDbfs; // the peak of the sound sent and saved
    // The colour range PD pictures are sent in: the mode's own studio range, or full range for
    // partners whose program decodes PD so.
    ColourRange pdRange = ColourRange::Studio;
    // The colour range of the PD pictures received, where the picture cannot tell it: none
    // (automatic) recognises it from each picture.
    std::optional<ColourRange> receiveRange;
    QString mode = QStringLiteral("pd120"); // the mode last chosen
    int fileRate = 48000;                   // the sample rate of sound files
    QString inputDevice;                    // the sound input's id; empty: the system's default
    bool receiving = false; // listening for SSTV on the sound input, again at the next start
    bool following = false; // following followedFolder, again at the next start
    QString followedFolder; // the receive folder followed last; kept when following stops

    bool operator==(const StationSettings &) const = default;
};

// Reads the settings; anything missing or out of range keeps its default.
StationSettings loadStationSettings();
void saveStationSettings(const StationSettings &settings);

} // namespace sstv
