#pragma once

#include <juce_core/juce_core.h>

// The path a peer sends for a file named on its command line: as given when it is absolute, and
// otherwise made full against this program's current folder (the extension refuses a path that
// is not absolute, since the host would take it from its own folder).
juce::String fullPath(const juce::String& path);
