#include "core/cli/CommandLine.h"

#include "core/io/FileIo.h"
#include "core/io/TextFile.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/GifExport.h"
#include "core/movie/Mosaic.h"
#include "core/movie/MovieFormat.h"
#include "core/movie/Playback.h"
#include "core/pictures/PictureFile.h"
#include "core/session/MainState.h"
#include "core/sstv/RecordingReader.h"
#include "core/sstv/SoundFile.h"
#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"
#include "core/transmit/TxPicture.h"
#include "core/transmit/ZoomEffects.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#ifndef ZIMVEL_VERSION
#error "ZIMVEL_VERSION is set by the build from the project's version"
#endif

namespace cli {

namespace {

using platform::FailureKind;

Outcome done()
{
    return {};
}

// A failed operation: its message as one line on stderr, so a script's log keeps one line a
// failure.
Outcome failed(const platform::Failure &failure)
{
    QString line = failure.message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return {Exit::Failed, {}, QStringLiteral("zimvel: %1\n").arg(line), failure.kind};
}

Outcome notUnderstood(const QString &why)
{
    return {Exit::NotUnderstood, {}, QStringLiteral("zimvel: %1\n").arg(why), std::nullopt};
}

// A folder the command reads frames from or writes them to; it is never created.
platform::Status existingFolder(const QString &dir)
{
    const QFileInfo info(dir);
    if (!info.exists())
        return platform::fail(
            FailureKind::NotFound,
            QStringLiteral("the folder %1 does not exist").arg(platform::shownPath(dir)));
    if (!info.isDir())
        return platform::fail(FailureKind::Refused,
                              QStringLiteral("%1 is not a folder").arg(platform::shownPath(dir)));
    return {};
}

// The folder a file the command writes goes into; it is never created.
platform::Status folderOf(const QString &target)
{
    return existingFolder(QFileInfo(target).absolutePath());
}

// The file a command writes: its folder exists, and what is there now may be replaced by a
// regular file (see platform::checkWriteTarget). Checked before anything is read or written.
platform::Status writableTarget(const QString &target, const QStringList &inputs)
{
    if (platform::Status folder = folderOf(target); !folder)
        return folder;
    return platform::checkWriteTarget(target, inputs);
}

// The frame files 001.bmp .. count of dir, which a command reads.
QStringList framePaths(const QString &dir, int count)
{
    QStringList paths;
    for (int n = 1; n <= count; ++n)
        paths << movie::frameFilePath(dir, n);
    return paths;
}

// The sixteen frames a command cuts into dir, checked as any file a command writes: the picture
// they are cut from may be one of them ("split DIR/005.bmp DIR").
platform::Status writableFrames(const QString &dir, const QString &picturePath)
{
    for (const QString &frame : framePaths(dir, movie::FramesPerMosaic)) {
        if (platform::Status writable = platform::checkWriteTarget(frame, {picturePath}); !writable)
            return writable;
    }
    return {};
}

// "PROCESS RX PIC." on a picture file: a 640 x 496 picture cut into frames 001.bmp .. 016.bmp
// of dir through a work box at its start size (frames of 160 x 124), as after the program's
// start. The size is the picture's own: the probe file the window writes to learn it would be
// the only other file left in dir, and it tells the same size.
platform::Status split(const QString &picturePath, const QString &dir)
{
    if (platform::Status folder = existingFolder(dir); !folder)
        return folder;
    if (platform::Status writable = writableFrames(dir, picturePath); !writable)
        return writable;
    const platform::Result<QImage> picture = platform::loadPicture(picturePath);
    if (!picture)
        return picture.failure();
    const movie::SizeCheck check = movie::rxSizeCheck();
    if (picture->size() != check.expected)
        return platform::fail(FailureKind::WrongSize,
                              QStringLiteral("cannot split %1: %2")
                                  .arg(platform::shownPath(picturePath),
                                       movie::wrongSizeMessage(check, picture->size())));
    WorkBox work;
    return movie::splitMosaic(dir, work, 1, *picture);
}

// "assemble tx pic", "start" on the frames of dir, written to target as the program writes
// pictures: a 24-bit BMP, or a PNG for a name ending in .png as "Save TX picture as..." writes
// it. Nothing is written in dir and no clipboard is touched.
platform::Status assemble(const QString &dir, const QString &target)
{
    if (platform::Status folder = existingFolder(dir); !folder)
        return folder;
    if (platform::Status writable = writableTarget(target, framePaths(dir, movie::FramesPerMosaic));
        !writable)
        return writable;
    txcompose::TxAssembler assembler;
    const platform::Result<QImage> picture = assembler.assemble(dir);
    if (!picture)
        return picture.failure();
    if (target.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return platform::savePng(*picture, target);
    return platform::savePicture(*picture, target, platform::Replace::Atomically);
}

// A zoom-movie button on a picture file: its frames written into dir as the window writes them.
platform::Status zoom(const QString &picturePath, const txcompose::ZoomEffect &effect,
                      const QString &dir)
{
    if (platform::Status folder = existingFolder(dir); !folder)
        return folder;
    if (platform::Status writable = writableFrames(dir, picturePath); !writable)
        return writable;
    const platform::Result<QImage> still = platform::loadPicture(picturePath);
    if (!still)
        return still.failure();
    if (platform::Status fits = txcompose::checkStillSize(still->size()); !fits)
        return platform::fail(FailureKind::WrongSize,
                              QStringLiteral("cannot make a zoom movie "
                                             "from %1: %2")
                                  .arg(platform::shownPath(picturePath), fits.error()));
    return txcompose::writeEffectFrames(dir, *still, effect);
}

// "Export movie as GIF..." on the frame run of dir, at a playback speed of 1 to 20.
platform::Status gif(const QString &dir, const QString &target, int speed)
{
    if (platform::Status folder = existingFolder(dir); !folder)
        return folder;
    if (platform::Status folder = folderOf(target); !folder)
        return folder;
    const int frames = movie::frameRunLength(dir);
    if (frames == 0)
        return platform::fail(
            FailureKind::NotFound,
            QStringLiteral("no movie in %1: frame file %2 not found")
                .arg(platform::shownPath(dir), platform::shownPath(movie::frameFilePath(dir, 1))));
    if (platform::Status writable = platform::checkWriteTarget(target, framePaths(dir, frames));
        !writable)
        return writable;
    const int delay = movie::gifDelayCentiseconds(movie::pauseCount(speed - 1));
    return movie::exportGif(dir, frames, delay, target);
}

// A 640 x 496 picture as the SSTV sound of a mode, written to target (WAV, FLAC or Ogg by the
// name's ending). Says what it wrote: "out.wav: PD120, 126.1 s at 48000 Hz".
platform::Result<QString> encode(const QString &picturePath, const QString &target,
                                 const sstv::Mode &mode, const sstv::SignalOptions &options)
{
    if (!sstv::soundFormatFor(target))
        return platform::fail(FailureKind::Refused,
                              QStringLiteral("cannot write %1: a sound file's name ends in %2")
                                  .arg(platform::shownPath(target), sstv::soundFileEndings()));
    if (platform::Status writable = writableTarget(target, {picturePath}); !writable)
        return writable.failure();
    const platform::Result<QImage> picture = platform::loadPicture(picturePath);
    if (!picture)
        return picture.failure();
    platform::Result<sstv::Transmission> transmission =
        sstv::Transmission::create(*picture, mode, options);
    if (!transmission)
        return platform::fail(transmission.kind(),
                              QStringLiteral("cannot send %1 as SSTV: %2")
                                  .arg(platform::shownPath(picturePath), transmission.error()));
    const double seconds = double(transmission->totalSamples()) / transmission->sampleRate();
    if (platform::Status written = sstv::writeSoundFile(*transmission, target); !written)
        return written.failure();
    return QStringLiteral("%1: %2, %3 s at %4 Hz\n")
        .arg(platform::shownPath(target), QLatin1String(mode.name))
        .arg(seconds, 0, 'f', 1)
        .arg(transmission->sampleRate());
}

// The arguments of one command: its words in order and the options given.
struct Parsed
{
    QStringList words;
    std::map<QString, QString> options; // a flag maps to an empty value
    QString problem;                    // why the arguments are not understood
};

// Options are "--name VALUE", "--name=VALUE" (those in valued) and "--name" (those in flags);
// any other argument starting with "-" (but "-" alone) is not understood. Every argument after
// "--" is a word, whatever it starts with: a file named "-x.png".
Parsed parse(const QStringList &arguments, const QStringList &valued, const QStringList &flags)
{
    Parsed parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size() && parsed.problem.isEmpty(); ++i) {
        const QString &argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) ||
            argument == QLatin1String("-")) {
            parsed.words << argument;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (valued.contains(name)) {
            if (equals >= 0)
                parsed.options[name] = argument.mid(equals + 1);
            else if (i + 1 < arguments.size())
                parsed.options[name] = arguments.at(++i);
            else
                parsed.problem = QStringLiteral("%1 needs a value").arg(name);
        } else if (flags.contains(argument)) {
            parsed.options[argument] = QString();
        } else {
            parsed.problem = QStringLiteral("unknown option %1").arg(argument);
        }
    }
    return parsed;
}

struct Command
{
    const char *name;
    const char *synopsis; // the arguments, as the help shows them
    const char *what;     // what it does, lines of the help
    Outcome (*run)(const QStringList &arguments, const Progress &progress);
};

Outcome usageOf(const Command &command);
const Command &commandNamed(const char *name);

Outcome runSplit(const QStringList &arguments, const Progress &)
{
    const Parsed parsed = parse(arguments, {}, {});
    if (!parsed.problem.isEmpty() || parsed.words.size() != 2)
        return usageOf(commandNamed("split"));
    const platform::Status made = split(parsed.words.at(0), parsed.words.at(1));
    return made ? done() : failed(made.failure());
}

Outcome runAssemble(const QStringList &arguments, const Progress &)
{
    const Parsed parsed = parse(arguments, {}, {});
    if (!parsed.problem.isEmpty() || parsed.words.size() != 2)
        return usageOf(commandNamed("assemble"));
    const platform::Status made = assemble(parsed.words.at(0), parsed.words.at(1));
    return made ? done() : failed(made.failure());
}

QString effectList()
{
    QString list;
    for (const txcompose::ZoomEffect &effect : txcompose::zoomEffects)
        list += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(effect.shortName), -14)
                    .arg(QString::fromLatin1(effect.caption));
    return list;
}

Outcome runZoom(const QStringList &arguments, const Progress &)
{
    const QString list = QStringLiteral("--list");
    const Parsed parsed = parse(arguments, {}, {list});
    if (parsed.problem.isEmpty() && parsed.options.count(list) && parsed.words.isEmpty() &&
        arguments.size() == 1)
        return {Exit::Done, effectList(), {}, std::nullopt};
    if (!parsed.problem.isEmpty() || !parsed.options.empty() || parsed.words.size() != 3)
        return usageOf(commandNamed("zoom"));
    const txcompose::ZoomEffect *effect = txcompose::zoomEffectNamed(parsed.words.at(1));
    if (!effect)
        return notUnderstood(
            QStringLiteral("no zoom effect is named '%1'; zimvel zoom --list names them")
                .arg(parsed.words.at(1)));
    const platform::Status made = zoom(parsed.words.at(0), *effect, parsed.words.at(2));
    return made ? done() : failed(made.failure());
}

Outcome runGif(const QStringList &arguments, const Progress &)
{
    const QString speedOption = QStringLiteral("--speed");
    const Parsed parsed = parse(arguments, {speedOption}, {});
    if (!parsed.problem.isEmpty() || parsed.words.size() != 2)
        return usageOf(commandNamed("gif"));
    int speed = movie::DefaultSpeed;
    if (const auto given = parsed.options.find(speedOption); given != parsed.options.end()) {
        bool number = false;
        speed = given->second.toInt(&number);
        if (!number || speed < 1 || speed > movie::SpeedCount)
            return notUnderstood(QStringLiteral("the speed is a whole number from 1 (slowest) to "
                                                "%1 (fastest), not '%2'")
                                     .arg(movie::SpeedCount)
                                     .arg(given->second));
    }
    const platform::Status made = gif(parsed.words.at(0), parsed.words.at(1), speed);
    return made ? done() : failed(made.failure());
}

QString modeKeys()
{
    QStringList keys;
    for (const sstv::Mode &mode : sstv::modes)
        keys << QLatin1String(mode.key);
    return keys.join(QStringLiteral(", "));
}

Outcome runEncode(const QStringList &arguments, const Progress &)
{
    const QString modeOption = QStringLiteral("--mode");
    const QString rateOption = QStringLiteral("--rate");
    const QString cwOption = QStringLiteral("--cw");
    const QString levelOption = QStringLiteral("--level");
    const QString rangeOption = QStringLiteral("--range");
    const Parsed parsed =
        parse(arguments, {modeOption, rateOption, cwOption, levelOption, rangeOption}, {});
    if (!parsed.problem.isEmpty() || parsed.words.size() != 2 || !parsed.options.count(modeOption))
        return usageOf(commandNamed("encode"));
    const std::optional<sstv::Mode> mode = sstv::modeNamed(parsed.options.at(modeOption));
    if (!mode)
        return notUnderstood(QStringLiteral("no SSTV mode is named '%1'; the modes are %2")
                                 .arg(parsed.options.at(modeOption), modeKeys()));
    sstv::SignalOptions options;
    if (const auto given = parsed.options.find(rateOption); given != parsed.options.end()) {
        bool number = false;
        options.sampleRate = given->second.toInt(&number);
        if (!number || std::find(sstv::SampleRates.begin(), sstv::SampleRates.end(),
                                 options.sampleRate) == sstv::SampleRates.end())
            return notUnderstood(QStringLiteral("the sample rate is one of 8000, 11025, 22050, "
                                                "44100 and 48000, not '%1'")
                                     .arg(given->second));
    }
    if (const auto given = parsed.options.find(cwOption); given != parsed.options.end()) {
        // A bound before anything is made: the callsign's Morse is sound to render and write.
        if (given->second.size() > sstv::MaxCwCallLength)
            return notUnderstood(QStringLiteral("the callsign sent in Morse is at most %1 "
                                                "characters, not %2")
                                     .arg(sstv::MaxCwCallLength)
                                     .arg(given->second.size()));
        options.cwCall = given->second;
    }
    if (const auto given = parsed.options.find(levelOption); given != parsed.options.end()) {
        bool number = false;
        options.peakDbfs = given->second.toDouble(&number);
        if (!number || !(options.peakDbfs <= 0.0) || options.peakDbfs < -60.0)
            return notUnderstood(QStringLiteral("the level is the tones' peak in dBFS, from -60 "
                                                "to 0, not '%1'")
                                     .arg(given->second));
    }
    if (const auto given = parsed.options.find(rangeOption); given != parsed.options.end()) {
        if (given->second == QLatin1String("full"))
            options.range = sstv::ColourRange::Full;
        else if (given->second != QLatin1String("studio"))
            return notUnderstood(QStringLiteral("the PD colour range is studio or full, not '%1'")
                                     .arg(given->second));
    }
    const platform::Result<QString> made =
        encode(parsed.words.at(0), parsed.words.at(1), *mode, options);
    if (!made)
        return failed(made.failure());
    return {Exit::Done, *made, {}, std::nullopt};
}

// What lies at a path the decode command would write, its links not followed.
enum class PathHolds
{
    Nothing,
    File,   // a regular file
    Folder, // a real folder, not a link to one
    Other,  // a link, FIFO, device or socket: never written through nor replaced
};

PathHolds pathHolds(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? PathHolds::Nothing : PathHolds::Other;
    if (S_ISREG(info.st_mode))
        return PathHolds::File;
    if (S_ISDIR(info.st_mode))
        return PathHolds::Folder;
    return PathHolds::Other;
}

// Whether decode may write over what it finds in its way.
enum class Overwrite
{
    Never,   // a name taken by anything is passed over for the next
    Replace, // regular files are replaced and a folder of frames written into (--force)
};

// The name a recording gives its pictures: its name without the extension ("night.wav" gives
// "night"), never hidden and never a path step ("...wav" or ".wav" give "picture").
QString stemOf(const QString &recording)
{
    QString stem = QFileInfo(recording).completeBaseName();
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    return stem.isEmpty() ? QStringLiteral("picture") : stem;
}

// A name more than this many times in one folder is not a run of recordings.
constexpr int MostNumberedNames = 9999;

// Where decode writes the pictures it finds, each as soon as it is found: NAME.png and its note
// NAME.txt in dir, and with frames its cells as NAME/001.bmp .. 016.bmp, cut as "split" cuts
// them. NAME is the recording's stem, then "NAME-2", "NAME-3"... for a later picture of the same
// name in the run, and for a name whose files are there already: nothing of the user's is written
// over, unless the overwrite is Replace (and then only regular files, and frames only into a real
// folder).
class PictureWriter
{
public:
    PictureWriter(QString dir, bool frames, Overwrite overwrite)
        : m_dir(std::move(dir)), m_frames(frames), m_overwrite(overwrite)
    {
    }

    // Writes the picture; its value is the PNG's path.
    platform::Result<QString> write(const QString &recording, const sstv::ReceivedPicture &picture)
    {
        const QString stem = stemOf(recording);
        const QByteArray png = pngBytes(picture.picture);
        if (png.isEmpty())
            return platform::fail(FailureKind::NotPicture,
                                  QStringLiteral("cannot write the picture found in %1: it cannot "
                                                 "be encoded")
                                      .arg(platform::shownPath(recording)));
        const QByteArray note = picture.noteText().toUtf8();
        for (int n = 1; n <= MostNumberedNames; ++n) {
            const QString name = n == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(n);
            if (m_used.contains(name))
                continue;
            platform::Result<bool> written = m_overwrite == Overwrite::Never
                                                 ? writeNew(name, png, note, picture.picture)
                                                 : replace(name, png, note, picture.picture);
            if (!written)
                return written.failure();
            if (*written) {
                m_used.insert(name);
                return path(name + QStringLiteral(".png"));
            }
        }
        return platform::fail(FailureKind::Refused,
                              QStringLiteral("cannot write the picture found in %1: %2 names of "
                                             "%3 are taken in %4")
                                  .arg(platform::shownPath(recording))
                                  .arg(MostNumberedNames)
                                  .arg(stem, platform::shownPath(m_dir)));
    }

private:
    QString path(const QString &name) const { return QDir(m_dir).filePath(name); }

    static QByteArray pngBytes(const QImage &picture)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) ||
            !picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG"))
            return {};
        return bytes;
    }

    // The files of a name none of whose files is there, each written as a new file: false when
    // the name is taken (before or meanwhile), and then nothing is written.
    platform::Result<bool> writeNew(const QString &name, const QByteArray &png,
                                    const QByteArray &note, const QImage &picture)
    {
        const QString picturePath = path(name + QStringLiteral(".png"));
        const QString notePath = path(name + QStringLiteral(".txt"));
        const QString frameDir = path(name);
        if (pathHolds(picturePath) != PathHolds::Nothing ||
            pathHolds(notePath) != PathHolds::Nothing ||
            (m_frames && pathHolds(frameDir) != PathHolds::Nothing))
            return false;
        const platform::Result<bool> placed = platform::writeNewFile(picturePath, png);
        if (!placed || !*placed)
            return placed;
        const platform::Result<bool> noted = platform::writeNewFile(notePath, note);
        if (!noted)
            return noted.failure();
        if (!*noted)
            return platform::fail(FailureKind::Refused,
                                  QStringLiteral("cannot write the note %1: a file of that name "
                                                 "appeared")
                                      .arg(platform::shownPath(notePath)));
        if (!m_frames)
            return true;
        if (!QDir(m_dir).mkdir(name))
            return platform::fail(
                FailureKind::Refused,
                QStringLiteral("cannot make the folder %1 for the frames of %2")
                    .arg(platform::shownPath(frameDir), platform::shownPath(picturePath)));
        return writeFrames(frameDir, picture);
    }

    // The files of a name replaced: refused when what is there is not a regular file (or, for
    // the frames, not a real folder holding regular files).
    platform::Result<bool> replace(const QString &name, const QByteArray &png,
                                   const QByteArray &note, const QImage &picture)
    {
        const QString picturePath = path(name + QStringLiteral(".png"));
        const QString notePath = path(name + QStringLiteral(".txt"));
        const QString frameDir = path(name);
        QStringList targets{picturePath, notePath};
        if (m_frames && pathHolds(frameDir) == PathHolds::Folder) {
            for (int k = 1; k <= movie::FramesPerMosaic; ++k)
                targets << movie::frameFilePath(frameDir, k);
        }
        for (const QString &target : targets) {
            if (const PathHolds holds = pathHolds(target);
                holds != PathHolds::Nothing && holds != PathHolds::File)
                return refusedTarget(target);
        }
        const PathHolds frameFolder = m_frames ? pathHolds(frameDir) : PathHolds::Nothing;
        if (frameFolder == PathHolds::File || frameFolder == PathHolds::Other)
            return platform::fail(
                FailureKind::Refused,
                QStringLiteral("%1 is not a folder: the frames of %2 are not "
                               "written there")
                    .arg(platform::shownPath(frameDir), platform::shownPath(picturePath)));
        if (platform::Status saved = platform::writeFileAtomic(picturePath, png); !saved)
            return saved.failure();
        if (platform::Status noted = platform::writeFileAtomic(notePath, note); !noted)
            return noted.failure();
        if (!m_frames)
            return true;
        if (frameFolder == PathHolds::Nothing && !QDir(m_dir).mkdir(name))
            return platform::fail(
                FailureKind::Io,
                QStringLiteral("cannot make the folder %1").arg(platform::shownPath(frameDir)));
        return writeFrames(frameDir, picture);
    }

    static platform::Result<bool> refusedTarget(const QString &target)
    {
        return platform::fail(FailureKind::Refused,
                              QStringLiteral("%1 is not a regular file: nothing is written over it")
                                  .arg(platform::shownPath(target)));
    }

    static platform::Result<bool> writeFrames(const QString &frameDir, const QImage &picture)
    {
        WorkBox work;
        if (platform::Status cut = movie::splitMosaic(frameDir, work, 1, picture); !cut)
            return cut.failure();
        return true;
    }

    QString m_dir;
    bool m_frames;
    Overwrite m_overwrite;
    QSet<QString> m_used; // the names of this run
};

// The progress of one recording, told at every whole percent.
class PercentTold
{
public:
    PercentTold(const QString &recording, const Progress &progress)
        : m_name(QFileInfo(recording).fileName()), m_progress(progress)
    {
    }

    bool operator()(double done, double total)
    {
        if (!m_progress || !(total > 0.0) || !(done >= 0.0))
            return true;
        const int percent = done >= total ? 100 : std::clamp(int(100.0 * done / total), 0, 99);
        if (percent != m_shown) {
            m_shown = percent;
            m_progress(QStringLiteral("%1: %2%").arg(m_name).arg(percent));
        }
        return true;
    }

private:
    QString m_name;
    const Progress &m_progress;
    int m_shown = -1;
};

// "zimvel decode": every recording is opened and its header checked before anything is written,
// so a recording that cannot be read at all ends the run with nothing written. Then each is
// decoded in turn and each picture written as soon as it is found: the run holds one picture at a
// time, whatever the number and length of the recordings. A recording cut short gives the
// pictures found in what is there, and a line on stderr saying so.
Outcome decode(const QStringList &recordings, const QString &dir, std::optional<sstv::Mode> mode,
               std::optional<sstv::ColourRange> range, bool frames, Overwrite overwrite,
               const Progress &progress)
{
    if (platform::Status folder = existingFolder(dir); !folder)
        return failed(folder.failure());
    if (::access(QFile::encodeName(dir).constData(), W_OK | X_OK) != 0)
        return failed(platform::fail(
            FailureKind::Io, QStringLiteral("cannot write into %1: %2")
                                 .arg(platform::shownPath(dir), platform::systemReason(errno))));
    for (const QString &recording : recordings) {
        if (platform::Result<sstv::RecordingReader> reader = sstv::RecordingReader::open(recording);
            !reader)
            return failed(reader.failure());
    }
    PictureWriter writer(dir, frames, overwrite);
    Outcome outcome;
    QString notes;
    QStringList empty;
    int found = 0;
    auto stopped = [&](const platform::Failure &failure) {
        Outcome stop = failed(failure);
        stop.out = outcome.out;
        stop.err = notes + stop.err;
        return stop;
    };
    for (const QString &recording : recordings) {
        platform::Result<sstv::RecordingReader> reader = sstv::RecordingReader::open(recording);
        if (!reader)
            return stopped(reader.failure());
        PercentTold told(recording, progress);
        reader->setColourRange(range);
        const platform::Result<sstv::RecordingRead> read = reader->decode(
            mode,
            [&](const sstv::ReceivedPicture &picture) -> platform::Status {
                const platform::Result<QString> png = writer.write(recording, picture);
                if (!png)
                    return png.failure();
                ++found;
                outcome.out += QStringLiteral("%1: %2, %3\n")
                                   .arg(platform::shownPath(*png), QLatin1String(picture.mode.name),
                                        picture.arrivalText());
                return {};
            },
            std::ref(told));
        if (!read)
            return stopped(read.failure());
        if (!read->note.isEmpty()) {
            QString note = read->note; // one line a note, whatever the file's name holds
            note.replace(QLatin1Char('\n'), QLatin1Char(' '))
                .replace(QLatin1Char('\r'), QLatin1Char(' '));
            notes += QStringLiteral("zimvel: %1\n").arg(note);
        }
        if (read->pictures == 0)
            empty << platform::shownPath(recording);
    }
    if (found == 0) {
        Outcome none = failed(platform::fail(
            FailureKind::NotFound,
            QStringLiteral("no SSTV picture found in %1").arg(empty.join(QStringLiteral(", ")))));
        none.err = notes + none.err;
        return none;
    }
    outcome.err = notes;
    for (const QString &recording : empty)
        outcome.err += QStringLiteral("zimvel: no SSTV picture found in %1\n").arg(recording);
    return outcome;
}

Outcome runDecode(const QStringList &arguments, const Progress &progress)
{
    const QString outOption = QStringLiteral("--out");
    const QString modeOption = QStringLiteral("--mode");
    const QString framesOption = QStringLiteral("--frames");
    const QString forceOption = QStringLiteral("--force");
    const QString rangeOption = QStringLiteral("--range");
    const Parsed parsed =
        parse(arguments, {outOption, modeOption, rangeOption}, {framesOption, forceOption});
    if (!parsed.problem.isEmpty() || parsed.words.isEmpty())
        return usageOf(commandNamed("decode"));
    std::optional<sstv::ColourRange> range; // auto: recognised from each picture
    if (const auto given = parsed.options.find(rangeOption); given != parsed.options.end()) {
        if (given->second == QLatin1String("full"))
            range = sstv::ColourRange::Full;
        else if (given->second == QLatin1String("studio"))
            range = sstv::ColourRange::Studio;
        else if (given->second != QLatin1String("auto"))
            return notUnderstood(
                QStringLiteral("the PD colour range is studio, full or auto, not '%1'")
                    .arg(given->second));
    }
    std::optional<sstv::Mode> mode;
    if (const auto given = parsed.options.find(modeOption); given != parsed.options.end()) {
        mode = sstv::modeNamed(given->second);
        if (!mode)
            return notUnderstood(QStringLiteral("no SSTV mode is named '%1'; the modes are %2")
                                     .arg(given->second, modeKeys()));
    }
    const auto out = parsed.options.find(outOption);
    const QString dir = out != parsed.options.end() ? out->second : QDir::currentPath();
    return decode(parsed.words, dir, mode, range, parsed.options.count(framesOption) > 0,
                  parsed.options.count(forceOption) > 0 ? Overwrite::Replace : Overwrite::Never,
                  progress);
}

constexpr std::array<Command, 6> commands = {{
    {"split", "PICTURE DIR",
     "cuts a received 640 x 496 movie picture into the frames 001.bmp to 016.bmp\n"
     "of 160 x 124 in DIR, as \"PROCESS RX PIC.\" does",
     runSplit},
    {"assemble", "DIR PICTURE",
     "draws the frames 001.bmp to 016.bmp of DIR into one 640 x 496 TX picture, as\n"
     "\"start\" does; PICTURE is written as a 24-bit BMP, or as a PNG when its name\n"
     "ends in .png",
     runAssemble},
    {"zoom", "PICTURE EFFECT DIR",
     "cuts a zoom movie of 16 frames from a 320 x 256 picture into 001.bmp to\n"
     "016.bmp in DIR, as the zoom movie window does; \"zimvel zoom --list\" shows\n"
     "each EFFECT with its button's caption",
     runZoom},
    {"gif", "DIR FILE.gif [--speed N]",
     "exports the frame run 001.bmp, 002.bmp, ... of DIR as an animated GIF that\n"
     "loops, at playback speed N from 1 (slowest) to 20 (fastest), 9 when not given",
     runGif},
    {"encode", "PICTURE FILE.wav --mode MODE [--rate HZ] [--cw CALL] [--level DBFS] [--range R]",
     "writes a 640 x 496 picture as the SSTV sound of MODE (pd120, pd180, pd240,\n"
     "p3, p5 or p7), VIS header first: a 16-bit mono WAV file at HZ (8000, 11025,\n"
     "22050, 44100 or 48000; 48000 when not given) for a name ending in .wav, FLAC\n"
     "for .flac, Ogg for .ogg (another ending is refused); --cw sends CALL (at most\n"
     "32 letters, digits and /) in Morse after the picture; the tones' peaks at\n"
     "DBFS (-1 when not given); --range R is the PD modes' colour range: studio as\n"
     "the mode defines it (when not given) or full, as the Linux SSTV program\n"
     "decodes PD. One line on stdout: the file, the mode, the length",
     runEncode},
    {"decode", "FILE... [--out DIR] [--mode MODE] [--range R] [--frames] [--force]",
     "finds the SSTV pictures in recordings (WAV, FLAC or Ogg; any rate, up to 16\n"
     "channels: the one that carries the sync pulses is taken) and writes each into\n"
     "DIR (the current folder when not given) as soon as it is found, as FILE.png,\n"
     "then FILE-2.png, ..., with the receiver's note (mode, lines missing, tuning,\n"
     "quality) as FILE.txt beside it; --mode decodes every picture in MODE whatever\n"
     "its VIS says; --range R is the PD sender's colour range where the picture\n"
     "cannot show it: studio, full, or auto (recognised, when not given);\n"
     "--frames also cuts each picture into DIR/FILE/001.bmp to\n"
     "016.bmp as split does. A name whose files are there already is passed over\n"
     "for the next number; --force replaces them instead (regular files only). A\n"
     "line for each picture on stdout: the file, the mode, complete or the lines\n"
     "missing; a recording cut short is read as far as it goes, and stderr says so",
     runDecode},
}};

const Command &commandNamed(const char *name)
{
    for (const Command &command : commands) {
        if (qstrcmp(command.name, name) == 0)
            return command;
    }
    Q_UNREACHABLE();
}

QString synopsisOf(const Command &command)
{
    return QStringLiteral("zimvel %1 %2")
        .arg(QLatin1String(command.name), QLatin1String(command.synopsis));
}

Outcome usageOf(const Command &command)
{
    return notUnderstood(QStringLiteral("usage: %1 (see zimvel %2 --help)")
                             .arg(synopsisOf(command), QLatin1String(command.name)));
}

// A command's synopsis and what it does, as the help shows them.
QString describe(const Command &command)
{
    QString text = QStringLiteral("  %1\n").arg(synopsisOf(command));
    for (const QString &line : QString::fromLatin1(command.what).split(QLatin1Char('\n')))
        text += QStringLiteral("      %1\n").arg(line);
    return text;
}

// What the help says of every command's files.
const char *const filesNote =
    "A file a command writes is replaced when it is there already, but never a\n"
    "link, a FIFO, a device, a folder, a read-only file or one of the command's own\n"
    "inputs. An argument after -- is a file name even when it begins with -.\n";

QString commandHelp(const Command &command)
{
    return QStringLiteral("usage:\n") + describe(command) + QStringLiteral("\n") +
           QString::fromLatin1(filesNote);
}

QString helpText()
{
    QString text = QStringLiteral(
        "usage: zimvel [COMMAND ARGUMENTS...]\n"
        "Without a command zimvel opens its window. It keeps its pictures in its\n"
        "program folder: the folder ZIMVEL_DIR names when that is set (created when\n"
        "missing; zimvel stops with a message when it cannot be used), else the folder\n"
        "of the zimvel program itself, or ~/.local/share/zimvel when that folder cannot\n"
        "be written or zimvel is installed. The commands work on picture files and\n"
        "frame folders for scripts and batch work: they need no display, leave the\n"
        "clipboard and the program folder alone, and write only the files named here.\n"
        "\n");
    for (const Command &command : commands)
        text += describe(command);
    text += QStringLiteral("  zimvel COMMAND --help\n"
                           "      shows what one command does\n"
                           "  zimvel --help\n"
                           "      shows this text\n"
                           "  zimvel --version\n"
                           "      shows the program's name and version\n"
                           "\n");
    text += QString::fromLatin1(filesNote);
    // The effects' names, as many to a line as fit in 80 columns.
    QString line = QStringLiteral("EFFECT is one of:");
    for (size_t i = 0; i < txcompose::zoomEffects.size(); ++i) {
        const QString name =
            QString::fromLatin1(txcompose::zoomEffects[i].shortName) +
            (i + 1 < txcompose::zoomEffects.size() ? QLatin1Char(',') : QLatin1Char('.'));
        if (line.size() + 1 + name.size() > 79) {
            text += line + QLatin1Char('\n');
            line = QStringLiteral("   ");
        }
        line += QLatin1Char(' ') + name;
    }
    text += line + QLatin1Char('\n');
    text += QStringLiteral(
        "Exit status: 0 done, 1 failed (the reason on stderr), 2 command not understood.\n");
    return text;
}

bool isHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

bool isVersion(const QString &argument)
{
    return argument == QLatin1String("--version");
}

// A command's arguments ask for its help: --help or -h before any "--".
bool asksForHelp(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            return false;
        if (isHelp(argument))
            return true;
    }
    return false;
}

// The toolkit's picture readers report damage they read around (libpng's "known incorrect sRGB
// profile", libjpeg's "premature end of data segment") as warnings on stderr. A command says
// one line a failure, its own: while it runs, the toolkit's warnings and notes are dropped;
// what is worse than a warning still goes where it went.
QtMessageHandler g_previousHandler = nullptr;

void toolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

class QuietToolkit
{
public:
    QuietToolkit() { g_previousHandler = qInstallMessageHandler(toolkitMessage); }
    ~QuietToolkit() { qInstallMessageHandler(g_previousHandler); }
    QuietToolkit(const QuietToolkit &) = delete;
    QuietToolkit &operator=(const QuietToolkit &) = delete;
};

} // namespace

bool wantsCommandLine(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return false;
    const QString &first = arguments.first();
    return !first.startsWith(QLatin1Char('-')) || isHelp(first) || isVersion(first);
}

QString versionText()
{
    return QStringLiteral("zimvel %1").arg(QLatin1String(ZIMVEL_VERSION));
}

Outcome run(const QStringList &arguments, const Progress &progress)
{
    if (arguments.isEmpty())
        return notUnderstood(QStringLiteral("no command given; zimvel --help lists them"));
    const QString &first = arguments.first();
    if (isHelp(first) || isVersion(first)) {
        if (arguments.size() != 1)
            return notUnderstood(QStringLiteral("%1 takes no arguments").arg(first));
        return {Exit::Done,
                isHelp(first) ? helpText() : versionText() + QLatin1Char('\n'),
                {},
                std::nullopt};
    }
    for (const Command &command : commands) {
        if (first != QLatin1String(command.name))
            continue;
        const QStringList rest = arguments.mid(1);
        if (asksForHelp(rest))
            return {Exit::Done, commandHelp(command), {}, std::nullopt};
        const QuietToolkit quiet;
        return command.run(rest, progress);
    }
    return notUnderstood(
        QStringLiteral("unknown command '%1'; zimvel --help lists the commands").arg(first));
}

} // namespace cli
