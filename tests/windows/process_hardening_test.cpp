// The process DACL: set on this test process, and refused on a handle that
// may not change it, which is reported rather than passed over.
#include "process_hardening_windows.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

TEST(WindowsHardening, SetsTheDaclWithoutAWord) {
    EXPECT_EQ(quorvel::protectProcessObject(GetCurrentProcess()), std::vector<std::string>{});
}

TEST(WindowsHardening, ReportsADaclItMayNotSet) {
    // A handle of this very process without WRITE_DAC.
    HANDLE limited = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(limited, nullptr) << GetLastError();
    const auto gaps = quorvel::protectProcessObject(limited);
    CloseHandle(limited);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].rfind(
                  "the user's other processes may read its memory: SetSecurityInfo failed: ", 0),
              0u)
        << gaps[0];
    EXPECT_NE(gaps[0].find("denied"), std::string::npos) << gaps[0];
}

} // namespace
