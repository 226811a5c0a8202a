#pragma once

#include <optional>
#include <string>

// The simulated host's file system, the process's own: paths are UTF-8, and one that is not
// absolute is taken from the current folder, as the host would take it.

// Whether the file can be opened for reading, whatever it holds.
bool diskFileReadable(const std::string& utf8Path);

// The length of a WAV file in seconds; nothing when the file cannot be read as one.
std::optional<double> diskWavLength(const std::string& utf8Path);
