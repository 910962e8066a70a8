#pragma once

#include "core/io/Result.h"
#include "core/movie/MovieFormat.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QDateTime;

namespace movie {

// A movie on disk is a frame run: 001.bmp, 002.bmp, ... directly in homeDir, frame 1 first,
// without gaps, at most MaxFrames long.

QString frameFileName(int n);
QString frameFilePath(const QString &homeDir, int n);

// The length of the frame run in dir: frames 001.bmp, 002.bmp, ... up to the first number with
// nothing under its name, at most MaxFrames; 0 without a 001.bmp. Nothing is created or opened.
int frameRunLength(const QString &dir);

// True when 001.bmp exists in homeDir and holds at least one byte. A missing 001.bmp is
// created empty, so an absent run leaves an empty 001.bmp behind.
bool frameRunPresent(const QString &homeDir);

// The frame run as it lies on disk: each frame file's device, inode, size and modification time
// (every write of a frame renames a new file into place, so any change shows). Equal stamps are
// the same run, untouched.
struct RunStamp
{
    std::vector<std::array<qint64, 4>> files;
    bool operator==(const RunStamp &) const = default;
};
RunStamp stampRun(const QString &homeDir);

// Where frame runs are kept before a picture the program took by itself replaces them:
// homeDir/kept-frames.
QString keptFramesDir(const QString &homeDir);

// Copies the frame run (001.bmp and on) into a new folder kept-frames/<yyyyMMdd_HHmmss> (then
// _2, _3, ... for the same second); the value is that folder. Nothing is written over, and the
// run itself is not touched. Every frame is read before the folder is made.
platform::Result<QString> keepFrameRun(const QString &homeDir, const QDateTime &now);

// The probe file, a scratch copy of the picture last probed.
QString probeFilePath(const QString &homeDir);

// Writes picture as a BMP to the probe file "0001.bmp" (left in homeDir, as the program always
// has) and gives the picture's size for the size checks. Fails when the probe file cannot be
// written: an operation that probes changes nothing else before it.
platform::Result<QSize> probePictureSize(const QString &homeDir, const QImage &picture);

// A size check built on the probe: the refusal is firstText, the probed size as "W X H", lastText.
struct SizeCheck
{
    QString firstText;
    QSize expected;
    QString lastText;
};
SizeCheck rxSizeCheck();   // a received picture to split: 640 x 496
SizeCheck saveSizeCheck(); // a received picture to store: 640 x 496
QString wrongSizeMessage(const SizeCheck &check, QSize probed);

} // namespace movie
