#include "process_hardening_windows.h"

#include "process_hardening.h"

#include <aclapi.h>
#include <memory>
#include <string>
#include <windows.h>

namespace quorvel {
namespace {

// The user this process runs as, from its token; null, with the system's
// error in error, when it cannot be read.
std::unique_ptr<char[]> currentUser(DWORD& error) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        error = GetLastError();
        return nullptr;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto user = std::make_unique<char[]>(size);
    const bool read = GetTokenInformation(token, TokenUser, user.get(), size, &size);
    // Taken before CloseHandle, which may set it anew.
    error = read ? ERROR_SUCCESS : GetLastError();
    CloseHandle(token);
    return read ? std::move(user) : nullptr;
}

// "what failed: the system's message".
std::string failure(const char* call, DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = std::string("the user's other processes may read its memory: ") + call +
                          " failed: " + (text ? text : std::to_string(error).c_str());
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

} // namespace

std::vector<std::string> protectProcessObject(HANDLE process) {
    // A DACL of its own, protected from inheritance: the user's other
    // processes may see it, wait for it and end it (the Task Manager does),
    // but not read or write its memory, start threads in it or duplicate its
    // handles. The "owner rights" entry takes away the owner's implicit right
    // to rewrite the DACL. This is what password managers on Windows do.
    DWORD error = ERROR_SUCCESS;
    const auto user = currentUser(error);
    if (!user) {
        return {failure("reading its user from its token", error)};
    }
    SID_IDENTIFIER_AUTHORITY creatorAuthority = SECURITY_CREATOR_SID_AUTHORITY;
    PSID ownerRights = nullptr;
    if (!AllocateAndInitializeSid(&creatorAuthority, 1, SECURITY_CREATOR_OWNER_RIGHTS_RID, 0, 0, 0,
                                  0, 0, 0, 0, &ownerRights)) {
        return {failure("AllocateAndInitializeSid", GetLastError())};
    }
    PSID userSid = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
    EXPLICIT_ACCESSW entries[2] = {};
    entries[0].grfAccessPermissions =
        PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE;
    entries[0].grfAccessMode = SET_ACCESS;
    entries[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[0].Trustee.TrusteeType = TRUSTEE_IS_USER;
    entries[0].Trustee.ptstrName = static_cast<LPWSTR>(userSid);
    entries[1].grfAccessPermissions = READ_CONTROL;
    entries[1].grfAccessMode = SET_ACCESS;
    entries[1].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[1].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entries[1].Trustee.ptstrName = static_cast<LPWSTR>(ownerRights);

    std::vector<std::string> gaps;
    PACL acl = nullptr;
    if (const DWORD entered = SetEntriesInAclW(2, entries, nullptr, &acl);
        entered != ERROR_SUCCESS) {
        gaps.push_back(failure("SetEntriesInAcl", entered));
    } else {
        // SetSecurityInfo returns its error rather than setting the last one.
        if (const DWORD set =
                SetSecurityInfo(process, SE_KERNEL_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, acl, nullptr);
            set != ERROR_SUCCESS) {
            gaps.push_back(failure("SetSecurityInfo", set));
        }
        LocalFree(acl);
    }
    FreeSid(ownerRights);
    return gaps;
}

std::vector<std::string> hardenProcess() {
    return protectProcessObject(GetCurrentProcess());
}

} // namespace quorvel
