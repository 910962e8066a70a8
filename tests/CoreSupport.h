#pragma once

#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/session/Session.h"
#include "core/sstv/Listener.h"
#include "core/sstv/SoundInput.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <vector>

namespace testsupport {

// The colour of cell k (1..16) of the test mosaic: each cell has its own.
QColor cellColour(int k);

// A 640 x 496 mosaic drawn in code: every cell filled with its own colour, with a mark (a small
// white square whose position depends on k) so that a mirrored or shifted cell shows too.
// variant shifts the colours, so different mosaics can be told apart (cell k of variant v has
// the colour of cell k + v).
QImage makeMosaic(int variant = 0);

// How far apart two pictures are: the mean difference of their channels, 0 to 255 (255 when
// their sizes differ).
double meanDifference(const QImage &a, const QImage &b);

// A plain picture of any size in one colour.
QImage makePicture(int width, int height, QColor colour = Qt::darkGreen);

// Compares two pictures pixel for pixel (RGB); on a mismatch writes both beside the test's
// output as <label>-actual.png and <label>-expected.png and returns false.
bool samePixels(const QImage &actual, const QImage &expected, const QString &label);

// Reads a picture file as the program does; a null image when it cannot be read.
QImage picture(const QString &path);

// Writes a file with the given bytes, creating or replacing it.
void writeBytes(const QString &path, const QByteArray &bytes);
QByteArray readBytes(const QString &path);

// Points the user's home directory, where the browsing lists start, at home for the rest of the
// test program, so that no test lists or touches the real one. Call it in initTestCase.
void useTestHome(const QTemporaryDir &home);

// A sound input in place of a sound card: the test feeds it samples (a rendered transmission),
// which it hands out as a device does, a read at a time; it can refuse to start or fail later.
class FakeInput : public sstv::SoundInput
{
    Q_OBJECT
public:
    explicit FakeInput(int rate = 8000) : m_rate(rate) {}
    platform::Status start() override;
    void stop() override { m_started = false; }
    int sampleRate() const override { return m_rate; }
    QString deviceName() const override { return QStringLiteral("Fake input"); }
    qint64 read(qint16 *out, qint64 max) override;

    // Queues samples and tells that they arrived (in bites of at most a second each).
    void feed(const std::vector<qint16> &samples);
    // The device goes away.
    void breakDown();
    bool started() const { return m_started; }

    bool refuseStart = false;

private:
    int m_rate;
    bool m_started = false;
    std::deque<qint16> m_waiting;
};

// Waits, the event loop running, until the listener's receiver has taken everything sent to it
// and every picture it found has been reported; false after timeoutMs.
[[nodiscard]] bool caughtUp(const sstv::Listener &listener, int timeoutMs = 60000);

// The SSTV sound of a picture in a mode at a rate, whole.
std::vector<qint16> renderedSignal(const QImage &picture, const QString &mode, int rate);

// A session over a fresh homeDir, with a fake clipboard and scripted dialogs, and no window:
// what the operations do is read from the files, the fakes and the session's state. Playback's
// pauses are recorded instead of waited for. Folder 1 is selected, as at the program's start.
struct SessionFixture
{
    SessionFixture();
    ~SessionFixture();
    QString home() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }
    MainState &state() { return session->state(); }
    // Stores count mosaics into the selected folder as "save" does; picture k is makeMosaic(k)
    // (k counted on from the pictures already there). Leaves the clipboard holding the last one.
    void savePictures(int count);

    QTemporaryDir dir;
    platform::FakeClipboard clipboard;
    platform::ScriptedDialogs dialogs;
    QList<qint64> pauses;
    std::unique_ptr<Session> session;
};

} // namespace testsupport
