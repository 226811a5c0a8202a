#pragma once

#include "pipe_client.h"

#include <gtest/gtest.h>

// Whether the extension has disconnected the peer: once what is in its pipe has been read, a read
// fails with a broken pipe (109) or no connection (233) instead of waiting in vain.
inline testing::AssertionResult isDropped(PipeClient& peer)
{
    while (readFrame(peer, 15000))
    {
    }
    if (peer.lastError != 109 && peer.lastError != 233)
        return testing::AssertionFailure() << "read ended with error " << peer.lastError;
    return testing::AssertionSuccess();
}
