/*
 * Helpers shared by the core tests: pictures drawn in code and compared, files written and read, a
 * temporary home, a scripted session, and a fake sound input fed with rendered SSTV sound. The
 * session fixture builds its Session over the temporary directory, sends its messages to the
 * scripted dialogs and prepares the program folder before selecting folder 1. FakeInput hands out
 * samples only after start() has succeeded: feed() queues them in one-second chunks and signals
 * each chunk, and read() drains the queue in order.
 */
#include "CoreSupport.h"

#include "core/sstv/SstvSignal.h"

#include "core/library/HomeDir.h"
#include "core/movie/SavePicture.h"
#include "core/pictures/PictureFile.h"

#include <QFile>
#include <QPainter>
#include <QTest>

namespace testsupport {

QImage picture(const QString &path)
{
    platform::Result<QImage> loaded = platform::loadPicture(path);
    // On failure the error text is dropped and a null image is returned, which callers notice by
    // its empty size.
    return loaded ? std::move(loaded).value() : QImage();
}

// Hue steps by 22.5 degrees per cell (k = 16 gives 337), and brightness cycles 140, 180, 220, 100
// with k % 4, so neighbouring hues also differ in value.
QColor cellColour(int k)
{
    // Distinct, saturated colours far apart from each other and from white.
    return QColor::fromHsv((k - 1) * 360 / 16, 255, 100 + (k % 4) * 40).toRgb();
}

QImage makeMosaic(int variant)
{
    QImage mosaic(640, 496, QImage::Format_RGB32);
    QPainter painter(&mosaic);
    for (int k = 1; k <= 16; ++k) {
        // Cells fill from the bottom row upwards, left to right: k = 1 sits at (0, 372), k = 5 at
        // (0, 248), k = 16 at (480, 0).
        const int row = (k - 1) / 4;
        const int column = (k - 1) % 4;
        const QRect cell(160 * column, 372 - 124 * row, 160, 124);
        // With variant 1, cell 16 takes colour 1; a variant of 16 repeats variant 0.
        painter.fillRect(cell, cellColour((k - 1 + variant) % 16 + 1));
        // The largest offset, for k = 16, is 4 + 120 = 124 across and 4 + 60 = 64 down. The
        // 6-pixel square therefore always stays inside its 160 x 124 cell.
        painter.fillRect(QRect(cell.left() + 4 + 8 * (k - 1), cell.top() + 4 + 4 * (k - 1), 6, 6),
                         Qt::white);
    }
    return mosaic;
}

QImage makePicture(int width, int height, QColor colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

bool samePixels(const QImage &actual, const QImage &expected, const QString &label)
{
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    // A size mismatch skips the loop entirely; the loop otherwise stops at the first differing
    // pixel. Alpha is masked out.
    bool same = a.size() == e.size();
    for (int y = 0; same && y < a.height(); ++y) {
        for (int x = 0; same && x < a.width(); ++x)
            same = (a.pixel(x, y) & 0xffffff) == (e.pixel(x, y) & 0xffffff);
    }
    if (!same) {
        actual.save(label + QStringLiteral("-actual.png"));
        expected.save(label + QStringLiteral("-expected.png"));
    }
    return same;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // qFatal ends the whole test program, not just the current test.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void useTestHome(const QTemporaryDir &home)
{
    if (!home.isValid())
        qFatal("no temporary home directory");
    qputenv("HOME", QFile::encodeName(home.path()));
}

// Session is constructed after dir, clipboard and dialogs because it is declared after them in the
// struct.
SessionFixture::SessionFixture()
    : session(std::make_unique<Session>(dir.path(), clipboard, dialogs))
{
    session->setPause([this](qint64 steps) { pauses << steps; });
    // The operator's messages land in the scripted dialogs, as the main window shows them.
    QObject::connect(session.get(), &Session::messageShown,
                     [this](const QString &text) { dialogs.message(text); });
    // The program folder as the first start leaves it.
    if (platform::Status ready = store::firstRunCheck(dir.path()); !ready)
        qFatal("cannot set up %s: %s", qPrintable(dir.path()), qPrintable(ready.error()));
    // This comes after firstRunCheck so that the folder exists when it is selected.
    session->selectFolder(1);
}

SessionFixture::~SessionFixture() = default;

void SessionFixture::savePictures(int count)
{
    // With 3 pictures already stored and count 2, the mosaics added are 4 and 5.
    const int before = state().index.count();
    for (int k = before + 1; k <= before + count; ++k) {
        clipboard.setImage(makeMosaic(k));
        movie::saveReceivedPicture(*session);
    }
}

platform::Status FakeInput::start()
{
    // The input stays unstarted, so a later feed() queues nothing.
    if (refuseStart)
        return platform::fail(platform::FailureKind::Io,
                              QStringLiteral("cannot listen to the sound input Fake input: busy"));
    m_started = true;
    return {};
}

qint64 FakeInput::read(qint16 *out, qint64 max)
{
    qint64 n = 0;
    // Returns fewer than max samples when the queue runs dry, and 0 when it is empty.
    while (n < max && !m_waiting.empty()) {
        out[n++] = m_waiting.front();
        m_waiting.pop_front();
    }
    return n;
}

void FakeInput::feed(const std::vector<qint16> &samples)
{
    // Chunks are m_rate samples long: at 8000 Hz, 20000 samples arrive as 8000, 8000 and 4000,
    // with three signals. If a slot stops the input or breaks it down, the remaining chunks are
    // dropped.
    for (size_t at = 0; at < samples.size() && m_started; at += size_t(m_rate)) {
        const size_t end = std::min(samples.size(), at + size_t(m_rate));
        m_waiting.insert(m_waiting.end(), samples.begin() + qsizetype(at),
                         samples.begin() + qsizetype(end));
        emit arrived();
    }
}

void FakeInput::breakDown()
{
    // Cleared before the signal, so a feed() still running in the loop stops queueing.
    m_started = false;
    emit failed(QStringLiteral("the sound input Fake input stopped: it was unplugged"));
}

bool caughtUp(const sstv::Listener &listener, int timeoutMs)
{
    // qWaitFor keeps processing events while it polls.
    return QTest::qWaitFor([&] { return listener.isCaughtUp(); }, timeoutMs);
}

std::vector<qint16> renderedSignal(const QImage &picture, const QString &mode, int rate)
{
    sstv::SignalOptions options;
    options.sampleRate = rate;
    platform::Result<sstv::Transmission> t =
        sstv::Transmission::create(picture, *sstv::modeNamed(mode), options);
    if (!t)
        qFatal("cannot make a transmission: %s", qPrintable(t.error()));
    return t->renderAll();
}

// How far apart two pictures are: the mean difference of their channels, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Black against white gives 255 * 3 per pixel over 3 * pixels, which is 255.
    return sum / (3.0 * x.width() * x.height());
}

} // namespace testsupport
