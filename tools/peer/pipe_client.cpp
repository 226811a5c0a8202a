/*
 * Implements the peer's side of the pipe: opening it with a retry while it is busy, and byte
 * transfers that each run as one overlapped operation with a time-out through transfer.
 * writeBytes, readBytes and readSome build on transfer, and readFrame and request add the
 * eight-byte frame header on top. Failures record the Windows error in the client's lastError. A
 * transfer that cannot be cancelled closes the handle, after which every call fails at once
 * because handle is null.
 */
#include "pipe_client.h"

#include "pipe_name.h"

#include <windows.h>

namespace
{
HANDLE native(const PipeClient& client)
{
    return static_cast<HANDLE>(client.handle);
}

// Runs one overlapped read or write and waits for it up to timeoutMs; -1 on failure or time-out.
template <typename Start> long transfer(PipeClient& client, int timeoutMs, Start start)
{
    // Each transfer gets its own manual-reset event, which is closed on every way out of the
    // function.
    OVERLAPPED over{};
    over.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD done = 0;
    long result = -1;
    // start returns true when the operation completed at once, and done then already holds the
    // byte count.
    if (start(&over, &done))
        result = static_cast<long>(done);
    else if (GetLastError() == ERROR_IO_PENDING)
    {
        // Any outcome other than the event being signalled, including a failed wait, is handled as
        // a time-out.
        if (WaitForSingleObject(over.hEvent, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
        {
            CancelIo(native(client));
            // A cancelled transfer must finish before its OVERLAPPED goes away; if it does not,
            // the handle is closed and this client is done.
            if (WaitForSingleObject(over.hEvent, 2000) != WAIT_OBJECT_0)
            {
                client.lastError = WAIT_TIMEOUT;
                closePipe(client);
                // One more bounded wait is made after the close, before the event is freed.
                WaitForSingleObject(over.hEvent, 2000);
                CloseHandle(over.hEvent);
                return -1;
            }
        }
        // This is reached both after a normal completion and after a cancel that finished. It
        // fails with its error in lastError unless the operation completed before the cancel took
        // effect.
        if (GetOverlappedResult(native(client), &over, &done, FALSE))
            result = static_cast<long>(done);
        else
            client.lastError = GetLastError();
    }
    else
        client.lastError = GetLastError();
    CloseHandle(over.hEvent);
    return result;
}
} // namespace

PipeClient::~PipeClient()
{
    closePipe(*this);
}

juce::String extensionPipePath()
{
    return juce::String("\\\\.\\pipe\\") + pipeName;
}

bool openPipe(PipeClient& client, int timeoutMs, const juce::String& path)
{
    const wchar_t* name = path.toWideCharPointer();
    // Any handle already held is closed first, so a failed open leaves the client disconnected.
    closePipe(client);
    const juce::uint32 end =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    for (;;)
    {
        // Identification level only: whoever serves the name may learn who this client is, but
        // never act as this client's user.
        HANDLE h = CreateFileW(
            name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (h != INVALID_HANDLE_VALUE)
        {
            client.handle = h;
            return true;
        }
        client.lastError = GetLastError();
        const auto now = juce::Time::getMillisecondCounter();
        // Only ERROR_PIPE_BUSY is retried, and any other error fails at once. For example, a
        // timeoutMs of 250 gives waits of at most 100, 100 and 50 ms between tries.
        if (client.lastError != ERROR_PIPE_BUSY || now >= end)
            return false;
        // The result of WaitNamedPipeW is ignored, and the loop simply tries CreateFileW again.
        WaitNamedPipeW(name, juce::jmin<DWORD>(end - now, 100));
    }
}

bool pipeWasBusy(const PipeClient& client)
{
    return client.handle == nullptr && client.lastError == ERROR_PIPE_BUSY;
}

void closePipe(PipeClient& client)
{
    if (client.handle != nullptr)
    {
        CloseHandle(native(client));
        client.handle = nullptr;
    }
}

bool writeBytes(PipeClient& client, const void* data, size_t size, int timeoutMs)
{
    if (client.handle == nullptr)
        return false;
    // A partial write counts as failure because the count must equal size exactly, and the -1 from
    // transfer also fails the comparison.
    return transfer(client, timeoutMs,
                    [&](OVERLAPPED* over, DWORD* done) {
                        return WriteFile(native(client), data, static_cast<DWORD>(size), done,
                                         over) != 0;
                    }) == static_cast<long>(size);
}

bool readBytes(PipeClient& client, void* data, size_t size, int timeoutMs)
{
    if (client.handle == nullptr)
        return false;
    // One deadline covers all the reads, and each transfer gets only the time left. With 1000 ms
    // and a first read of 3 of 8 bytes after 400 ms, the next read gets 600 ms for the other 5.
    const juce::uint32 end =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    size_t got = 0;
    while (got < size)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= end)
            return false;
        const long n =
            transfer(client, static_cast<int>(end - now),
                     [&](OVERLAPPED* over, DWORD* done)
                     {
                         return ReadFile(native(client), static_cast<char*>(data) + got,
                                         static_cast<DWORD>(size - got), done, over) != 0;
                     });
        // A zero-byte read is taken as failure, which keeps the loop from spinning without
        // progress.
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

long readSome(PipeClient& client, void* data, size_t maxBytes, int timeoutMs)
{
    if (client.handle == nullptr)
        return -1;
    const long n = transfer(
        client, timeoutMs,
        [&](OVERLAPPED* over, DWORD* done)
        { return ReadFile(native(client), data, static_cast<DWORD>(maxBytes), done, over) != 0; });
    // A zero count is folded into -1, so callers see either at least one byte or failure.
    return n > 0 ? n : -1;
}

bool nothingArrivesWithin(PipeClient& client, int ms)
{
    char oneByte;
    // Any read failure, not just a time-out, counts as nothing arriving, and a byte that does
    // arrive is consumed.
    return !readBytes(client, &oneByte, 1, ms);
}

bool bytesArriveWithin(PipeClient& client, int ms)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    for (;;)
    {
        DWORD waiting = 0;
        // This polls about once a millisecond without taking any bytes. A closed client or a
        // failed peek, such as on a pipe the server closed, gives false at once.
        if (client.handle == nullptr ||
            !PeekNamedPipe(native(client), nullptr, 0, nullptr, &waiting, nullptr))
            return false;
        if (waiting > 0)
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep(1);
    }
}

std::optional<juce::MemoryBlock> readFrame(PipeClient& client, int timeoutMs)
{
    juce::uint32 header[2];
    if (!readBytes(client, header, sizeof header, timeoutMs))
        return std::nullopt;
    const auto magic = juce::ByteOrder::swapIfBigEndian(header[0]);
    // The length is read as signed, so a header announcing 0x80000000 or more becomes negative and
    // is rejected rather than allocated.
    const auto length = static_cast<juce::int32>(juce::ByteOrder::swapIfBigEndian(header[1]));
    if (magic != frameMagic || length < 0)
        return std::nullopt;
    juce::MemoryBlock payload(static_cast<size_t>(length));
    // Header and payload each get the full timeoutMs, so one frame can take up to twice that. A
    // zero length returns an empty payload without a second read.
    if (length > 0 && !readBytes(client, payload.getData(), payload.getSize(), timeoutMs))
        return std::nullopt;
    return payload;
}

std::optional<juce::MemoryBlock> request(PipeClient& client, const juce::MemoryBlock& payload,
                                         int timeoutMs)
{
    const juce::MemoryBlock bytes = frame(payload);
    if (!writeBytes(client, bytes.getData(), bytes.getSize(), timeoutMs))
        return std::nullopt;
    // The reply is read with a fresh timeoutMs once the write has completed.
    return readFrame(client, timeoutMs);
}
