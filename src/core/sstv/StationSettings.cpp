/*
 * Reads and writes the station's settings through QSettings in the "station" group. Loading starts
 * from a default StationSettings and replaces a field only when its stored value passes a check,
 * so a missing key, an unknown name or an out-of-range number keeps the default. Saving writes
 * every field, turning the keyer and the colour ranges into the short names that loading matches.
 */
#include "core/sstv/StationSettings.h"

#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvSignal.h"

#include <QSettings>

#include <algorithm>
#include <array>
#include <utility>

namespace sstv {

namespace {

// The group both functions open; every key below is relative to it.
const QString group = QStringLiteral("station");

// The keyer as the settings file names it.
constexpr std::array<std::pair<PttMethod, const char *>, 4> pttNames{{
    {PttMethod::Vox, "vox"},
    {PttMethod::Rig, "rig"},
    {PttMethod::SerialRts, "rts"},
    {PttMethod::SerialDtr, "dtr"},
}};

} // namespace

StationSettings loadStationSettings()
{
    QSettings store;
    store.beginGroup(group);
    StationSettings s;
    // A longer stored callsign is cut to its first 16 characters.
    s.callsign = store.value(QStringLiteral("callsign"), s.callsign).toString().left(16);
    s.cwId = store.value(QStringLiteral("cwId"), s.cwId).toBool();
    const double tone = store.value(QStringLiteral("cwToneHz"), s.cwToneHz).toDouble();
    // A tone outside 300 to 3000 Hz, say 50, keeps the default 800.
    if (tone >= 300.0 && tone <= 3000.0)
        s.cwToneHz = tone;
    s.outputDevice = store.value(QStringLiteral("outputDevice")).toString();
    const QString ptt = store.value(QStringLiteral("ptt")).toString();
    // An empty or unknown name matches no entry, so ptt stays Vox.
    for (const auto &[method, name] : pttNames) {
        if (ptt == QLatin1String(name))
            s.ptt = method;
    }
    // Model numbers below 1 become 1, hamlib's dummy rig.
    s.rigModel = std::max(1, store.value(QStringLiteral("rigModel"), s.rigModel).toInt());
    s.rigPort = store.value(QStringLiteral("rigPort")).toString();
    // A negative speed becomes 0, which leaves the rig's own speed.
    s.rigSpeed = std::max(0, store.value(QStringLiteral("rigSpeed"), s.rigSpeed).toInt());
    s.serialPort = store.value(QStringLiteral("serialPort")).toString();
    bool whole = false;
    // The level is taken only when it converts to an int within MinLevelDbfs to MaxLevelDbfs; -40
    // keeps the default -12.
    const int level = store.value(QStringLiteral("levelDbfs"), s.levelDbfs).toInt(&whole);
    if (whole && level >= MinLevelDbfs && level <= MaxLevelDbfs)
        s.levelDbfs = level;
    // Any stored text but "full", including none, leaves the studio range.
    if (store.value(QStringLiteral("pdRange")).toString() == QLatin1String("full"))
        s.pdRange = ColourRange::Full;
    // "auto", a missing key or other text leaves receiveRange empty, which means automatic.
    if (const QString range = store.value(QStringLiteral("receiveRange")).toString();
        range == QLatin1String("full"))
        s.receiveRange = ColourRange::Full;
    else if (range == QLatin1String("studio"))
        s.receiveRange = ColourRange::Studio;
    // Stores the key of the mode that modeNamed finds, not the text as read; an unknown name keeps
    // "pd120".
    if (const QString mode = store.value(QStringLiteral("mode")).toString(); modeNamed(mode))
        s.mode = QString::fromLatin1(modeNamed(mode)->key);
    const int rate = store.value(QStringLiteral("fileRate"), s.fileRate).toInt();
    // Only a rate listed in SampleRates is taken; 16000 keeps 48000.
    if (std::find(SampleRates.begin(), SampleRates.end(), rate) != SampleRates.end())
        s.fileRate = rate;
    s.inputDevice = store.value(QStringLiteral("inputDevice")).toString();
    s.receiving = store.value(QStringLiteral("receiving"), s.receiving).toBool();
    s.followedFolder = store.value(QStringLiteral("followedFolder")).toString();
    // Following needs a folder to follow.
    s.following = store.value(QStringLiteral("following"), s.following).toBool() &&
                  !s.followedFolder.isEmpty();
    return s;
}

void saveStationSettings(const StationSettings &s)
{
    QSettings store;
    store.beginGroup(group);
    store.setValue(QStringLiteral("callsign"), s.callsign);
    store.setValue(QStringLiteral("cwId"), s.cwId);
    // Written as it stands; loading takes it back only within 300 to 3000 Hz.
    store.setValue(QStringLiteral("cwToneHz"), s.cwToneHz);
    store.setValue(QStringLiteral("outputDevice"), s.outputDevice);
    // pttNames has one entry for each PttMethod, so exactly one name is written.
    for (const auto &[method, name] : pttNames) {
        if (s.ptt == method)
            store.setValue(QStringLiteral("ptt"), QLatin1String(name));
    }
    store.setValue(QStringLiteral("rigModel"), s.rigModel);
    store.setValue(QStringLiteral("rigPort"), s.rigPort);
    store.setValue(QStringLiteral("rigSpeed"), s.rigSpeed);
    store.setValue(QStringLiteral("serialPort"), s.serialPort);
    store.setValue(QStringLiteral("levelDbfs"), s.levelDbfs);
    store.setValue(QStringLiteral("pdRange"), s.pdRange == ColourRange::Full
                                                  ? QStringLiteral("full")
                                                  : QStringLiteral("studio"));
    // An empty optional is saved as "auto", which loading matches to neither range, so it reads
    // back as empty.
    store.setValue(QStringLiteral("receiveRange"), !s.receiveRange ? QStringLiteral("auto")
                                                   : *s.receiveRange == ColourRange::Full
                                                       ? QStringLiteral("full")
                                                       : QStringLiteral("studio"));
    store.setValue(QStringLiteral("mode"), s.mode);
    store.setValue(QStringLiteral("fileRate"), s.fileRate);
    store.setValue(QStringLiteral("inputDevice"), s.inputDevice);
    store.setValue(QStringLiteral("receiving"), s.receiving);
    store.setValue(QStringLiteral("following"), s.following);
    store.setValue(QStringLiteral("followedFolder"), s.followedFolder);
}

} // namespace sstv
