// Hostile input to every read, without a window: damaged, huge and odd picture files, hostile
// BMP headers, huge pictures on the clipboard, oversized text files and index lists, and the
// size probe's blind spot.
#include "CoreSupport.h"

#include "core/io/FileIo.h"
#include "core/io/TextFile.h"
#include "core/library/FolderIndex.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/RxProcess.h"
#include "core/movie/SavePicture.h"
#include "core/movie/ThumbnailPlay.h"
#include "core/pictures/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QMimeData>
#include <QTest>

#include <climits>
#include <cstdio>
#include <new>

#include <sys/stat.h>
#include <sys/types.h>

using namespace testsupport;

namespace {

void putLe32(QByteArray &bytes, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

// A BMP file: the 14-byte file header and the 40-byte information header with these values,
// then dataBytes of pixel data.
QByteArray bmp(qint64 width, qint64 height, int bits = 24, quint32 offset = 54, int dataBytes = 64,
               quint32 compression = 0)
{
    QByteArray bytes(54 + dataBytes, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLe32(bytes, 2, quint32(bytes.size()));
    putLe32(bytes, 10, offset);
    putLe32(bytes, 14, 40);
    putLe32(bytes, 18, quint32(width));
    putLe32(bytes, 22, quint32(height));
    bytes[26] = 1;
    bytes[28] = char(bits);
    putLe32(bytes, 30, compression);
    return bytes;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    for (int shift : {24, 16, 8, 0})
        chunk += char((quint32(data.size()) >> shift) & 0xff);
    const quint32 crc = crc32(type + data);
    chunk += type + data;
    for (int shift : {24, 16, 8, 0})
        chunk += char((crc >> shift) & 0xff);
    return chunk;
}

// A PNG file that says width x height and holds no pixels: its header, an empty data chunk and
// its end.
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray header;
    for (quint32 v : {width, height})
        for (int shift : {24, 16, 8, 0})
            header += char((v >> shift) & 0xff);
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray()) + pngChunk("IEND", QByteArray());
}

// A real PNG of a picture far too wide: 66176 x 496, a few kilobytes.
QByteArray widePng()
{
    QImage wide(66176, 496, QImage::Format_Mono);
    wide.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!wide.save(&buffer, "PNG"))
        qFatal("cannot make the wide PNG");
    return bytes;
}

// A 640 x 496 JPEG of a busy picture cut after its first third, with an end marker put back
// after the cut when endMarker is set: the toolkit's decoder fills the rest with grey.
QByteArray cutJpeg(bool endMarker)
{
    QImage picture(640, 496, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPG", 90))
        qFatal("cannot make the JPEG");
    QByteArray cut = bytes.left(bytes.size() / 3);
    if (endMarker)
        cut += QByteArray("\xff\xd9", 2);
    return cut;
}

enum class Kind
{
    Bytes,
    Sparse3GB,
    Directory,
    Fifo,
};

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestHostileInput : public QObject
{
    Q_OBJECT
private slots:
    void hostilePictureFiles_data();
    void hostilePictureFiles();
    void hostileBmpHeadersDecodeSafely();
    void clipboardPictureTooLarge_data();
    void clipboardPictureTooLarge();
    void probeAnswersTrueSize();
    void textFilesReadWithLimit();
    void indexIgnoresListLinesBeyondCount();
    void memoryRunningOutEndsTheOperation();
};

void TestHostileInput::hostilePictureFiles_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sparse 3 GB") << Kind::Sparse3GB << QByteArray()
                                 << "it is 3221225472 bytes, too large to read (at most 269484032)";
    QTest::newRow("own BMP header 66176 x 496")
        << Kind::Bytes << bmp(66176, 496)
        << "it is 66176 x 496 pixels, too large to read (at most 8192 x 8192)";
    QTest::newRow("PNG 66176 x 496")
        << Kind::Bytes << widePng() << "it is 66176 x 496 pixels, too large to read";
    QTest::newRow("PNG header 30000 x 30000")
        << Kind::Bytes << pngHeader(30000, 30000) << "it is 30000 x 30000 pixels, too large";
    QTest::newRow("height INT_MIN")
        << Kind::Bytes << bmp(640, INT_MIN) << "it is 640 x 2147483648 pixels, too large to read";
    QTest::newRow("8-bit BMP, height INT_MIN")
        << Kind::Bytes << bmp(16, INT_MIN, 8, 1078) << "cannot read picture";
    QTest::newRow("negative width") << Kind::Bytes << bmp(-640, 496) << "cannot read picture";
    QTest::newRow("width INT_MIN") << Kind::Bytes << bmp(INT_MIN, 2) << "cannot read picture";
    QTest::newRow("truncated") << Kind::Bytes
                               << platform::encodeBmp24(makePicture(640, 496)).left(5000)
                               << "the file is truncated";
    QTest::newRow("JPEG cut short") << Kind::Bytes << cutJpeg(false) << "the file is truncated";
    QTest::newRow("JPEG cut short, end marker put back")
        << Kind::Bytes << cutJpeg(true) << "the file is truncated";
    QTest::newRow("offset past the end")
        << Kind::Bytes << bmp(4, 4, 24, 0xfffffff0u) << "cannot read picture";
    QTest::newRow("a directory") << Kind::Directory << QByteArray() << "it is a directory";
    QTest::newRow("a FIFO") << Kind::Fifo << QByteArray() << "it is not a regular file";
}

void TestHostileInput::hostilePictureFiles()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("01.jpg"));
    switch (kind) {
    case Kind::Bytes:
        writeBytes(path, content);
        break;
    case Kind::Sparse3GB: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(3) << 30));
        break;
    }
    case Kind::Directory:
        QVERIFY(QDir().mkdir(path));
        break;
    case Kind::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    }
    const platform::Result<QImage> loaded = platform::loadPicture(path);
    QVERIFY(!loaded);
    QVERIFY2(loaded.error().startsWith(QStringLiteral("cannot read picture ") + path),
             qPrintable(loaded.error()));
    QVERIFY2(loaded.error().contains(reason), qPrintable(loaded.error()));

    // Stored as a folder's picture, a click on its thumbnail says so and changes nothing.
    SessionFixture f;
    f.savePictures(1);
    const QString stored = f.path(QStringLiteral("folder1/01.jpg"));
    QVERIFY(QFile::remove(stored));
    QVERIFY(QDir().rename(path, stored));
    QFile::remove(f.path(QStringLiteral("001.bmp")));
    movie::thumbnailClick(*f.session, 1, true);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(reason), qPrintable(f.dialogs.messages.first()));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
}

void TestHostileInput::hostileBmpHeadersDecodeSafely()
{
    // Every combination of extreme header values: the reader refuses or reads, within the
    // limits, and the sanitizer build sees no overflow and no read out of bounds.
    const QList<qint64> sides = {0, 1, -1, 3, -3, 8192, 8193, 65536 + 640, INT_MAX, INT_MIN};
    const QList<quint32> offsets = {0, 14, 54, 118, 0x7fffffff, 0xffffffff};
    const QList<int> depths = {0, 1, 4, 8, 16, 24, 32};
    int read = 0;
    // The toolkit's reader warns of each impossible offset; the verdict is what counts here.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type != QtWarningMsg)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        });
    for (qint64 width : sides)
        for (qint64 height : sides)
            for (quint32 offset : offsets)
                for (int bits : depths) {
                    const QByteArray bytes = bmp(width, height, bits, offset, 96);
                    const platform::Result<QImage> picture =
                        platform::decodePicture(bytes, QStringLiteral("header"));
                    if (!picture)
                        continue;
                    ++read;
                    QVERIFY(picture->width() <= platform::MaxPictureSide);
                    QVERIFY(picture->height() <= platform::MaxPictureSide);
                }
    qInstallMessageHandler(previous);
    // Only the small sides with their pixels present read as pictures.
    QVERIFY(read > 0);
}

void TestHostileInput::clipboardPictureTooLarge_data()
{
    QTest::addColumn<QString>("operation"); // "save" or "PROCESS RX PIC."
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: read as a picture
    QByteArray mosaicPng;
    {
        QBuffer buffer(&mosaicPng);
        buffer.open(QIODevice::WriteOnly);
        makeMosaic(2).save(&buffer, "PNG");
    }
    const QByteArray wide = widePng();
    for (const char *operation : {"save", "process"}) {
        QTest::addRow("%s: PNG 30000 x 30000", operation)
            << operation << "image/png" << pngHeader(30000, 30000)
            << "it is 30000 x 30000 pixels, too large to read (at most 8192 x 8192)";
        QTest::addRow("%s: PNG 66176 x 496", operation)
            << operation << "image/png" << wide << "it is 66176 x 496 pixels, too large to read";
        QTest::addRow("%s: BMP height INT_MIN", operation)
            << operation << "image/bmp" << bmp(640, INT_MIN)
            << "it is 640 x 2147483648 pixels, too large to read";
        QTest::addRow("%s: a mosaic as PNG", operation)
            << operation << "image/png" << mosaicPng << QString();
    }
}

void TestHostileInput::clipboardPictureTooLarge()
{
    QFETCH(QString, operation);
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    SessionFixture f;
    auto data = std::make_unique<QMimeData>();
    data->setData(type, bytes);
    f.clipboard.setMimeData(std::move(data));
    if (operation == QLatin1String("save"))
        movie::saveReceivedPicture(*f.session);
    else
        QCOMPARE(movie::processRx(*f.session), message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
        QVERIFY(
            samePixels(f.session->fullPicture(), makeMosaic(2), QStringLiteral("clipboard-png")));
        return;
    }
    // "too large", never "no picture on the clipboard"; nothing stored, nothing split.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().startsWith(
                 QStringLiteral("cannot read the picture on the clipboard: ")),
             qPrintable(f.dialogs.messages.first()));
    QVERIFY2(f.dialogs.messages.first().contains(message), qPrintable(f.dialogs.messages.first()));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray());
    QVERIFY(!QFile::exists(f.path(QStringLiteral("001.bmp"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("0001.bmp"))));
}

void TestHostileInput::probeAnswersTrueSize()
{
    QTemporaryDir dir;
    // 66176 is 65536 + 640: the header's low 16 bits read 640.
    const QImage wide = makePicture(66176, 1);
    const platform::Result<QSize> probed = movie::probePictureSize(dir.path(), wide);
    QVERIFY(probed);
    QCOMPARE(*probed, QSize(66176, 1));
    QCOMPARE(movie::wrongSizeMessage(movie::saveSizeCheck(), *probed),
             QStringLiteral("WRONG SIZE PICTURE 0N CLIPBOARD 66176 X 1 SHOULD BE 640 X 496"));
    // The probe file still holds the picture's header as written.
    const QByteArray header = readBytes(movie::probeFilePath(dir.path())).left(54);
    QCOMPARE(int(uchar(header[18]) | uchar(header[19]) << 8), 640);
}

void TestHostileInput::textFilesReadWithLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file1c"));
    {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(platform::MaxTextFileBytes + 1));
    }
    const platform::Result<QStringList> items = platform::readItemsLimited(path);
    QVERIFY(!items);
    QCOMPARE(items.error(), QStringLiteral("cannot read %1: it is 1048577 bytes, too large to read "
                                           "(at most 1048576)")
                                .arg(path));
    QVERIFY(platform::readItems(path).isEmpty());
    // A missing file is no items; a FIFO is refused without waiting for a writer.
    QVERIFY(platform::readItemsLimited(dir.filePath(QStringLiteral("missing")))->isEmpty());
    const QString fifo = dir.filePath(QStringLiteral("file1b"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QVERIFY(!platform::readItemsLimited(fifo));

    // An index file that large makes the save refuse the folder, naming it.
    SessionFixture f;
    f.savePictures(1);
    {
        QFile big(f.path(QStringLiteral("file1d")));
        QVERIFY(big.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(big.resize(qint64(40) << 30));
    }
    f.dialogs.messages.clear();
    f.clipboard.setImage(makeMosaic(2));
    movie::saveReceivedPicture(*f.session);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("too large to read")),
             qPrintable(f.dialogs.messages.first()));
    QCOMPARE(readBytes(f.path(QStringLiteral("file1b"))), QByteArray(" 1\r\n"));
}

void TestHostileInput::indexIgnoresListLinesBeyondCount()
{
    SessionFixture f;
    f.savePictures(2);
    // A save stopped before its count was written: the third line and pair are there.
    writeBytes(f.path(QStringLiteral("file1c")), "01.bmp\r\n02.bmp\r\n03.bmp\r\n");
    writeBytes(f.path(QStringLiteral("file1d")), "01.jpg\r\n02.jpg\r\n03.jpg\r\n");
    QVERIFY(QFile::copy(f.path(QStringLiteral("folder1/02.bmp")),
                        f.path(QStringLiteral("folder1/03.bmp"))));
    f.session->selectFolder(1);
    QCOMPARE(f.state().index.thumbNames, (QStringList{"01.bmp", "02.bmp"}));
    QCOMPARE(f.state().index.fullNames, (QStringList{"01.jpg", "02.jpg"}));
    // The third thumbnail box shows nothing.
    QCOMPARE(f.state().stripIndex, (std::array<int, 3>{1, 2, 0}));
}

void TestHostileInput::memoryRunningOutEndsTheOperation()
{
    platform::ScriptedDialogs dialogs;
    bool after = false;
    platform::runOperation(dialogs, [] { throw std::bad_alloc(); });
    platform::runOperation(dialogs, [&] { after = true; });
    QCOMPARE(dialogs.messages, QStringList{platform::outOfMemoryMessage()});
    QVERIFY(after);
}

QTEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
