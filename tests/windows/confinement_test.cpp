// The program's confinement, applied to this test process (it cannot be
// undone): what Windows refuses it then. Wine accepts every call but
// enforces none of it; there each check holds Wine's behaviour instead, so
// that a Wine that starts to enforce one is noticed (docs/windows.md).
// Whether the process is in a job says nothing under Wine, which starts
// every program in one.
#include "confinement.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class WindowsConfinement : public testing::Test {
protected:
    static void SetUpTestSuite() { gaps = quorvel::confineProcess(); }
    static inline std::vector<std::string> gaps;

    // Windows must refuse it; Wine does not.
    static void expectRefused(bool refused, const char* what) {
        if (underWine()) {
            EXPECT_FALSE(refused) << "Wine now refuses " << what
                                  << ": docs/windows.md says it does not";
        } else {
            EXPECT_TRUE(refused) << what << " was not refused";
        }
    }
};

TEST_F(WindowsConfinement, AppliesEveryMeasure) {
    for (const auto& gap : gaps) {
        ADD_FAILURE() << gap;
    }
}

TEST_F(WindowsConfinement, StartsNoProgram) {
    wchar_t command[] = L"cmd.exe /c exit 0";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    if (started) {
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    expectRefused(!started, "a child process");
}

TEST_F(WindowsConfinement, ReadsBackItsPolicies) {
    PROCESS_MITIGATION_CHILD_PROCESS_POLICY children = {};
    ASSERT_TRUE(GetProcessMitigationPolicy(GetCurrentProcess(), ProcessChildProcessPolicy,
                                           &children, sizeof children));
    expectRefused(children.NoChildProcessCreation, "child processes by policy");
    JOBOBJECT_BASIC_LIMIT_INFORMATION limits = {};
    // No handle: the job this process is in.
    ASSERT_TRUE(QueryInformationJobObject(nullptr, JobObjectBasicLimitInformation, &limits,
                                          sizeof limits, nullptr));
    expectRefused(limits.ActiveProcessLimit == 1, "a second process in the job");
}

} // namespace
