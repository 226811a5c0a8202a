/*
 * reportCrashes records where the given module lies in memory and installs onCrash as the
 * process's unhandled-exception filter. onCrash is the only reader of that range, and the range
 * decides which form of the address its line prints.
 */
#include "crash_report.h"

#include <cstdint>
#include <cstdio>
#include <windows.h>
// after windows.h
#include <psapi.h>

namespace
{
// Stays zeroed until reportCrashes fills it. While it is zero, the base and size are both 0, so
// every address prints in its absolute form.
MODULEINFO watched{};

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception)
{
    const auto code = exception->ExceptionRecord->ExceptionCode;
    const auto at = reinterpret_cast<uintptr_t>(exception->ExceptionRecord->ExceptionAddress);
    const auto base = reinterpret_cast<uintptr_t>(watched.lpBaseOfDll);
    if (at >= base && at < base + watched.SizeOfImage)
        std::printf("host crashed: exception 0x%08lx, at dll+0x%llx\n", code,
                    static_cast<unsigned long long>(at - base));
    else
        std::printf("host crashed: exception 0x%08lx, at 0x%llx\n", code,
                    static_cast<unsigned long long>(at));
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace

void reportCrashes(void* module)
{
    GetModuleInformation(GetCurrentProcess(), static_cast<HMODULE>(module), &watched,
                         sizeof watched);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(onCrash);
}
