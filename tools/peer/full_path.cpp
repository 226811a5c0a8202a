/*
 * Makes a relative path full with GetFullPathNameW, and returns the input unchanged when it is
 * already absolute or either call fails.
 */
#include "full_path.h"

#include "absolute_path.h"

#include <string>
#include <windows.h>

juce::String fullPath(const juce::String& path)
{
    if (isAbsolutePath(path.toRawUTF8()))
        return path;
    const std::wstring relative = path.toWideCharPointer();
    // With no buffer, the call returns the size needed, terminator included.
    const DWORD size = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(relative.c_str(), size, full.data(), nullptr);
    // Success returns the length without the terminator, so length >= size means the buffer was
    // too small.
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return juce::String(full.c_str());
}
