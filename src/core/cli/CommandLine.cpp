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
#include "core/sstv/SoundFile.h"
#include "core/sstv/SstvMode.h"
#include "core/sstv/SstvReceiver.h"
#include "core/sstv/SstvSignal.h"
#include "core/transmit/TxPicture.h"
#include "core/transmit/ZoomEffects.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#ifndef ZIMVEL_VERSION
#error "ZIMVEL_VERSION is set by the build from the project's version"
#endif

namespace cli {

namespace {

using platform::FailureKind;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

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
        return platform::fail(FailureKind::NotFound,
                              QStringLiteral("the folder %1 does not exist").arg(shown(dir)));
    if (!info.isDir())
        return platform::fail(FailureKind::Refused,
                              QStringLiteral("%1 is not a folder").arg(shown(dir)));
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
        return platform::fail(
            FailureKind::WrongSize,
            QStringLiteral("cannot split %1: %2")
                .arg(shown(picturePath), movie::wrongSizeMessage(check, picture->size())));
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
        return platform::fail(FailureKind::WrongSize, QStringLiteral("cannot make a zoom movie "
                                                                     "from %1: %2")
                                                          .arg(shown(picturePath), fits.error()));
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
        return platform::fail(FailureKind::NotFound,
                              QStringLiteral("no movie in %1: frame file %2 not found")
                                  .arg(shown(dir), shown(movie::frameFilePath(dir, 1))));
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
                                  .arg(shown(target), sstv::soundFileEndings()));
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
                                  .arg(shown(picturePath), transmission.error()));
    const double seconds = double(transmission->totalSamples()) / transmission->sampleRate();
    if (platform::Status written = sstv::writeSoundFile(*transmission, target); !written)
        return written.failure();
    return QStringLiteral("%1: %2, %3 s at %4 Hz\n")
        .arg(shown(target), QLatin1String(mode.name))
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
    const Parsed parsed = parse(arguments, {modeOption, rateOption, cwOption, levelOption}, {});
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
    const platform::Result<QString> made =
        encode(parsed.words.at(0), parsed.words.at(1), *mode, options);
    if (!made)
        return failed(made.failure());
    return {Exit::Done, *made, {}, std::nullopt};
}

// One picture found in a recording, on its way to the files named after the recording.
struct Found
{
    QString recording;
    sstv::ReceivedPicture picture;
};

// The names a decode run gives its pictures: the recording's name without its extension
// ("night.wav" gives "night"), then "night-2", "night-3"... for later pictures of the same name
// in the run, whichever recording they come from.
class RunNames
{
public:
    QString next(const QString &recording)
    {
        const QString stem = QFileInfo(recording).completeBaseName();
        QString name = stem.isEmpty() ? QStringLiteral("picture") : stem;
        for (int n = 2; m_used.contains(name); ++n)
            name = QStringLiteral("%1-%2").arg(stem).arg(n);
        m_used.insert(name);
        return name;
    }

private:
    QSet<QString> m_used;
};

// Writes a found picture into dir as NAME.png and its note NAME.txt, each replacing an older file
// atomically, and with frames its cells as NAME/001.bmp .. 016.bmp, cut as "split" cuts them.
platform::Status writeFound(const QString &dir, const QString &name,
                            const sstv::ReceivedPicture &picture, bool frames)
{
    const QDir out(dir);
    if (platform::Status saved =
            platform::savePng(picture.picture, out.filePath(name + QStringLiteral(".png")));
        !saved)
        return saved;
    if (platform::Status noted = platform::writeFileAtomic(
            out.filePath(name + QStringLiteral(".txt")), picture.noteText().toUtf8());
        !noted)
        return noted;
    if (!frames)
        return {};
    const QString frameDir = out.filePath(name);
    if (!QFileInfo(frameDir).isDir() && !out.mkdir(name))
        return platform::fail(FailureKind::Io,
                              QStringLiteral("cannot make the folder %1").arg(shown(frameDir)));
    WorkBox work;
    return movie::splitMosaic(frameDir, work, 1, picture.picture);
}

// "zimvel decode": every recording is read before anything is written, so a file that cannot be
// read ends the run with nothing written; then every picture found is written.
Outcome decode(const QStringList &recordings, const QString &dir, std::optional<sstv::Mode> mode,
               bool frames, const Progress &progress)
{
    if (platform::Status folder = existingFolder(dir); !folder)
        return failed(folder.failure());
    std::vector<Found> found;
    QStringList empty;
    for (const QString &recording : recordings) {
        int shownTenth = -1;
        const QString name = QFileInfo(recording).fileName();
        auto told = [&](double done, double total) {
            if (!progress || total <= 0)
                return true;
            // Every tenth of the recording: a line a few seconds apart, not a flood.
            const int tenth = done >= total ? 10 : int(std::floor(10.0 * (done / total)));
            if (tenth != shownTenth) {
                shownTenth = tenth;
                progress(QStringLiteral("%1: %2%").arg(name).arg(std::min(100, tenth * 10)));
            }
            return true;
        };
        platform::Result<std::vector<sstv::ReceivedPicture>> pictures =
            sstv::decodeRecording(recording, mode, told);
        if (!pictures)
            return failed(pictures.failure());
        if (pictures->empty())
            empty << shown(recording);
        for (sstv::ReceivedPicture &picture : *pictures)
            found.push_back({recording, std::move(picture)});
    }
    if (found.empty())
        return failed(platform::fail(
            FailureKind::NotFound,
            QStringLiteral("no SSTV picture found in %1").arg(empty.join(QStringLiteral(", ")))));
    Outcome outcome;
    for (const QString &recording : empty)
        outcome.err += QStringLiteral("zimvel: no SSTV picture found in %1\n").arg(recording);
    RunNames names;
    for (const Found &one : found) {
        const QString name = names.next(one.recording);
        if (platform::Status written = writeFound(dir, name, one.picture, frames); !written) {
            Outcome stopped = failed(written.failure());
            stopped.out = outcome.out;
            return stopped;
        }
        outcome.out += QStringLiteral("%1: %2, %3\n")
                           .arg(shown(QDir(dir).filePath(name + QStringLiteral(".png"))),
                                QLatin1String(one.picture.mode.name), one.picture.arrivalText());
    }
    return outcome;
}

Outcome runDecode(const QStringList &arguments, const Progress &progress)
{
    const QString outOption = QStringLiteral("--out");
    const QString modeOption = QStringLiteral("--mode");
    const QString framesOption = QStringLiteral("--frames");
    const Parsed parsed = parse(arguments, {outOption, modeOption}, {framesOption});
    if (!parsed.problem.isEmpty() || parsed.words.isEmpty())
        return usageOf(commandNamed("decode"));
    std::optional<sstv::Mode> mode;
    if (const auto given = parsed.options.find(modeOption); given != parsed.options.end()) {
        mode = sstv::modeNamed(given->second);
        if (!mode)
            return notUnderstood(QStringLiteral("no SSTV mode is named '%1'; the modes are %2")
                                     .arg(given->second, modeKeys()));
    }
    const auto out = parsed.options.find(outOption);
    const QString dir = out != parsed.options.end() ? out->second : QDir::currentPath();
    return decode(parsed.words, dir, mode, parsed.options.count(framesOption) > 0, progress);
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
    {"encode", "PICTURE FILE.wav --mode MODE [--rate HZ] [--cw CALL] [--level DBFS]",
     "writes a 640 x 496 picture as the SSTV sound of MODE (pd120, pd180, pd240,\n"
     "p3, p5 or p7), VIS header first: a 16-bit mono WAV file at HZ (8000, 11025,\n"
     "22050, 44100 or 48000; 48000 when not given) for a name ending in .wav, FLAC\n"
     "for .flac, Ogg for .ogg (another ending is refused); --cw sends CALL (at most\n"
     "32 letters, digits and /) in Morse after the picture; the tones' peaks at\n"
     "DBFS (-1 when not given). One line on stdout: the file, the mode, the length",
     runEncode},
    {"decode", "FILE... [--out DIR] [--mode MODE] [--frames]",
     "finds the SSTV pictures in recordings (WAV, FLAC or Ogg; any rate, any\n"
     "channels: the one that carries the signal is taken) and writes each into DIR\n"
     "(the current folder when not given) as FILE.png, then FILE-2.png, ..., with\n"
     "the receiver's note (mode, lines missing, tuning, quality) as FILE.txt beside\n"
     "it; --mode decodes every picture in MODE whatever its VIS says; --frames also\n"
     "cuts each picture into DIR/FILE/001.bmp to 016.bmp as split does. A line for\n"
     "each picture on stdout: the file, the mode, complete or the lines missing",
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
