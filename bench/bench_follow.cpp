// Speed of following a receive folder of 50,000 pictures: what a start of following costs the
// window's thread (the names there, undecoded), and one listing on the lister's thread (every
// file's size and time, compared with the listing before). Between changes the followed folder
// costs a few calls of stat, whatever it holds, so there is nothing to measure there.
// Built into the same program as bench_movie.cpp (its main() runs these too).

#include "core/station/FolderLister.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int FolderFiles = 50'000;

// A receive folder of FolderFiles small files named as an SSTV program names its pictures.
bool fillFolder(const QTemporaryDir &folder)
{
    for (int k = 0; k < FolderFiles; ++k) {
        const QByteArray name = QFile::encodeName(
            folder.filePath(QStringLiteral("PD120_%1.png").arg(k, 5, 10, QLatin1Char('0'))));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, "picture", 7) == 7;
        ::close(fd);
        if (!written)
            return false;
    }
    return true;
}

// What follow() does on the window's thread before the lister takes over.
void BM_FollowStartNames50000(benchmark::State &state)
{
    QTemporaryDir folder;
    if (!fillFolder(folder)) {
        state.SkipWithError("cannot write the receive folder");
        return;
    }
    for (auto _ : state) {
        const QSet<QByteArray> names = movie::folderNames(folder.path());
        if (names.size() != FolderFiles) {
            state.SkipWithError("not every name was read");
            break;
        }
    }
}
BENCHMARK(BM_FollowStartNames50000)->UseRealTime()->Unit(benchmark::kMillisecond);

// One listing of an unchanged folder on the lister's thread (run here): nothing changed.
void BM_ListFollowedFolder50000(benchmark::State &state)
{
    QTemporaryDir folder;
    if (!fillFolder(folder)) {
        state.SkipWithError("cannot write the receive folder");
        return;
    }
    movie::FolderLister lister;
    qsizetype changed = -1;
    QObject::connect(
        &lister, &movie::FolderLister::listed,
        [&](const movie::FolderChanges &changes) { changed = changes.changed.size(); });
    lister.list(folder.path(), 1, {}, 0); // the first listing: every file is new
    for (auto _ : state) {
        lister.list(folder.path(), 1, {}, 0);
        if (changed != 0) {
            state.SkipWithError("an unchanged folder gave changes");
            break;
        }
    }
}
BENCHMARK(BM_ListFollowedFolder50000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
