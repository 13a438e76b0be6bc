#pragma once

// A program under measurement in the X server: started, its window awaited,
// then closed the way a window manager closes it.
#include "wm_delete_window.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the program with no arguments. The caller selects
// SubstructureNotify on the root window first, so that it sees the map.
inline pid_t startProgram(const char* program) {
    const pid_t child = fork();
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// The first top-level window mapped from now on.
inline Window awaitMappedWindow(Display* display) {
    const Window root = DefaultRootWindow(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root) {
            return event.xmap.window;
        }
    }
}

// Asks the window to close and waits for the program, which must end with
// exit status 0, or the whole measurement ends. Returns what it used.
inline rusage closeAndReap(Display* display, Window window, pid_t child, const char* program) {
    sendDeleteWindow(display, window);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not exit cleanly (status %d)\n", program, status);
        std::exit(EXIT_FAILURE);
    }
    return usage;
}
