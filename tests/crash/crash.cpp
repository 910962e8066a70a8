// The crash test of the picture library: a driver that stores pictures in a loop exactly as the
// "save" button does, killed with SIGKILL at random moments, and a checker of every folder after
// each kill.
//
//   zimvel_crash run [--mode save] [--kills N] [--work DIR] [--max-delay-us U] [--seed S]
//       The harness: starts the driver on a program folder under DIR, waits until it stores,
//       lets it run for a random number of microseconds (0 to U, default 300000: several
//       saves, so the kill falls at any moment of a save) and kills it, then checks
//       every folder. The next round starts the driver again on the same program folder, which
//       must store over whatever the kill left; a folder that fills up is replaced by a fresh
//       program folder. Exit status 0 when no folder was ever found inconsistent.
//   zimvel_crash save HOMEDIR [FOLDER]
//       The driver: takes the program folder's lock and removes leftovers as the program does
//       at start, builds the main window offscreen, prints "ready" and stores numbered mosaics
//       in FOLDER (default 1) until it is killed (exit 3 when the folder is full, 2 when a
//       save is refused).
//   zimvel_crash check HOMEDIR
//       The checker alone (exit 1 and the reasons when a folder is inconsistent).
//   zimvel_crash hold-lock HOMEDIR
//       Takes the program folder's lock, prints "locked" and waits to be killed (for the tests
//       of the lock).
//
// Further modes (moving and replacing pictures) join the driver's dispatch and --mode.

#include "TestSupport.h"

#include "movie/SavePicture.h"
#include "platform/FileIo.h"
#include "platform/PictureFile.h"
#include "store/FolderIndex.h"
#include "store/HomeDir.h"
#include "store/ProgramLock.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Picture k of a run: the test mosaic with k written in its top row, 16 blocks of 8 pixels,
// white for a 1 bit, black for a 0, lowest bit first. The checker reads the number back from
// the stored full-size file, so a listed name that holds another picture shows.
constexpr int numberBits = 16;
constexpr int blockWidth = 8;

QImage numberedMosaic(int k)
{
    QImage mosaic = testsupport::makeMosaic(k);
    QPainter painter(&mosaic);
    for (int bit = 0; bit < numberBits; ++bit)
        painter.fillRect(QRect(bit * blockWidth, 0, blockWidth, 2),
                         (k >> bit) & 1 ? Qt::white : Qt::black);
    return mosaic;
}

int numberOf(const QImage &picture)
{
    int k = 0;
    for (int bit = 0; bit < numberBits; ++bit) {
        if (qGray(picture.pixel(bit * blockWidth + blockWidth / 2, 0)) > 128)
            k |= 1 << bit;
    }
    return k;
}

// --- the checker -------------------------------------------------------------------------------

struct FolderState
{
    bool consistent = true;
    bool trace = false; // the files or list lines of one uncommitted picture
    int count = 0;
    QStringList problems;
};

// A folder is consistent when its count is a whole number from 0 to 125, each list holds a name
// for every picture in use (and at most one line more: the trace of a save that did not
// commit), every listed name is the picture's own, and both files of every listed picture are
// present and readable at their sizes. The last two pictures are also compared by number.
FolderState checkFolder(const QString &home, int folder)
{
    FolderState state;
    auto problem = [&](const QString &text) {
        state.consistent = false;
        state.problems << QStringLiteral("folder %1: %2").arg(folder).arg(text);
    };
    platform::Result<store::FolderIndex> index = store::readFolderIndexChecked(home, folder);
    if (!index) {
        problem(index.error());
        return state;
    }
    state.count = index->count();
    for (int k = 1; k <= state.count; ++k) {
        const QString stem = store::twoDigitName(k);
        if (index->thumbName(k) != stem + QStringLiteral(".bmp") ||
            index->fullName(k) != stem + QStringLiteral(".jpg")) {
            problem(QStringLiteral("entry %1 names %2 and %3")
                        .arg(k)
                        .arg(index->thumbName(k), index->fullName(k)));
            continue;
        }
        const platform::Result<QImage> thumb =
            platform::loadPicture(store::pictureFilePath(home, folder, index->thumbName(k)));
        const platform::Result<QImage> full =
            platform::loadPicture(store::pictureFilePath(home, folder, index->fullName(k)));
        if (!thumb || thumb->size() != QSize(160, 120))
            problem(thumb ? QStringLiteral("thumbnail %1 is %2 x %3")
                                .arg(k)
                                .arg(thumb->width())
                                .arg(thumb->height())
                          : thumb.error());
        if (!full || full->size() != QSize(640, 496))
            problem(full ? QStringLiteral("picture %1 is %2 x %3")
                               .arg(k)
                               .arg(full->width())
                               .arg(full->height())
                         : full.error());
        else if (k + 2 > state.count && numberOf(*full) != k)
            problem(
                QStringLiteral("%1 holds picture %2").arg(index->fullName(k)).arg(numberOf(*full)));
    }
    const QStringList lists[] = {
        platform::readItems(store::indexFilePath(home, folder, store::IndexFile::ThumbList)),
        platform::readItems(store::indexFilePath(home, folder, store::IndexFile::FullList))};
    for (const QStringList &list : lists)
        state.trace = state.trace || list.size() > state.count;
    const QString next = store::twoDigitName(state.count + 1);
    for (const char *ext : {".bmp", ".jpg"})
        state.trace =
            state.trace ||
            QFileInfo::exists(store::pictureFilePath(home, folder, next + QLatin1String(ext)));
    return state;
}

struct HomeState
{
    bool consistent = true;
    bool trace = false;
    int pictures = 0;
    QStringList problems;
};

HomeState checkHome(const QString &home)
{
    HomeState all;
    for (int folder = 1; folder <= store::FolderCount; ++folder) {
        const FolderState f = checkFolder(home, folder);
        all.consistent = all.consistent && f.consistent;
        all.trace = all.trace || f.trace;
        all.pictures += f.count;
        all.problems << f.problems;
    }
    return all;
}

// --- the driver --------------------------------------------------------------------------------

int driveSaves(const QString &home, int folder)
{
    int argc = 1;
    char name[] = "zimvel_crash";
    char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program starts: the lock (a killed driver's lock is stale and taken over), then the
    // leftovers of the killed driver.
    platform::Result<store::ProgramLock> lock = store::ProgramLock::acquire(home);
    if (!lock) {
        std::fprintf(stderr, "zimvel_crash: %s\n", qPrintable(lock.error()));
        return 2;
    }
    if (platform::Status cleaned = store::removeLeftoverTempFiles(home); !cleaned) {
        std::fprintf(stderr, "zimvel_crash: %s\n", qPrintable(cleaned.error()));
        return 2;
    }
    platform::FakeClipboard clipboard;
    platform::ScriptedDialogs dialogs;
    MainWindow window(home, clipboard, dialogs);
    if (!dialogs.messages.isEmpty()) {
        std::fprintf(stderr, "zimvel_crash: %s\n", qPrintable(dialogs.messages.join('\n')));
        return 2;
    }
    window.strip().selectFolder(folder);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int k = store::readFolderIndex(home, folder).count() + 1;
        if (k > store::MaxPictures) {
            std::printf("full\n");
            return 3;
        }
        clipboard.setImage(numberedMosaic(k));
        movie::saveReceivedPicture(window.desk());
        if (!dialogs.messages.isEmpty()) {
            std::fprintf(stderr, "zimvel_crash: save %d refused: %s\n", k,
                         qPrintable(dialogs.messages.join('\n')));
            return 2;
        }
    }
}

int holdLock(const QString &home)
{
    platform::Result<store::ProgramLock> lock = store::ProgramLock::acquire(home);
    if (!lock) {
        std::printf("refused: %s\n", qPrintable(lock.error()));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// --- the harness -------------------------------------------------------------------------------

struct Driver
{
    pid_t pid = -1;
    int output = -1; // the driver's stdout
};

Driver startDriver(const std::vector<std::string> &args)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char *> argv;
        static char self[] = "zimvel_crash";
        argv.push_back(self);
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Reads the driver's output until a whole line has come or it ends; empty on timeout or end.
std::string readLine(int fd, int timeoutMs)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())
                                 .count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0)
            continue;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

struct Options
{
    std::string mode = "save";
    int kills = 50;
    QString work;
    int maxDelayUs = 300000;
    quint32 seed = 0;
};

int runHarness(const Options &o)
{
    QDir().mkpath(o.work);
    QRandomGenerator random(o.seed != 0 ? o.seed : QRandomGenerator::system()->generate());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir(o.work).filePath(QStringLiteral("xdg-runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    int homeNumber = 0;
    QString home;
    auto freshHome = [&] {
        if (!home.isEmpty())
            QDir(home).removeRecursively();
        home = QDir(o.work).filePath(QStringLiteral("home%1").arg(++homeNumber));
        QDir(home).removeRecursively();
        QDir().mkpath(home);
    };
    freshHome();
    int killed = 0, rounds = 0, inconsistent = 0, traces = 0, stored = 0, lastPictures = 0;
    while (killed < o.kills) {
        ++rounds;
        const Driver driver = startDriver({o.mode, home.toStdString()});
        if (driver.pid < 0) {
            std::fprintf(stderr, "zimvel_crash: cannot start the driver\n");
            return 2;
        }
        const std::string first = readLine(driver.output, 60000);
        bool killedThisRound = false;
        if (first == "ready") {
            const int delay = int(random.bounded(quint32(o.maxDelayUs) + 1));
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            killedThisRound = ::kill(driver.pid, SIGKILL) == 0;
        }
        int status = 0;
        ::waitpid(driver.pid, &status, 0);
        ::close(driver.output);
        const bool byKill = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (killedThisRound && byKill) {
            ++killed;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            // The folder is full: go on with a fresh program folder.
        } else if (!byKill) {
            ++inconsistent;
            std::fprintf(stderr, "round %d: the driver ended with status %d before the kill\n",
                         rounds, WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
        }
        const HomeState state = checkHome(home);
        if (!state.consistent) {
            ++inconsistent;
            std::fprintf(stderr, "round %d: %s\n", rounds,
                         qPrintable(state.problems.join(QStringLiteral("\n  "))));
            freshHome(); // keep going on a clean one; the failure is counted
            lastPictures = 0;
            continue;
        }
        traces += state.trace ? 1 : 0;
        stored += std::max(0, state.pictures - lastPictures);
        lastPictures = state.pictures;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            freshHome();
            lastPictures = 0;
        }
    }
    std::printf("zimvel_crash: mode %s, %d kills in %d rounds (0 to %d us after the driver was "
                "ready), %d pictures stored, %d kills left the trace of an uncommitted picture, "
                "%d inconsistent folders\n",
                o.mode.c_str(), killed, rounds, o.maxDelayUs, stored, traces, inconsistent);
    return inconsistent == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: zimvel_crash run [--mode save] [--kills N] [--work DIR] "
                         "[--max-delay-us U] [--seed S]\n"
                         "       zimvel_crash save HOMEDIR [FOLDER]\n"
                         "       zimvel_crash check HOMEDIR\n"
                         "       zimvel_crash hold-lock HOMEDIR\n");
    return 64;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "save" && argc >= 3)
        return driveSaves(QString::fromLocal8Bit(argv[2]), argc >= 4 ? std::atoi(argv[3]) : 1);
    if (command == "hold-lock" && argc == 3)
        return holdLock(QString::fromLocal8Bit(argv[2]));
    if (command == "check" && argc == 3) {
        const HomeState state = checkHome(QString::fromLocal8Bit(argv[2]));
        for (const QString &p : state.problems)
            std::printf("%s\n", qPrintable(p));
        std::printf("%d pictures, %s\n", state.pictures,
                    state.consistent ? (state.trace ? "consistent, with a trace" : "consistent")
                                     : "INCONSISTENT");
        return state.consistent ? 0 : 1;
    }
    if (command == "run") {
        Options o;
        o.work = QDir::temp().filePath(QStringLiteral("zimvel-crash"));
        for (int i = 2; i + 1 < argc; i += 2) {
            const std::string key = argv[i];
            const char *value = argv[i + 1];
            if (key == "--mode")
                o.mode = value;
            else if (key == "--kills")
                o.kills = std::atoi(value);
            else if (key == "--work")
                o.work = QString::fromLocal8Bit(value);
            else if (key == "--max-delay-us")
                o.maxDelayUs = std::atoi(value);
            else if (key == "--seed")
                o.seed = quint32(std::strtoul(value, nullptr, 10));
            else
                return usage();
        }
        if ((argc - 2) % 2 != 0 || o.kills < 1 || o.maxDelayUs < 0)
            return usage();
        return runHarness(o);
    }
    return usage();
}
