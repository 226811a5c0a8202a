/*
 * Resolves UTF-8 paths against the current folder through JUCE. It then either checks that the
 * file opens, or walks a WAV file's RIFF chunks to find its length in seconds.
 */
#include "disk_files.h"

#include <juce_core/juce_core.h>

namespace
{
juce::File onDisk(const std::string& utf8Path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(
        juce::String::fromUTF8(utf8Path.c_str()));
}
} // namespace

bool diskFileReadable(const std::string& utf8Path)
{
    return juce::FileInputStream(onDisk(utf8Path)).openedOk();
}

std::optional<double> diskWavLength(const std::string& utf8Path)
{
    juce::FileInputStream in(onDisk(utf8Path));
    if (!in.openedOk())
        return std::nullopt;

    char id[4];
    if (in.read(id, 4) != 4 || std::memcmp(id, "RIFF", 4) != 0)
        return std::nullopt;
    in.readInt();
    if (in.read(id, 4) != 4 || std::memcmp(id, "WAVE", 4) != 0)
        return std::nullopt;

    juce::uint32 bytesPerSecond = 0;
    while (!in.isExhausted())
    {
        if (in.read(id, 4) != 4)
            break;
        const auto size = static_cast<juce::uint32>(in.readInt());
        // Chunks are padded to even sizes. A chunk of size 5 is followed by a pad byte, so the
        // next chunk starts 6 bytes on.
        const juce::int64 next = in.getPosition() + size + (size & 1);
        if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16)
        {
            // Skips the format tag, channel count and sample rate (2, 2 and 4 bytes) to reach the
            // byte rate.
            in.skipNextBytes(8);
            bytesPerSecond = static_cast<juce::uint32>(in.readInt());
        }
        else if (std::memcmp(id, "data", 4) == 0)
        {
            if (bytesPerSecond == 0)
                return std::nullopt;
            // For example, 176400 data bytes at a byte rate of 176400 give 1 second. A data chunk
            // met before any usable fmt chunk gives nothing.
            return static_cast<double>(size) / bytesPerSecond;
        }
        in.setPosition(next);
    }
    return std::nullopt;
}
