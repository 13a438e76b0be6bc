#pragma once

// UTF-16 as Windows hands it out, as UTF-8 for the probes' output.
#include <string>
#include <windows.h>

// LENGTH characters of TEXT, or all of it up to its terminating zero.
inline std::string utf8(const wchar_t* text, int length = -1) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    if (length < 0 && !result.empty()) {
        result.pop_back(); // the terminating zero
    }
    return result;
}
