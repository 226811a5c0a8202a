/*
 * Patches a module's import slots so that its C runtime allocation calls and thread starts land in
 * planMalloc, planCalloc, planRealloc and planBeginThread. These count each call, fail the ones
 * the plan lists, and print where each failed allocation came from. reroute saves each slot's old
 * target into realMalloc and its siblings, so a call that is not failed goes on to the runtime the
 * module used. The plan and counters are shared globals: each later failAllocationsOf replaces the
 * plan for every module already rerouted, and counting carries on from where it was.
 */
#include "failing_allocations.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>
// after windows.h
#include <psapi.h>

namespace
{
FailingAllocations plan;
std::atomic<int> counted{0}, failed{0};
HMODULE planned = nullptr;

// Where a failed allocation was made, as return addresses (those inside the extension as offsets
// from its base, for addr2line on its symbols), so that a test that fails shows which one it was.
// On x86 a walk follows frame pointers, which the optimised extension does not keep (it faulted in
// the host there): only the immediate caller is printed.
void printCallers(int number, void* caller)
{
    MODULEINFO info{};
    GetModuleInformation(GetCurrentProcess(), planned, &info, sizeof info);
    const auto base = reinterpret_cast<uintptr_t>(info.lpBaseOfDll);
    std::printf("allocation %d failed", number);
#if !defined(_WIN64)
    const auto at = reinterpret_cast<uintptr_t>(caller);
    if (at >= base && at < base + info.SizeOfImage)
        std::printf(", made from dll+0x%llx", static_cast<unsigned long long>(at - base));
#else
    (void)caller;
    void* frames[24];
    // Captures up to 24 frames after skipping two. Frames outside the module are dropped below, so
    // only the extension's return addresses print.
    const USHORT n = RtlCaptureStackBackTrace(2, 24, frames, nullptr);
    std::printf(", made from");
    for (USHORT i = 0; i < n; ++i)
    {
        const auto at = reinterpret_cast<uintptr_t>(frames[i]);
        if (at >= base && at < base + info.SizeOfImage)
            std::printf(" dll+0x%llx", static_cast<unsigned long long>(at - base));
    }
#endif
    std::printf("\n");
    std::fflush(stdout);
}

using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
// These start as this program's own functions and are replaced by the module's previous import
// targets when reroute finds a slot.
Malloc realMalloc = std::malloc;
Calloc realCalloc = std::calloc;
Realloc realRealloc = std::realloc;

// Whether this allocation is one the plan fails.
bool fails(size_t bytes, void* caller)
{
    // Smaller allocations are neither counted nor failed, so the numbering covers only the large
    // ones. With minBytes 65536 and failing {2}, the second allocation of 64 KiB or more gets
    // null.
    if (bytes < plan.minBytes)
        return false;
    const int number = ++counted;
    if (plan.failing.count(number) == 0)
        return false;
    ++failed;
    printCallers(number, caller);
    return true;
}

void* planMalloc(size_t bytes)
{
    // The return address here is the instruction after the module's call through its import slot,
    // so it lies in the calling code.
    return fails(bytes, __builtin_return_address(0)) ? nullptr : realMalloc(bytes);
}

void* planCalloc(size_t count, size_t size)
{
    // The total request, count times size, is what gets compared with minBytes.
    return fails(count * size, __builtin_return_address(0)) ? nullptr : realCalloc(count, size);
}

void* planRealloc(void* block, size_t bytes)
{
    return fails(bytes, __builtin_return_address(0)) ? nullptr : realRealloc(block, bytes);
}

using BeginThread = uintptr_t(__cdecl*)(void*, unsigned, unsigned(__stdcall*)(void*), void*,
                                        unsigned, unsigned*);
BeginThread realBeginThread = nullptr;
std::set<int> failingThreadStarts;
std::atomic<int> threadStarts{0};

uintptr_t __cdecl planBeginThread(void* security, unsigned stackSize,
                                  unsigned(__stdcall* start)(void*), void* argument, unsigned flags,
                                  unsigned* id)
{
    const int number = ++threadStarts;
    if (failingThreadStarts.count(number) == 0)
        return realBeginThread(security, stackSize, start, argument, flags, id);
    std::printf("thread start %d failed\n", number);
    std::fflush(stdout);
    // Fails the way _beginthreadex reports failure: it returns 0 with errno set, here to EAGAIN.
    errno = EAGAIN;
    return 0;
}

// The module's import slot of a function of its C runtime, by name, or null.
void** importSlot(HMODULE module, const char* function)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return nullptr;
    // Import descriptors run until one with a zero Name. Only descriptors of a C runtime DLL are
    // searched.
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll)
    {
        const char* dllName = reinterpret_cast<const char*>(base + dll->Name);
        if (_stricmp(dllName, "msvcrt.dll") != 0 &&
            _strnicmp(dllName, "api-ms-win-crt-", 15) != 0 &&
            _stricmp(dllName, "ucrtbase.dll") != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        // The name table and the slot table run in parallel, so the slot at the same index as the
        // matching name is the one the loader filled for it. Imports by ordinal have no name and
        // are skipped.
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

template <typename Function>
bool reroute(HMODULE module, const char* name, Function to, Function& original)
{
    void** slot = importSlot(module, name);
    if (slot == nullptr)
        return false;
    DWORD protection = 0;
    // Import slots may lie in read-only pages, so the page is made writable for the write and its
    // old protection is restored afterwards.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    original = reinterpret_cast<Function>(*slot);
    *slot = reinterpret_cast<void*>(to);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}
} // namespace

bool failAllocationsOf(void* module, const FailingAllocations& failing)
{
    plan = failing;
    const auto dll = static_cast<HMODULE>(module);
    planned = dll;
    const bool m = reroute<Malloc>(dll, "malloc", planMalloc, realMalloc);
    const bool c = reroute<Calloc>(dll, "calloc", planCalloc, realCalloc);
    const bool r = reroute<Realloc>(dll, "realloc", planRealloc, realRealloc);
    // True when at least one of the three was found. Any function not found keeps calling the
    // runtime directly.
    return m || c || r;
}

bool failThreadStartsOf(void* module, const std::set<int>& failing)
{
    failingThreadStarts = failing;
    return reroute<BeginThread>(static_cast<HMODULE>(module), "_beginthreadex", planBeginThread,
                                realBeginThread);
}

int allocationsFailed()
{
    return failed;
}

int allocationsCounted()
{
    return counted;
}
