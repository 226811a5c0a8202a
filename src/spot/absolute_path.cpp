#include "absolute_path.h"

namespace
{
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr long maxWindowsPathUnits = 32767;
} // namespace

bool isAbsolutePath(const char* path)
{
    if (isDriveLetter(path[0]) && path[1] == ':' && isSeparator(path[2]))
        return true;
    return isSeparator(path[0]) && isSeparator(path[1]) && path[2] != '\0' && !isSeparator(path[2]);
}

// UTF-16 units counted from the UTF-8: one per sequence, two for a four-byte one (lead byte F0 to
// F4). Whatever the bytes, no unit takes more than three of them: Windows makes a malformed
// sequence one replacement character, so a path of stray continuation bytes, which the count
// skips, is bounded by its bytes. Counting stops past either limit.
bool isLongerThanAnyWindowsPath(const char* path)
{
    long units = 0, bytes = 0;
    for (const char* c = path; *c != '\0'; ++c)
    {
        if (++bytes > 3 * maxWindowsPathUnits || units > maxWindowsPathUnits)
            return true;
        const auto byte = static_cast<unsigned char>(*c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 && byte <= 0xF4 ? 2 : 1;
    }
    return units > maxWindowsPathUnits;
}
