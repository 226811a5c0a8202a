/*
 * Describes a pipe's access list for tests, naming each allowed SID as this user, SYSTEM or
 * another user.
 */
#include "pipe_security.h"

#include "process_user.h"

#include <windows.h>
// after windows.h
#include <aclapi.h>

namespace
{
UserSid systemSid()
{
    // The buffer is sized to the largest possible SID, then cut to the length that
    // CreateWellKnownSid reports.
    UserSid sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

juce::String nameOf(PSID sid)
{
    const auto* bytes = static_cast<const unsigned char*>(sid);
    const UserSid user(bytes, bytes + GetLengthSid(sid));
    if (user == userOfThisProcess())
        return "this user";
    if (user == systemSid())
        return "SYSTEM";
    return "another user";
}
} // namespace

juce::String pipeAccess(void* clientHandle)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetSecurityInfo(static_cast<HANDLE>(clientHandle), SE_KERNEL_OBJECT,
                        DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return "unreadable";
    juce::StringArray entries;
    // A null access list lets everyone in, while an empty one with no entries gives an empty
    // string.
    if (dacl == nullptr)
        entries.add("no access list: everyone");
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i)
    {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            entries.add("unreadable entry");
        else if (static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            entries.add("an entry other than allow");
        else
            entries.add("allow " + nameOf(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart));
    }
    // The descriptor that GetSecurityInfo allocated holds the DACL, so it is freed only after
    // every entry has been read.
    LocalFree(descriptor);
    return entries.joinIntoString(", ");
}
