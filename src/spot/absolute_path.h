#pragma once

// Whether a path names the same file whichever program opens it: a drive letter, a colon and a
// separator ("C:\Audio\kick.wav"), or two separators (a UNC path, "\\server\share\kick.wav", or
// "\\?\C:\..."), '\' or '/' either way. Windows resolves any other path ("kick.wav",
// "..\kick.wav", "\Audio\kick.wav", "C:kick.wav") against the current folder of the program
// that opens it; for a spot, that is the host's, never the peer's.
bool isAbsolutePath(const char* path);

// Whether a path is longer than any Windows path can be (32,767 UTF-16 units, the limit of the
// "\\?\" form): such a path names no file, and the host need not be asked to look for it.
bool isLongerThanAnyWindowsPath(const char* path);
