// Speed of the movie operations, measured in process over a main window built offscreen on a
// fresh homeDir, with an in-memory clipboard and scripted dialogs.
//
//   zimvel_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//   zimvel_bench --peak-memory      (split and play once, then print the peak resident size)
//   zimvel_bench --gif-frames DIR COUNT   (see bench_gif.cpp)
//   zimvel_bench --gif-psnr DIR FILE.gif  (see bench_gif.cpp)
//
// Every benchmark measures wall-clock time: the operations spend much of it writing and
// reading files, and the operator waits for all of it.

#include "bench_gif.h"

#include "ui/main/MainWindow.h"
#include "core/movie/FrameFiles.h"
#include "core/movie/Mosaic.h"
#include "core/movie/Playback.h"
#include "core/movie/RxProcess.h"
#include "core/movie/SavePicture.h"
#include "core/movie/UnreceivedRows.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "core/io/Memory.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "ui/widgets/StretchImageView.h"
#include "core/session/Session.h"
#include "core/library/FolderIndex.h"
#include "core/transmit/FrameResize.h"
#include "core/transmit/TxPicture.h"
#include "core/transmit/ZoomEffects.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <stdlib.h> // mkdtemp
#include <unistd.h> // sync

namespace {

// A received mosaic: every cell in its own colour with a small white mark, so the frames are
// not trivially alike.
QImage makeMosaic()
{
    QImage mosaic(movie::MosaicWidth, movie::MosaicHeight, QImage::Format_RGB32);
    QPainter painter(&mosaic);
    for (int k = 1; k <= movie::FramesPerMosaic; ++k) {
        const QRect cell = movie::mosaicCell(k);
        painter.fillRect(cell, QColor::fromHsv((k - 1) * 360 / 16, 255, 100 + (k % 4) * 40));
        painter.fillRect(QRect(cell.left() + 4 + 8 * (k - 1), cell.top() + 4 + 4 * (k - 1), 6, 6),
                         Qt::white);
    }
    return mosaic;
}

// The main window over its own temporary homeDir, shown offscreen as the operator sees it.
// Playback does not wait between frames.
struct Home
{
    Home()
    {
        if (!dir.isValid())
            std::abort();
        restart();
    }

    // A new start of the program over the same homeDir: the work box is back at 160 x 124.
    void restart()
    {
        window.reset();
        window = std::make_unique<MainWindow>(dir.path(), clipboard, dialogs);
        window->setPauseFunction([](qint64) {});
        window->show();
        QCoreApplication::processEvents();
    }

    QString home() const { return dir.path(); }
    Session &session() { return window->session(); }
    MainState &state() { return window->state(); }

    // Saves count copies of the mosaic into folder 1 as the "save" button does. Returns false
    // when one of them was refused.
    bool fillFolder(int count)
    {
        if (state().folderNumber() != 1)
            window->session().selectFolder(1);
        clipboard.setImage(makeMosaic());
        for (int i = 0; i < count; ++i)
            movie::saveReceivedPicture(session());
        return dialogs.messages.isEmpty() && state().index.count() == count;
    }

    QTemporaryDir dir;
    platform::FakeClipboard clipboard;
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

std::string firstMessage(const platform::ScriptedDialogs &dialogs)
{
    return dialogs.messages.isEmpty() ? std::string("no message")
                                      : dialogs.messages.first().toStdString();
}

// Frame width 160: the work box as the program starts. Frame width 164: the work box after a
// "save" in the same session, when every cell is stretched to 164 x 124.
void prepareWorkBox(Home &h, int frameWidth)
{
    h.state().workBox.outer = QSize(frameWidth, movie::CellHeight);
}

// A mosaic on the clipboard cut into frames 001 to 016.
void BM_SplitMosaic(benchmark::State &state)
{
    Home h;
    prepareWorkBox(h, int(state.range(0)));
    h.clipboard.setImage(makeMosaic());
    for (auto _ : state) {
        if (platform::Status split = movie::splitMosaic(h.home(), h.state().workBox, 1, h.clipboard.image()); !split) {
            state.SkipWithError(split.error().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_SplitMosaic)
    ->ArgName("frame_width")
    ->Arg(160)
    ->Arg(164)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The size test every received picture goes through: written as the probe BMP, header read back.
void BM_ProbePictureSize(benchmark::State &state)
{
    Home h;
    const QImage mosaic = makeMosaic();
    for (auto _ : state) {
        const platform::Result<QSize> size = movie::probePictureSize(h.home(), mosaic);
        if (!size || *size != QSize(movie::MosaicWidth, movie::MosaicHeight)) {
            state.SkipWithError("the probe did not read 640 x 496");
            break;
        }
    }
}
BENCHMARK(BM_ProbePictureSize)->UseRealTime()->Unit(benchmark::kMillisecond);

// The look every followed or opened picture gets before it plays: its bottom rows measured for
// what an SSTV program fills in when it saves a picture early. A whole mosaic (0) stops after
// a few rows; a picture of one grey (1), all of it taken for unreceived, is measured to the top.
void BM_UnreceivedFrames(benchmark::State &state)
{
    QImage mosaic = makeMosaic();
    if (state.range(0) == 1)
        mosaic.fill(QColor(128, 128, 128));
    const size_t expected = state.range(0) == 1 ? size_t(movie::FramesPerMosaic) : 0;
    for (auto _ : state) {
        if (movie::unreceivedFrames(mosaic).size() != expected) {
            state.SkipWithError("the picture was not told as it is");
            break;
        }
    }
}
BENCHMARK(BM_UnreceivedFrames)
    ->ArgName("one_grey")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One step of playback without its pause: the frame file read, put on the clipboard and drawn
// scaled in the play box. Cycles through the sixteen frames of a split mosaic.
void BM_ShowFrame(benchmark::State &state)
{
    Home h;
    h.clipboard.setImage(makeMosaic());
    movie::processRx(h.session());
    if (!h.dialogs.messages.isEmpty()) {
        state.SkipWithError(firstMessage(h.dialogs).c_str());
        return;
    }
    QStringList paths;
    for (int n = 1; n <= movie::FramesPerMosaic; ++n)
        paths << movie::frameFilePath(h.home(), n);
    // The frame goes out as the session's signal, which the play box shows.
    Session &session = h.session();
    int n = 0;
    for (auto _ : state) {
        const platform::Result<QImage> loaded = platform::loadPicture(paths.at(n));
        if (!loaded) {
            state.SkipWithError(loaded.error().toStdString().c_str());
            break;
        }
        const QImage &frame = *loaded;
        session.clipboard().clear();
        session.clipboard().setImage(frame);
        session.showFrame(frame);
        n = (n + 1) % movie::FramesPerMosaic;
    }
}
BENCHMARK(BM_ShowFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// A whole playback of sixteen frames, pauses left out.
void BM_PlaySixteenFrames(benchmark::State &state)
{
    Home h;
    h.clipboard.setImage(makeMosaic());
    movie::processRx(h.session());
    for (auto _ : state)
        movie::play(h.session());
    if (!h.dialogs.messages.isEmpty())
        state.SkipWithError(firstMessage(h.dialogs).c_str());
}
BENCHMARK(BM_PlaySixteenFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

// A homeDir whose folder 1 is full (125 copies of the mosaic), built on first use and shared by
// the benchmarks that only read the store, so that repetitions do not write 125 MB each time.
// Null when the folder could not be filled; *failure says why.
std::unique_ptr<Home> g_fullStore;

Home *fullStore(std::string *failure)
{
    if (!g_fullStore) {
        g_fullStore = std::make_unique<Home>();
        if (!g_fullStore->fillFolder(store::MaxPictures)) {
            *failure = "filling the folder failed: " + firstMessage(g_fullStore->dialogs);
            g_fullStore.reset();
            return nullptr;
        }
        // Let the 125 MB reach the disk now, as pictures stored in an earlier session have;
        // otherwise their write-back competes with the frame writes being measured.
        ::sync();
    }
    // A new session over the stored pictures: work box back at 160 x 124, folder 1 selected.
    g_fullStore->dialogs.messages.clear();
    g_fullStore->restart();
    return g_fullStore.get();
}

// "multi part pictures" with 20 stored mosaics: 320 frames cut in one go. Frame width as for
// BM_SplitMosaic: 160 in a session that has not saved, 164 after a save.
void BM_SplitChosenPictures(benchmark::State &state)
{
    std::string failure;
    Home *h = fullStore(&failure);
    if (!h) {
        state.SkipWithError(failure.c_str());
        return;
    }
    prepareWorkBox(*h, int(state.range(0)));
    MainState &s = h->state();
    s.multi = MultiRun{movie::MaxMultiPictures, 1, {}};
    for (int k = 1; k <= movie::MaxMultiPictures; ++k)
        s.multi->list << store::pictureFilePath(h->home(), 1, s.index.fullName(k));
    for (auto _ : state)
        movie::splitChosenPictures(h->session());
    if (!h->dialogs.messages.isEmpty())
        state.SkipWithError(firstMessage(h->dialogs).c_str());
    else if (!QFile::exists(movie::frameFilePath(h->home(), 16 * movie::MaxMultiPictures)))
        state.SkipWithError("frame 320 was not written");
}
BENCHMARK(BM_SplitChosenPictures)
    ->ArgName("frame_width")
    ->Arg(160)
    ->Arg(164)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A folder button clicked on a full folder: its index read and three thumbnails shown.
void BM_SelectFolder(benchmark::State &state)
{
    std::string failure;
    Home *h = fullStore(&failure);
    if (!h) {
        state.SkipWithError(failure.c_str());
        return;
    }
    // The session reads the index; the strip shows the thumbnails it is told of.
    Session &session = h->session();
    for (auto _ : state)
        session.selectFolder(1);
    if (h->state().index.count() != store::MaxPictures || h->state().stripIndex[2] != 3)
        state.SkipWithError("the folder was not shown full");
}
BENCHMARK(BM_SelectFolder)->UseRealTime()->Unit(benchmark::kMillisecond);

// "save" of the received mosaic: probe, thumbnail, full picture, index and strip. The folder
// is emptied, outside the timing, before it holds 100 pictures, so every save finds room.
void BM_SaveReceivedPicture(benchmark::State &state)
{
    Home h;
    h.clipboard.setImage(makeMosaic());
    for (auto _ : state) {
        if (h.state().index.count() >= 100) {
            state.PauseTiming();
            if (platform::Status reset = store::resetFolder(h.home(), 1); !reset) {
                state.SkipWithError(reset.error().toStdString().c_str());
                break;
            }
            h.state().index = store::readFolderIndex(h.home(), 1);
            state.ResumeTiming();
        }
        movie::saveReceivedPicture(h.session());
    }
    if (!h.dialogs.messages.isEmpty())
        state.SkipWithError(firstMessage(h.dialogs).c_str());
}
BENCHMARK(BM_SaveReceivedPicture)->UseRealTime()->Unit(benchmark::kMillisecond);

// "start" in the TX picture window: sixteen frames read, drawn into 640 x 496, 006x.bmp
// written and the picture put on the clipboard. The assembler is kept between runs, as the
// window keeps it.
void BM_TxAssembly(benchmark::State &state)
{
    Home h;
    h.clipboard.setImage(makeMosaic());
    movie::processRx(h.session());
    txcompose::TxAssembler assembler;
    for (auto _ : state) {
        const platform::Result<QImage> tx = assembler.makeTxPicture(h.home(), h.clipboard);
        if (!tx) {
            state.SkipWithError(tx.error().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_TxAssembly)->UseRealTime()->Unit(benchmark::kMillisecond);

// One zoom-movie button: the 320 x 256 still probed, sixteen rectangles cut and written.
void BM_ZoomEffect(benchmark::State &state)
{
    Home h;
    QImage still(320, 256, QImage::Format_RGB32);
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            still.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const txcompose::ZoomEffect &effect = txcompose::zoomEffects[9]; // zoom out from center
    for (auto _ : state) {
        if (platform::Status made = txcompose::runZoomEffect(h.home(), still, effect); !made) {
            state.SkipWithError(made.error().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_ZoomEffect)->UseRealTime()->Unit(benchmark::kMillisecond);

// "resize" of sixteen 320 x 240 frames (a capture card's size); the frames are written anew
// before each run, outside the timing, the way a split or an import writes them.
void BM_ResizeFrames(benchmark::State &state)
{
    Home h;
    const QImage frame = makeMosaic().scaled(320, 240);
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 1; n <= 16; ++n)
            (void)platform::savePicture(frame, movie::frameFilePath(h.home(), n),
                                        platform::Replace::ScratchFile); // as a split writes them
        state.ResumeTiming();
        if (platform::Status resized = txcompose::resizeFrames(h.home(), h.state().workBox);
            !resized) {
            state.SkipWithError(resized.error().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_ResizeFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peak resident size (VmHWM) of this process in kB, -1 when it cannot be read.
long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The program's memory after a session: the window shown, a received mosaic processed and
// played. Prints VmHWM.
int peakMemoryRun()
{
    const long atStart = peakResidentKb();
    {
        Home h;
        const long withWindow = peakResidentKb();
        h.clipboard.setImage(makeMosaic());
        h.window->findChild<QAbstractButton *>(QStringLiteral("process"))->click();
        h.window->findChild<QAbstractButton *>(QStringLiteral("replay"))->click();
        QCoreApplication::processEvents();
        if (!h.dialogs.messages.isEmpty()) {
            std::fprintf(stderr, "zimvel_bench: %s\n", firstMessage(h.dialogs).c_str());
            return 1;
        }
        std::printf("VmHWM before the window:          %6ld kB\n", atStart);
        std::printf("VmHWM with the window shown:      %6ld kB\n", withWindow);
    }
    std::printf("VmHWM after process RX and play:  %6ld kB\n", peakResidentKb());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Always offscreen, so the numbers do not depend on a display server. Qt wants a private
    // runtime directory; make one when the environment has none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static char runtimeDir[] = "/tmp/zimvel-bench-XXXXXX";
        if (mkdtemp(runtimeDir))
            qputenv("XDG_RUNTIME_DIR", runtimeDir);
    }

    bool peakMemory = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--peak-memory") == 0)
            peakMemory = true;
        else if (std::strcmp(argv[i], "--gif-frames") == 0)
            return i + 2 < argc ? writeGifBenchFrames(argv[i + 1], argv[i + 2]) : 2;
        else if (std::strcmp(argv[i], "--gif-psnr") == 0)
            return i + 2 < argc ? printGifPsnr(argv[i + 1], argv[i + 2]) : 2;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    platform::keepFreedMemory(); // as the program does
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (peakMemory)
        return peakMemoryRun();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fullStore.reset(); // its window must go before the application
    return 0;
}
