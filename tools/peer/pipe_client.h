#pragma once

#include "requests.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// A peer's end of the extension's pipe: raw bytes, frames and time-outs, for the command-line
// peer and the end-to-end tests.
struct PipeClient
{
    void* handle = nullptr; // a Windows HANDLE; null while not connected
    unsigned long lastError = 0;

    PipeClient() = default;
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;
    ~PipeClient();
};

// The full path of the extension's pipe.
juce::String extensionPipePath();

// Opens the pipe, waiting up to timeoutMs while it is busy, at identification level (the server
// cannot act as this client's user). False with lastError set otherwise.
bool openPipe(PipeClient& client, int timeoutMs, const juce::String& path = extensionPipePath());
void closePipe(PipeClient& client);

// Whether the last open failed because another program was connected to the pipe's one
// instance, and stayed connected (ERROR_PIPE_BUSY): a server is there, and busy.
bool pipeWasBusy(const PipeClient& client);

// Writes all bytes in one write; false when it fails or does not complete within timeoutMs.
bool writeBytes(PipeClient& client, const void* data, size_t size, int timeoutMs = 5000);

// Reads exactly size bytes; false on a failure or when they do not all come within timeoutMs.
bool readBytes(PipeClient& client, void* data, size_t size, int timeoutMs);

// Reads what has come, at least one byte and at most maxBytes; -1 on a failure or time-out.
long readSome(PipeClient& client, void* data, size_t maxBytes, int timeoutMs);

// True when no byte arrives within ms (the pipe stays open).
bool nothingArrivesWithin(PipeClient& client, int ms);

// True once some bytes are waiting to be read, without reading them; false after ms.
bool bytesArriveWithin(PipeClient& client, int ms);

// Reads one frame and returns its payload; nothing on a failure, time-out or wrong magic.
std::optional<juce::MemoryBlock> readFrame(PipeClient& client, int timeoutMs);

// Sends one request frame and reads the reply frame.
std::optional<juce::MemoryBlock> request(PipeClient& client, const juce::MemoryBlock& payload,
                                         int timeoutMs);
