#pragma once

#include <juce_core/juce_core.h>

enum class Stream
{
    output,
    error
};

// Writes text and a line break to standard output or error, whatever it holds: to a console as
// UTF-16, which it shows whatever its code page, and to a file or pipe as UTF-8 (with CR LF line
// breaks, as text is written on Windows).
void writeLine(Stream stream, const juce::String& text);
