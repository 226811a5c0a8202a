#pragma once

#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"

#include <gtest/gtest.h>

// A scenario whose project path is the given number of characters: from 4096 on, the host gives
// its 4096 bytes, and a project-path reply (4105 bytes framed) is more than the pipe holds.
inline juce::String longProjectPath(int characters)
{
    return R"({"project_path": ")" + juce::String::repeatedString("p", characters) + "\"}";
}

// A host loaded on a scenario, with the log of earlier runs deleted, and one peer that connects to
// it: ASSERT_TRUE(served.ready()), then use served.host and served.peer.
struct HostAndPeer
{
    explicit HostAndPeer(const juce::String& scenario) : host((logFile().deleteFile(), scenario)) {}

    testing::AssertionResult ready()
    {
        if (!host.waitForOutput("entry 1"))
            return testing::AssertionFailure() << "the extension did not load";
        if (!openPipe(peer, 5000))
            return testing::AssertionFailure() << "no peer could connect: error " << peer.lastError;
        return testing::AssertionSuccess();
    }

    HostRun host;
    PipeClient peer;
};
