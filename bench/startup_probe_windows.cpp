// Start-up time and peak working set of two Windows programs, side by side,
// as another Windows process sees them (under Wine, or on a real Windows).
//   startup_probe_windows RUNS PROGRAM BASELINE
// Runs the two alternately. Each run: time from CreateProcess until the
// program's first top-level window is visible, and until that window has
// been drawn (its update region is empty and its thread has come back to its
// message loop, so the WM_PAINT that drew it is over); then, once it has
// settled, its peak working set, and WM_CLOSE as the close box sends it.
// Prints the medians and, from each pair of runs, the medians of the ratios
// PROGRAM / BASELINE.
#include "median.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>
// Not self-contained: it needs windows.h first.
#include <psapi.h>

namespace {

struct Sample {
    double shownMilliseconds;
    double drawnMilliseconds;
    double peakKilobytes;
};

[[noreturn]] void fail(const wchar_t* program, const char* what) {
    std::fprintf(stderr, "startup_probe_windows: %ls: %s (error %lu)\n", program, what,
                 GetLastError());
    std::exit(EXIT_FAILURE);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct Search {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK matchVisibleWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

// Polls every millisecond until the process shows a top-level window.
HWND awaitVisibleWindow(const PROCESS_INFORMATION& process, const wchar_t* program) {
    for (;;) {
        Search search{process.dwProcessId, nullptr};
        EnumWindows(matchVisibleWindow, reinterpret_cast<LPARAM>(&search));
        if (search.window != nullptr) {
            return search.window;
        }
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
            fail(program, "ended before it showed a window");
        }
    }
}

// A window is shown with all of it to be painted; BeginPaint empties that,
// and the thread answers a sent message only once its WM_PAINT is handled.
void awaitDrawn(HWND window, const wchar_t* program) {
    while (GetUpdateRect(window, nullptr, FALSE)) {
        Sleep(1);
    }
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored)) {
        fail(program, "did not answer after it was drawn");
    }
}

Sample runOnce(const wchar_t* program) {
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    // No standard handles: Qt's start-up notices under Wine would fill the report.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    const auto start = std::chrono::steady_clock::now();
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        fail(program, "CreateProcess failed");
    }
    const HWND window = awaitVisibleWindow(process, program);
    const double shown = millisecondsSince(start);
    awaitDrawn(window, program);
    const double drawn = millisecondsSince(start);
    // Let it settle before its peak is read and it is asked to close.
    Sleep(300);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
        fail(program, "GetProcessMemoryInfo failed");
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD status = 1;
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status) || status != 0) {
        fail(program, "did not exit cleanly");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {shown, drawn, static_cast<double>(memory.PeakWorkingSetSize) / 1024.0};
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 4) {
        std::fputs("usage: startup_probe_windows RUNS PROGRAM BASELINE\n", stderr);
        return 2;
    }
    const int runs = _wtoi(argv[1]);
    const wchar_t* programs[2] = {argv[2], argv[3]};
    runOnce(programs[0]); // warm the file cache for both
    runOnce(programs[1]);
    std::vector<Sample> samples[2];
    for (int run = 0; run < runs; ++run) {
        for (int which = 0; which < 2; ++which) {
            // Alternate which one goes first, so neither always follows the other.
            const int p = (run % 2 == 0) ? which : 1 - which;
            samples[p].push_back(runOnce(programs[p]));
        }
    }
    std::vector<double> values[2][3];
    std::vector<double> ratios[3];
    for (int run = 0; run < runs; ++run) {
        const Sample& a = samples[0][static_cast<std::size_t>(run)];
        const Sample& b = samples[1][static_cast<std::size_t>(run)];
        const double pairs[3][2] = {{a.shownMilliseconds, b.shownMilliseconds},
                                    {a.drawnMilliseconds, b.drawnMilliseconds},
                                    {a.peakKilobytes, b.peakKilobytes}};
        for (int figure = 0; figure < 3; ++figure) {
            values[0][figure].push_back(pairs[figure][0]);
            values[1][figure].push_back(pairs[figure][1]);
            ratios[figure].push_back(pairs[figure][0] / pairs[figure][1]);
        }
    }
    std::printf("%-40s %10s %10s %16s\n", "median of runs", "shown (ms)", "drawn (ms)",
                "peak WS (KiB)");
    for (int p = 0; p < 2; ++p) {
        std::printf("%-40ls %10.1f %10.1f %16.0f\n", programs[p], median(values[p][0]),
                    median(values[p][1]), median(values[p][2]));
    }
    std::printf("median ratios of the pairs: shown %.3f, drawn %.3f, peak working set %.3f "
                "(%d runs each)\n",
                median(ratios[0]), median(ratios[1]), median(ratios[2]), runs);
    return EXIT_SUCCESS;
}
