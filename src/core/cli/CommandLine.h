#pragma once

#include "core/io/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The program's command line, for batch work and scripts: the movie operations of the windows
// run on picture files and frame folders the caller names, without a display, a window, the
// clipboard or the program folder (no lock is taken and nothing is written there).
//
//   zimvel split PICTURE DIR            a received mosaic cut into 001.bmp .. 016.bmp in DIR
//   zimvel assemble DIR PICTURE         frames 001 .. 016 of DIR drawn into the TX picture
//   zimvel zoom PICTURE EFFECT DIR      a zoom movie cut from a 320 x 256 still into DIR
//   zimvel zoom --list                  the effects' short names and captions
//   zimvel gif DIR FILE.gif [--speed N] the frame run of DIR as an animated GIF
//   zimvel encode PICTURE FILE.wav --mode MODE [--rate HZ] [--cw CALL]
//                                       a 640 x 496 picture as SSTV sound
//   zimvel decode FILE... [--out DIR] [--mode MODE] [--frames]
//                                       every SSTV picture in recordings, as PNG and a note
//   zimvel COMMAND --help               that command's help
//   zimvel --help | --version
//
// "--" ends the options. A file a command writes is checked before anything is written
// (platform::checkWriteTarget): a link, a FIFO, a device, a folder, a read-only file or one of
// the command's own inputs is refused.
namespace cli {

// The exit status of a run.
enum class Exit : int
{
    Done = 0,
    Failed = 1,        // the operation failed; stderr says what
    NotUnderstood = 2, // an unknown command or option, or a wrong number of arguments
};

// What one run of the command line ends with.
struct Outcome
{
    Exit status = Exit::Done;
    QString out; // for stdout
    QString err; // for stderr: one line when the run did not succeed, empty otherwise
    // The kind of what failed, when an operation failed.
    std::optional<platform::FailureKind> failure;
};

// True when the arguments (the program's name left out) ask for the command line: a first
// argument that is a word, not an option, or --help, -h or --version. No arguments, or options
// the toolkit takes ("-platform xcb", "-style fusion"), start the window.
bool wantsCommandLine(const QStringList &arguments);

// Where a long command stands, one line at a time ("night.wav: 40%"), for stderr while it runs.
using Progress = std::function<void(const QString &line)>;

// Runs the command the arguments name (the program's name left out). Needs a QCoreApplication
// for the toolkit's picture readers, nothing more. progress, when given, is told how a long
// command (decode) goes; nothing of it is in the outcome.
Outcome run(const QStringList &arguments, const Progress &progress = {});

// "zimvel 0.1": the program's name and version.
QString versionText();

} // namespace cli
