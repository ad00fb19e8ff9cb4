// tolvane-bench-startup TOLVANE EMPTY [PAIRS]: the time from starting a
// program to its first painted window, for Tolvane and for a minimal Qt
// program with one empty window, started alternately on the same X server
// ($DISPLAY, with no window manager), and their ratio (medians).
//
// "Painted" is seen from outside, as a person sees it: the window is mapped
// and a pixel inside a byte cell of Tolvane's grid (client (41, 70)) has
// turned white, which the empty window's white background satisfies too.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int ClientHeight = 406; // Tolvane's client area; the menu bar lies above it
constexpr int ProbeX = 41, ProbeY = 70;

double SecondsToFirstPaint(Display* display, const char* program)
{
    const auto start = TClock::now();
    pid_t child = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (::posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program);
        std::exit(1);
    }
    const auto deadline = start + std::chrono::seconds(30);
    Window window = 0;
    int height = 0;
    while (!window) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.override_redirect)
                continue;
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, event.xmap.window, &attributes) &&
                attributes.width >= 200) {
                window = event.xmap.window;
                height = attributes.height;
            }
        }
        if (TClock::now() > deadline) {
            std::fprintf(stderr, "%s: no window within 30 s\n", program);
            std::exit(1);
        }
        if (!window)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const int y = height - ClientHeight + ProbeY;
    for (;;) {
        XImage* image = XGetImage(display, window, ProbeX, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
        if (image)
            XDestroyImage(image);
        if ((pixel & 0xFFFFFF) == 0xFFFFFF)
            break;
        if (TClock::now() > deadline) {
            std::fprintf(stderr, "%s: window not painted within 30 s\n", program);
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Unmap and destroy events of the ended program must not be taken for the next one's.
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TOLVANE EMPTY [PAIRS]\n", argv[0]);
        return 2;
    }
    const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // One start of each first, so that both find their libraries in the page cache.
    SecondsToFirstPaint(display, argv[1]);
    SecondsToFirstPaint(display, argv[2]);
    std::vector<double> tolvane, empty;
    for (int i = 0; i < pairs; ++i) {
        tolvane.push_back(SecondsToFirstPaint(display, argv[1]));
        empty.push_back(SecondsToFirstPaint(display, argv[2]));
    }
    const double t = Median(tolvane), e = Median(empty);
    std::printf("start to first painted window: tolvane %.1f ms, empty Qt window %.1f ms "
                "(medians of %d pairs)\n",
                1000 * t, 1000 * e, pairs);
    std::printf("start-up/empty window ratio: %.2f\n", t / e);
    XCloseDisplay(display);
    return 0;
}
