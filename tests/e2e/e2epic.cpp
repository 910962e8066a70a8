// Picture helper for the end-to-end scripts: draws test mosaics and checks the pictures the
// program writes, shows and puts on the clipboard. No display needed.
//
//   e2epic mosaic OUT.png SEED
//       a 640 x 496 mosaic: cell k (1 = bottom-left .. 16 = top-right) is filled with
//       cellColour(k, SEED) and carries a white 20 x 20 mark near its top-left corner, so a
//       frame cut from the wrong cell, or turned upside down, shows.
//   e2epic size FILE
//       prints WIDTHxHEIGHT
//   e2epic frame FILE K SEED [WIDTHxHEIGHT ...]
//       FILE is frame K of mosaic SEED: one of the given sizes (160x124 if none), cell K's
//       colour, the mark in the top-left corner and nowhere else.
//   e2epic thumb FILE SEED
//       FILE is the 160 x 120 thumbnail of mosaic SEED: the whole mosaic squeezed into
//       164 x 124, of which the top-left 160 x 120 is kept.
//   e2epic same A B
//       A and B have the same size and the same pixels (alpha ignored).
//   e2epic region A AX AY B BX BY W H
//       the W x H pixels of A at (AX, AY) equal those of B at (BX, BY) within a small tolerance.
//
// Exit status: 0 when the check holds, 1 when it does not (with the reason on stderr), 2 on
// a usage error or an unreadable file.

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// The grid is worked out here again on purpose, not taken from the program's code: the tests
// check the program's geometry against this independent reading of it.
constexpr int MosaicWidth = 640;
constexpr int MosaicHeight = 496;
constexpr int CellWidth = 160;
constexpr int CellHeight = 124;
constexpr int MarkOffset = 10;
constexpr int MarkSize = 20;
constexpr int Tolerance = 6; // per colour channel

int fail(const QString &why)
{
    std::fprintf(stderr, "e2epic: %s\n", qPrintable(why));
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: e2epic mosaic|size|frame|thumb|same|region ...\n");
    return 2;
}

// Sixteen saturated hues a 22.5 degree step apart; the seed turns the wheel, so two mosaics of
// different seeds give every cell a different colour.
QColor cellColour(int k, int seed)
{
    const int hue = ((k - 1) * 360 / 16 + seed * 11) % 360;
    const int value = k % 2 ? 230 : 170;
    return QColor::fromHsv(hue, 255, value);
}

QRect cellRect(int k)
{
    const int row = (k - 1) / 4;    // from the bottom
    const int column = (k - 1) % 4; // from the left
    return QRect(CellWidth * column, MosaicHeight - CellHeight * (row + 1), CellWidth, CellHeight);
}

QImage drawMosaic(int seed)
{
    QImage mosaic(MosaicWidth, MosaicHeight, QImage::Format_RGB32);
    QPainter painter(&mosaic);
    for (int k = 1; k <= 16; ++k) {
        const QRect cell = cellRect(k);
        painter.fillRect(cell, cellColour(k, seed));
        painter.fillRect(
            QRect(cell.topLeft() + QPoint(MarkOffset, MarkOffset), QSize(MarkSize, MarkSize)),
            Qt::white);
    }
    return mosaic;
}

bool load(const QString &path, QImage *image)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    *image = reader.read();
    if (image->isNull()) {
        std::fprintf(stderr, "e2epic: cannot read %s: %s\n", qPrintable(path),
                     qPrintable(reader.errorString()));
        return false;
    }
    *image = image->convertToFormat(QImage::Format_RGB32);
    return true;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= Tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= Tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= Tolerance;
}

QString colourText(QRgb c)
{
    return QStringLiteral("#%1%2%3")
        .arg(qRed(c), 2, 16, QLatin1Char('0'))
        .arg(qGreen(c), 2, 16, QLatin1Char('0'))
        .arg(qBlue(c), 2, 16, QLatin1Char('0'));
}

QString sizeText(QSize s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Checks the pixel at p of image against the expected colour.
bool pixelIs(const QImage &image, QPoint p, QRgb expected, const QString &what, QString *why)
{
    const QRgb got = image.pixel(p);
    if (near(got, expected))
        return true;
    *why = QStringLiteral("%1: pixel (%2,%3) is %4, expected %5")
               .arg(what)
               .arg(p.x())
               .arg(p.y())
               .arg(colourText(got), colourText(expected));
    return false;
}

int checkFrame(const QString &path, int k, int seed, const QStringList &sizes)
{
    QImage frame;
    if (!load(path, &frame))
        return 2;
    if (!sizes.contains(sizeText(frame.size())))
        return fail(QStringLiteral("%1 is %2, expected %3")
                        .arg(path, sizeText(frame.size()), sizes.join(QStringLiteral(" or "))));
    // Points in frame coordinates scaled from the 160 x 124 cell: inside the mark, the middle,
    // and the other three corners, which must all be the cell's own colour.
    const double sx = frame.width() / double(CellWidth);
    const double sy = frame.height() / double(CellHeight);
    auto at = [&](int x, int y) { return QPoint(int(x * sx), int(y * sy)); };
    const QRgb colour = cellColour(k, seed).rgb();
    const QString what = QStringLiteral("%1 (frame %2)").arg(path).arg(k);
    QString why;
    if (!pixelIs(frame, at(MarkOffset + MarkSize / 2, MarkOffset + MarkSize / 2),
                 qRgb(255, 255, 255), what + QStringLiteral(" mark"), &why) ||
        !pixelIs(frame, at(80, 62), colour, what, &why) ||
        !pixelIs(frame, at(150, 6), colour, what, &why) ||
        !pixelIs(frame, at(6, 118), colour, what, &why) ||
        !pixelIs(frame, at(150, 118), colour, what, &why))
        return fail(why);
    return 0;
}

int checkThumb(const QString &path, int seed)
{
    QImage thumb;
    if (!load(path, &thumb))
        return 2;
    if (thumb.size() != QSize(160, 120))
        return fail(QStringLiteral("%1 is %2, expected 160x120").arg(path, sizeText(thumb.size())));
    // Thumbnail pixel (x, y) shows mosaic pixel (x * 640 / 164, y * 496 / 124). Check the middle
    // of each whole cell the thumbnail holds, away from the marks and the cell borders.
    const QSize squeezed(164, 124);
    QString why;
    for (int k = 1; k <= 16; ++k) {
        const QRect cell = cellRect(k);
        const QPoint middle = cell.center() + QPoint(20, 20);
        const QPoint p(middle.x() * squeezed.width() / MosaicWidth,
                       middle.y() * squeezed.height() / MosaicHeight);
        if (!thumb.rect().contains(p))
            continue;
        if (!pixelIs(thumb, p, cellColour(k, seed).rgb(),
                     QStringLiteral("%1 (cell %2)").arg(path).arg(k), &why))
            return fail(why);
    }
    return 0;
}

int checkRegion(const QImage &a, QPoint pa, const QImage &b, QPoint pb, QSize size,
                const QString &what)
{
    if (!a.rect().contains(QRect(pa, size)) || !b.rect().contains(QRect(pb, size)))
        return fail(QStringLiteral("%1: region %2 does not fit the pictures (%3 and %4)")
                        .arg(what, sizeText(size), sizeText(a.size()), sizeText(b.size())));
    int bad = 0;
    QString first;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb ca = a.pixel(pa + QPoint(x, y));
            const QRgb cb = b.pixel(pb + QPoint(x, y));
            if (!near(ca, cb) && bad++ == 0)
                first = QStringLiteral("(%1,%2) is %3 against %4")
                            .arg(x)
                            .arg(y)
                            .arg(colourText(ca), colourText(cb));
        }
    }
    if (bad)
        return fail(QStringLiteral("%1: %2 of %3 pixels differ, first at %4")
                        .arg(what)
                        .arg(bad)
                        .arg(size.width() * size.height())
                        .arg(first));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    auto number = [&](int i) { return args.at(i).toInt(); };

    if (command == QLatin1String("mosaic") && args.size() == 2) {
        if (!drawMosaic(number(1)).save(args.at(0), "PNG")) {
            std::fprintf(stderr, "e2epic: cannot write %s\n", qPrintable(args.at(0)));
            return 2;
        }
        return 0;
    }
    if (command == QLatin1String("size") && args.size() == 1) {
        QImage image;
        if (!load(args.at(0), &image))
            return 2;
        std::printf("%s\n", qPrintable(sizeText(image.size())));
        return 0;
    }
    if (command == QLatin1String("frame") && args.size() >= 3) {
        QStringList sizes = args.mid(3);
        if (sizes.isEmpty())
            sizes << QStringLiteral("160x124");
        return checkFrame(args.at(0), number(1), number(2), sizes);
    }
    if (command == QLatin1String("thumb") && args.size() == 2)
        return checkThumb(args.at(0), number(1));
    if (command == QLatin1String("same") && args.size() == 2) {
        QImage a, b;
        if (!load(args.at(0), &a) || !load(args.at(1), &b))
            return 2;
        if (a.size() != b.size())
            return fail(QStringLiteral("%1 is %2 but %3 is %4")
                            .arg(args.at(0), sizeText(a.size()), args.at(1), sizeText(b.size())));
        return checkRegion(a, {}, b, {}, a.size(),
                           args.at(0) + QStringLiteral(" against ") + args.at(1));
    }
    if (command == QLatin1String("region") && args.size() == 8) {
        QImage a, b;
        if (!load(args.at(0), &a) || !load(args.at(3), &b))
            return 2;
        return checkRegion(a, QPoint(number(1), number(2)), b, QPoint(number(4), number(5)),
                           QSize(number(6), number(7)),
                           args.at(0) + QStringLiteral(" against ") + args.at(3));
    }
    return usage();
}
