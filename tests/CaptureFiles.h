#pragma once

// Capture folders for the imports: numbered runs of pictures as a video capture card or a slide
// show leaves them, each picture telling which file it came from.
#include "CoreSupport.h"

#include <QDir>
#include <QList>
#include <QPainter>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Capture picture k: its own size and colour, with a mark, so a frame from the wrong file,
// scaled or cut, shows.
inline QImage capturePicture(int k)
{
    QImage picture(96 + k, 72 + (k % 5), QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((k * 37) % 360, 200, 120 + (k * 13) % 120));
    QPainter painter(&picture);
    painter.fillRect(QRect(k % 50, 10, 8, 8), Qt::white);
    return picture;
}

struct CaptureFile
{
    QString name;
    int picture; // 0: not a picture at all
};

// A capture folder beside the program folder.
struct Capture
{
    explicit Capture(const QList<CaptureFile> &files)
    {
        for (const CaptureFile &file : files) {
            const QString path = dir.filePath(file.name);
            if (file.picture == 0)
                writeBytes(path, QByteArray("not a picture at all"));
            else if (!capturePicture(file.picture).save(path, "PNG"))
                qFatal("cannot write %s", qPrintable(path));
        }
    }
    QTemporaryDir dir;
};

// count files named by pattern (%1: four digits) from number first on, picture k in file k.
inline QList<CaptureFile> run(const QString &pattern, int first, int count)
{
    QList<CaptureFile> files;
    for (int k = first; k < first + count; ++k)
        files << CaptureFile{pattern.arg(k, 4, 10, QLatin1Char('0')), k};
    return files;
}

// The frame files (001.bmp ...) in the program folder, sorted.
inline QStringList framesIn(const QString &home)
{
    QStringList frames = QDir(home).entryList({QStringLiteral("[0-9][0-9][0-9].bmp")}, QDir::Files);
    frames.sort();
    return frames;
}

} // namespace testsupport
