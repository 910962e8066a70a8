// Speed of the housekeeping operations: the sequence import, moving an outside picture into a
// folder, the clean-up of a capture folder and listing a large capture folder in the file list.
// Built into the same program as bench_movie.cpp (its main() runs these too); each benchmark
// works in its own temporary directories under $TMPDIR.

#include "core/library/CleanUp.h"
#include "core/library/OutsidePicture.h"
#include "core/imports/SequenceImport.h"
#include "ui/main/MainWindow.h"
#include "core/movie/FrameFiles.h"
#include "core/session/Clipboard.h"
#include "core/session/Dialogs.h"
#include "ui/widgets/FileList.h"
#include "ui/widgets/PictureBox.h"
#include "core/pictures/PictureFile.h"
#include "core/session/Session.h"
#include "core/library/FolderIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <sys/resource.h> // getrusage
#include <unistd.h>       // sync

namespace {

// CPU time of the whole process (every thread) in ms: on a machine shared with other work the
// wall-clock time says little about the program's own cost.
double processCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A capture frame: a smooth gradient with shapes that move from frame to frame, as a video
// capture of a scene gives, so the PNG decoder has real work.
QImage captureFrame(int k, QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv((k * 7) % 360, 180, 220));
    gradient.setColorAt(1, QColor::fromHsv((k * 7 + 120) % 360, 200, 90));
    painter.fillRect(frame.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv((i * 30 + k) % 360, 255, 200));
        painter.drawEllipse(
            QPoint((i * 53 + k * 5) % size.width(), (i * 41 + k * 3) % size.height()), 20 + i * 3,
            15 + i * 2);
    }
    painter.setPen(Qt::white);
    painter.drawText(QRect(10, 10, 200, 30), QStringLiteral("frame %1").arg(k));
    return frame;
}

// The main window over its own homeDir, offscreen, with an in-memory clipboard.
struct Program
{
    Program()
    {
        if (!home.isValid())
            std::abort();
        window = std::make_unique<MainWindow>(home.path(), clipboard, dialogs);
        window->show();
        QCoreApplication::processEvents();
    }
    Session &session() { return window->session(); }

    QTemporaryDir home;
    platform::FakeClipboard clipboard;
    platform::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// "start" in the sequence window with "128 pictures": 128 PNG capture frames of 640 x 496
// copied to 001.bmp .. 128.bmp, each shown in the window's 289 x 241 picture box on the way.
void BM_SequenceImport128(benchmark::State &state)
{
    Program p;
    QTemporaryDir capture;
    for (int k = 1; k <= 128; ++k) {
        const QString name = QStringLiteral("cap%1.png").arg(k, 4, 10, QLatin1Char('0'));
        if (!captureFrame(k, {640, 496}).save(capture.filePath(name), "PNG")) {
            state.SkipWithError("cannot write the capture folder");
            return;
        }
    }
    ::sync(); // the capture card wrote its frames long ago
    platform::PictureBox box;
    box.resize(289, 241);
    box.show();
    const housekeeping::SequenceRun run{capture.path(), QStringLiteral("cap0001.png"), 128};
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        const platform::Result<int> width = housekeeping::importSequence(
            p.home.path(), run, p.clipboard, [&box](int, const QImage &picture) {
                box.setPicture(picture);
                box.repaint();
            });
        if (!width) {
            state.SkipWithError(width.error().toStdString().c_str());
            break;
        }
    }
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter((processCpuMs() - cpuBefore) / double(state.iterations()));
}
BENCHMARK(BM_SequenceImport128)->UseRealTime()->Unit(benchmark::kMillisecond);

// "move to the selected folder in this program" of a 640 x 496 picture file lying on the same
// file system: load, probe, thumbnail, the move itself, the index and the strip. Arg 0: a JPEG,
// 1: a BMP. Every iteration moves a fresh copy; the folder is reset before it fills up.
void BM_MoveIntoFolder(benchmark::State &state)
{
    Program p;
    QTemporaryDir outside;
    const QImage picture = captureFrame(1, {640, 496});
    const bool jpeg = state.range(0) == 0;
    const QString master =
        outside.filePath(jpeg ? QStringLiteral("master.jpg") : QStringLiteral("master.bmp"));
    if (!(jpeg ? picture.save(master, "JPG", 90) : bool(platform::savePicture(picture, master)))) {
        state.SkipWithError("cannot write the outside picture");
        return;
    }
    const QString source = outside.filePath(QStringLiteral("outside.pic"));
    for (auto _ : state) {
        state.PauseTiming();
        if (p.window->state().index.count() >= 100) {
            if (platform::Status reset = store::resetFolder(p.home.path(), 1); !reset) {
                state.SkipWithError(reset.error().toStdString().c_str());
                break;
            }
            p.window->session().selectFolder(1);
        }
        QFile::copy(master, source);
        housekeeping::recordOutsideFile(p.window->state(), outside.path(),
                                        QStringLiteral("outside.pic"));
        state.ResumeTiming();
        const platform::Result<QString> moved = housekeeping::moveIntoFolder(p.session());
        if (!moved) {
            state.SkipWithError(moved.error().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_MoveIntoFolder)
    ->ArgName("bmp")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The clean-up of a capture folder of 2,000 frames (160 x 124 BMPs, on the disk already) and a
// few other files: every .bmp and .pre deleted between the placeholders.
void BM_CleanUp2000(benchmark::State &state)
{
    QTemporaryDir capture;
    const QByteArray frame = platform::encodeBmp24(captureFrame(1, {160, 124}));
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 1; k <= 2000; ++k) {
            QFile file(
                capture.filePath(QStringLiteral("cap%1.bmp").arg(k, 4, 10, QLatin1Char('0'))));
            if (!file.open(QIODevice::WriteOnly) || file.write(frame) != frame.size()) {
                state.SkipWithError("cannot write the capture folder");
                return;
            }
        }
        ::sync();
        state.ResumeTiming();
        const platform::Result<platform::DeleteReport> report =
            housekeeping::cleanDirectory(capture.path());
        if (!report || report->deleted != 2000 + 2) {
            state.SkipWithError(report ? "not every frame was deleted"
                                       : report.error().toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_CleanUp2000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A directory of 10,000 capture files opened in the file list: listed, sorted, shown.
void BM_ListDirectory10000(benchmark::State &state)
{
    QTemporaryDir capture;
    for (int k = 1; k <= 10000; ++k) {
        QFile file(capture.filePath(QStringLiteral("cap%1.bmp").arg(k, 5, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the capture folder");
            return;
        }
    }
    platform::FileList list(platform::HiddenEntries::List);
    list.resize(105, 110);
    list.show();
    for (auto _ : state) {
        if (platform::Status listed = list.setDirectory(capture.path()); !listed) {
            state.SkipWithError(listed.error().toStdString().c_str());
            break;
        }
        list.repaint();
    }
    if (list.count() != 10000)
        state.SkipWithError("the list does not hold 10,000 files");
}
BENCHMARK(BM_ListDirectory10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
