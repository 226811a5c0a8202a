/*
 * Finds the user a process runs as, given as the raw bytes of its token's SID, both for this
 * process and for the process serving a pipe; every failure yields an empty UserSid.
 */
#include "process_user.h"

#include <windows.h>

namespace
{
UserSid userOfProcess(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // The first call only asks for the buffer size. The vector keeps at least one byte, so data()
    // is usable even when the size came back zero.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size > 0 ? size : 1);
    const bool ok = GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0;
    CloseHandle(token);
    if (!ok)
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return UserSid(bytes, bytes + GetLengthSid(sid));
}
} // namespace

UserSid userOfThisProcess()
{
    return userOfProcess(GetCurrentProcess());
}

UserSid userServingPipe(void* pipe)
{
    ULONG serverId = 0;
    if (!GetNamedPipeServerProcessId(static_cast<HANDLE>(pipe), &serverId))
        return {};
    const HANDLE server = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId);
    if (server == nullptr)
        return {};
    UserSid user = userOfProcess(server);
    CloseHandle(server);
    return user;
}
