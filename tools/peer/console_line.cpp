/*
 * Writes one line to standard output or error, turning every line break into CR LF and choosing
 * UTF-16 or UTF-8 by whether the handle is a console.
 */
#include "console_line.h"

#include <windows.h>

void writeLine(Stream stream, const juce::String& text)
{
    HANDLE handle = GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    // The break is appended before the replace, so the added one also becomes CR LF.
    const juce::String line = (text + "\n").replace("\n", "\r\n");
    DWORD written = 0;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console; a file or pipe falls through to WriteFile with
    // UTF-8 bytes.
    if (GetConsoleMode(handle, &mode))
    {
        const std::wstring wide = line.toWideCharPointer();
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    WriteFile(handle, line.toRawUTF8(), static_cast<DWORD>(line.getNumBytesAsUTF8()), &written,
              nullptr);
}
