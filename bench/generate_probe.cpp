// How long a click on Generate takes to show its password, in the X server
// of $DISPLAY (Xvfb in practice).
//   generate_probe PROCESSES PRESSES PROGRAM
// Starts PROGRAM PROCESSES times. In each, once the window has settled, it
// clicks Generate PRESSES times through the XTest extension and times each
// click from the button's release until the X Damage extension reports new
// drawing inside the password label. The first press of a process is the
// one that loads the password face. Prints the medians and the maxima.
#include "median.h"
#include "probed_program.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// In the window's 96 dpi pixels: the centre of Generate, and the password label.
constexpr int generateX = 204;
constexpr int generateY = 88;
constexpr XRectangle label{24, 24, 201, 25};

int damageEventBase = 0;

using Clock = std::chrono::steady_clock;

void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Throws away every event that has arrived so far.
void drain(Display* display) {
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

bool inLabel(const XRectangle& area) {
    return area.x < label.x + label.width && label.x < area.x + area.width &&
           area.y < label.y + label.height && label.y < area.y + area.height;
}

// Milliseconds from the button's release to the first drawing in the label.
double timeOneClick(Display* display) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    pause(50); // the pressed button is drawn
    drain(display);
    const auto released = Clock::now();
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEventBase + XDamageNotify &&
            inLabel(reinterpret_cast<XDamageNotifyEvent*>(&event)->area)) {
            return std::chrono::duration<double, std::milli>(Clock::now() - released).count();
        }
    }
}

std::vector<double> runOnce(Display* display, const char* program, int presses) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    drain(display);
    const pid_t child = startProgram(program);
    const Window window = awaitMappedWindow(display);
    pause(500); // first paint and settling
    int x = 0;
    int y = 0;
    Window ignored = 0;
    XTranslateCoordinates(display, window, root, generateX, generateY, &x, &y, &ignored);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    std::vector<double> times;
    for (int press = 0; press < presses; ++press) {
        times.push_back(timeOneClick(display));
        pause(200);
    }
    XDamageDestroy(display, damage);
    closeAndReap(display, window, child, program);
    return times;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fputs("usage: generate_probe PROCESSES PRESSES PROGRAM\n", stderr);
        return 2;
    }
    const int processes = std::atoi(argv[1]);
    const int presses = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damageEventBase, &errorBase) ||
        !XTestQueryExtension(display, &errorBase, &errorBase, &major, &minor)) {
        std::fputs("generate_probe: needs an X display with Damage and XTest\n", stderr);
        return EXIT_FAILURE;
    }
    runOnce(display, argv[3], 1); // warm the page cache
    std::vector<double> first;
    std::vector<double> later;
    for (int process = 0; process < processes; ++process) {
        const std::vector<double> times = runOnce(display, argv[3], presses);
        first.push_back(times.front());
        later.insert(later.end(), times.begin() + 1, times.end());
    }
    std::printf("%-44s %10s %10s\n", "click on Generate to password drawn", "median", "max");
    std::printf("%-44s %7.2f ms %7.2f ms\n", "first press of a process", median(first),
                *std::max_element(first.begin(), first.end()));
    std::printf("%-44s %7.2f ms %7.2f ms\n", "later presses", median(later),
                *std::max_element(later.begin(), later.end()));
    std::printf("(%d processes, %d presses each)\n", processes, presses);
    XCloseDisplay(display);
    return EXIT_SUCCESS;
}
