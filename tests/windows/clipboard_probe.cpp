// Another Windows process, as a clipboard manager or a user's next program
// sees what Quorvel leaves: the clipboard's formats and data, the window's
// client area. It can also hold the clipboard open, as a misbehaving program
// would, or put something on it first.
//
// Usage:
//   clipboard_probe formats          every format on the clipboard, one a line:
//                                    "NAME: DATA", the text as UTF-8, a
//                                    registered format's bytes in hex
//   clipboard_probe set TEXT         TEXT and a format "QuorvelEarlier" on the clipboard
//   clipboard_probe hold             opens the clipboard, prints "held", keeps it
//                                    open until its standard input ends
//   clipboard_probe window TITLE     "client WIDTHxHEIGHT responding" (or "hung") for
//                                    that top-level window
//   clipboard_probe close TITLE      asks that window to close, as its close box does
//   clipboard_probe dpi TITLE        "dpi N AWARENESS" of that window, as Windows scales it:
//                                    AWARENESS is per-monitor-v2, per-monitor, system or unaware
//   clipboard_probe process TITLE    what another process of the same user may do to
//                                    the window's process: one "RIGHT granted|refused"
//                                    line a right, then "dacl SDDL"
#include "utf8.h"

#include <aclapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sddl.h>
#include <string>
#include <windows.h>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "clipboard_probe: %s failed (error %lu)\n", what, GetLastError());
    return 2;
}

// Another program may have it open for a moment.
bool openClipboard() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(nullptr)) {
            return true;
        }
        Sleep(100);
    }
    return false;
}

std::wstring wide(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), size);
    result.pop_back();
    return result;
}

std::string formatName(UINT format) {
    switch (format) {
    case CF_TEXT:
        return "CF_TEXT";
    case CF_OEMTEXT:
        return "CF_OEMTEXT";
    case CF_UNICODETEXT:
        return "CF_UNICODETEXT";
    case CF_LOCALE:
        return "CF_LOCALE";
    default:
        break;
    }
    wchar_t name[256];
    const int length = GetClipboardFormatNameW(format, name, 256);
    return length > 0 ? utf8(name, length) : "#" + std::to_string(format);
}

int listFormats() {
    if (!openClipboard()) {
        return fail("OpenClipboard");
    }
    for (UINT format = EnumClipboardFormats(0); format != 0;
         format = EnumClipboardFormats(format)) {
        std::string line = formatName(format) + ":";
        HANDLE data = GetClipboardData(format);
        const void* bytes = data ? GlobalLock(data) : nullptr;
        if (bytes && format == CF_UNICODETEXT) {
            line += " " + utf8(static_cast<const wchar_t*>(bytes));
        } else if (bytes && format >= 0xC000) { // a registered format
            line += " ";
            const SIZE_T size = GlobalSize(data);
            for (SIZE_T i = 0; i < size; ++i) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(bytes)[i]);
                line += hex;
            }
        }
        if (bytes) {
            GlobalUnlock(data);
        }
        std::printf("%s\n", line.c_str());
    }
    CloseClipboard();
    return 0;
}

HGLOBAL globalCopy(const void* bytes, SIZE_T size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory) {
        std::memcpy(GlobalLock(memory), bytes, size);
        GlobalUnlock(memory);
    }
    return memory;
}

int setText(const char* text) {
    const std::wstring value = wide(text);
    if (!openClipboard()) {
        return fail("OpenClipboard");
    }
    EmptyClipboard();
    const DWORD earlier = 1;
    SetClipboardData(CF_UNICODETEXT,
                     globalCopy(value.c_str(), (value.size() + 1) * sizeof(wchar_t)));
    SetClipboardData(RegisterClipboardFormatW(L"QuorvelEarlier"),
                     globalCopy(&earlier, sizeof earlier));
    CloseClipboard();
    return 0;
}

int hold() {
    if (!openClipboard()) {
        return fail("OpenClipboard");
    }
    std::printf("held\n");
    std::fflush(stdout);
    // Until the test has seen what it waits for, however long that takes.
    while (std::fgetc(stdin) != EOF) {
    }
    CloseClipboard();
    return 0;
}

int window(const char* title, bool close) {
    HWND found = FindWindowW(nullptr, wide(title).c_str());
    if (!found) {
        return fail("FindWindow");
    }
    if (close) {
        return PostMessageW(found, WM_CLOSE, 0, 0) ? 0 : fail("PostMessage");
    }
    RECT client;
    GetClientRect(found, &client);
    // Hung as Windows itself judges it: no message taken within five seconds.
    DWORD_PTR result = 0;
    const bool responding =
        SendMessageTimeoutW(found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
    std::printf("client %ldx%ld %s\n", client.right - client.left, client.bottom - client.top,
                responding ? "responding" : "hung");
    return 0;
}

int dpi(const char* title) {
    HWND found = FindWindowW(nullptr, wide(title).c_str());
    if (!found) {
        return fail("FindWindow");
    }
    const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(found);
    const char* awareness = "unaware";
    if (AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        awareness = "per-monitor-v2";
    } else if (GetAwarenessFromDpiAwarenessContext(context) == DPI_AWARENESS_PER_MONITOR_AWARE) {
        awareness = "per-monitor";
    } else if (GetAwarenessFromDpiAwarenessContext(context) == DPI_AWARENESS_SYSTEM_AWARE) {
        awareness = "system";
    }
    std::printf("dpi %u %s\n", GetDpiForWindow(found), awareness);
    return 0;
}

int process(const char* title) {
    HWND found = FindWindowW(nullptr, wide(title).c_str());
    DWORD pid = 0;
    if (!found || !GetWindowThreadProcessId(found, &pid)) {
        return fail("FindWindow");
    }
    const struct {
        const char* name;
        DWORD access;
    } rights[] = {
        {"VM_READ", PROCESS_VM_READ},
        {"VM_WRITE", PROCESS_VM_WRITE | PROCESS_VM_OPERATION},
        {"CREATE_THREAD", PROCESS_CREATE_THREAD},
        {"DUP_HANDLE", PROCESS_DUP_HANDLE},
        {"WRITE_DAC", WRITE_DAC},
        {"TERMINATE", PROCESS_TERMINATE},
        {"QUERY_LIMITED_INFORMATION", PROCESS_QUERY_LIMITED_INFORMATION},
    };
    for (const auto& right : rights) {
        HANDLE handle = OpenProcess(right.access, FALSE, pid);
        std::printf("%s %s\n", right.name, handle ? "granted" : "refused");
        if (handle) {
            CloseHandle(handle);
        }
    }
    HANDLE handle = OpenProcess(READ_CONTROL, FALSE, pid);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!handle || GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return fail("GetSecurityInfo");
    }
    CloseHandle(handle);
    LPWSTR sddl = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &sddl, nullptr);
    std::printf("dacl %s\n", sddl ? utf8(sddl).c_str() : "?");
    LocalFree(sddl);
    LocalFree(descriptor);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Sizes in the display's own pixels, as a screen reader or magnifier
    // sees them, rather than scaled down to 96 dpi for an unaware program.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "formats" && argc == 2) {
        return listFormats();
    }
    if (mode == "set" && argc == 3) {
        return setText(argv[2]);
    }
    if (mode == "hold" && argc == 2) {
        return hold();
    }
    if ((mode == "window" || mode == "close") && argc == 3) {
        return window(argv[2], mode == "close");
    }
    if (mode == "dpi" && argc == 3) {
        return dpi(argv[2]);
    }
    if (mode == "process" && argc == 3) {
        return process(argv[2]);
    }
    std::fprintf(stderr, "usage: clipboard_probe formats | set TEXT | hold SECONDS | window TITLE |"
                         " close TITLE | dpi TITLE | process TITLE\n");
    return 2;
}
