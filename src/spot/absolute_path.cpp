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
} // namespace

bool isAbsolutePath(const char* path)
{
    if (isDriveLetter(path[0]) && path[1] == ':' && isSeparator(path[2]))
        return true;
    return isSeparator(path[0]) && isSeparator(path[1]) && path[2] != '\0' && !isSeparator(path[2]);
}
