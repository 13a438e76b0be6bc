// Start-up time and peak memory of two programs, side by side, in the X
// server of $DISPLAY (Xvfb in practice).
//   startup_probe RUNS PROGRAM BASELINE
// Runs the two alternately. Each run: time from fork until the program's
// first top-level window is mapped, and until its first drawing reaches the
// screen (the X Damage extension reports it); then, once it has settled, a
// WM_DELETE_WINDOW as a window manager sends it, and the peak resident set
// from wait4(). Prints the medians and the ratios PROGRAM / BASELINE.
#include "median.h"
#include "probed_program.h"

#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Sample {
    double mappedMilliseconds;
    double paintedMilliseconds;
    long peakKilobytes;
};

int damageEventBase = 0;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

Sample runOnce(Display* display, const char* program) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // drop events from earlier runs
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = startProgram(program);
    const Window window = awaitMappedWindow(display);
    const double mapped = millisecondsSince(start);
    // The program paints only once the server's Expose has reached it, so
    // tracking the window from here on sees its first drawing.
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEventBase + XDamageNotify) {
            break;
        }
    }
    const double painted = millisecondsSince(start);
    XDamageDestroy(display, damage);
    // Let it paint and settle before it is asked to close.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const rusage usage = closeAndReap(display, window, child, program);
    return {mapped, painted, usage.ru_maxrss};
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fputs("usage: startup_probe RUNS PROGRAM BASELINE\n", stderr);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("startup_probe: no X display\n", stderr);
        return EXIT_FAILURE;
    }
    int damageErrorBase = 0;
    if (!XDamageQueryExtension(display, &damageEventBase, &damageErrorBase)) {
        std::fputs("startup_probe: the X server lacks the Damage extension\n", stderr);
        return EXIT_FAILURE;
    }
    const char* programs[2] = {argv[2], argv[3]};
    runOnce(display, programs[0]); // warm the page cache for both
    runOnce(display, programs[1]);
    std::vector<double> mapped[2];
    std::vector<double> painted[2];
    std::vector<long> peaks[2];
    for (int run = 0; run < runs; ++run) {
        for (int which = 0; which < 2; ++which) {
            // Alternate which one goes first, so neither always follows the other.
            const int p = (run % 2 == 0) ? which : 1 - which;
            const Sample sample = runOnce(display, programs[p]);
            mapped[p].push_back(sample.mappedMilliseconds);
            painted[p].push_back(sample.paintedMilliseconds);
            peaks[p].push_back(sample.peakKilobytes);
        }
    }
    std::printf("%-40s %11s %12s %15s\n", "median of runs", "mapped (ms)", "painted (ms)",
                "peak RSS (KiB)");
    for (int p = 0; p < 2; ++p) {
        std::printf("%-40s %11.1f %12.1f %15ld\n", programs[p], median(mapped[p]),
                    median(painted[p]), median(peaks[p]));
    }
    std::printf("ratios: mapped %.3f, painted %.3f, peak memory %.3f (%d runs each)\n",
                median(mapped[0]) / median(mapped[1]), median(painted[0]) / median(painted[1]),
                static_cast<double>(median(peaks[0])) / static_cast<double>(median(peaks[1])),
                runs);
    XCloseDisplay(display);
    return EXIT_SUCCESS;
}
