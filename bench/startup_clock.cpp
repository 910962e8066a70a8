// Start-up clock: starts a program and prints how many milliseconds pass from its exec to the
// mapping of its first top-level window of the given size, then the processor time (user and
// system) the program had used by then. It watches the X server's root
// window, so it needs a display without a window manager (a bare Xvfb) where top-level windows
// are the root's own children. The program and anything it starts are ended with SIGTERM once
// its window is mapped.
//
//   startup_clock WIDTH HEIGHT PROGRAM [ARGS...]
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int deadlineMs = 20000;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool hasSize(xcb_connection_t *connection, xcb_window_t window, int width, int height)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    return geometry && geometry->width == width && geometry->height == height;
}

// The child leads its own process group, so a wrapper (strace) and the program it runs end
// together.
// Returns the processor time the child used, in milliseconds.
double endChild(pid_t child)
{
    kill(-child, SIGTERM);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto ms = [](const timeval &t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "startup_clock: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root,
                                                                       XCB_CW_EVENT_MASK, &mask));

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[3], argv + 3);
        std::perror("startup_clock: exec");
        _exit(127);
    }

    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (nowMs() - start < deadlineMs) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            std::free(event);
            if (mapped && hasSize(connection, window, width, height)) {
                const double elapsed = nowMs() - start;
                const double processor = endChild(child);
                std::printf("%.1f %.1f\n", elapsed, processor);
                return 0;
            }
        }
        if (xcb_connection_has_error(connection))
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "startup_clock: %s ended before its window was mapped\n", argv[3]);
            return 1;
        }
        poll(&watch, 1, 50);
    }
    (void)endChild(child);
    std::fprintf(stderr, "startup_clock: no %dx%d window within %d ms\n", width, height,
                 deadlineMs);
    return 1;
}
