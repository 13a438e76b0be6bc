#include "confinement.h"

#include <windows.h>

namespace quorvel {
namespace {

template <typename Policy>
void apply(PROCESS_MITIGATION_POLICY kind, Policy policy, const char* what,
           std::vector<std::string>& gaps) {
    if (!SetProcessMitigationPolicy(kind, &policy, sizeof policy)) {
        gaps.push_back(std::string("Windows refused to ") + what + " (error " +
                       std::to_string(GetLastError()) + ")");
    }
}

// A job of its own that holds one process at most: the same as the
// child-process policy, but older systems and Wine enforce it too.
void refuseNewProcessesInJob(std::vector<std::string>& gaps) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    if (job == nullptr ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        gaps.push_back("Windows refused a job that holds no other process (error " +
                       std::to_string(GetLastError()) + ")");
    }
    // The job lives as long as the process in it; its handle is not needed.
    if (job != nullptr) {
        CloseHandle(job);
    }
}

} // namespace

// Windows has no file-system or socket confinement that a process can put on
// itself without a sandbox made for it (an AppContainer) before it starts.
// What it can: start no program, and load no code from remote or
// low-integrity places. Kept out, as nothing here can show that they leave
// input methods and screen readers working: the ban on dynamic code (which
// their injected code may need) and strict handle checks (which turn a stale
// handle in any loaded library into a crash).
std::vector<std::string> confineProcess() {
    std::vector<std::string> gaps;
    PROCESS_MITIGATION_CHILD_PROCESS_POLICY noChildren = {};
    noChildren.NoChildProcessCreation = 1;
    apply(ProcessChildProcessPolicy, noChildren, "forbid child processes", gaps);
    PROCESS_MITIGATION_IMAGE_LOAD_POLICY images = {};
    images.NoRemoteImages = 1;
    images.NoLowMandatoryLabelImages = 1;
    images.PreferSystem32Images = 1;
    apply(ProcessImageLoadPolicy, images, "restrict where code is loaded from", gaps);
    refuseNewProcessesInJob(gaps);
    return gaps;
}

} // namespace quorvel
