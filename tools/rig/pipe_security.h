#pragma once

#include <juce_core/juce_core.h>

// Who may open a pipe, read back from a client's handle, in words a test compares: each entry of
// its access list, such as "allow this user, allow SYSTEM", or "no access list: everyone".
juce::String pipeAccess(void* clientHandle);
