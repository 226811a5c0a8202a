// The diagnostic log stays bounded while the host runs, whatever peers send, and keeps every line
// of two hosts that write to it at once.
#include "hex.h"
#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"
#include "requests.h"
#include "scenarios.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::int64 mebibyte = 1024 * 1024;

int linesStartingWith(const juce::StringArray& lines, const juce::String& prefix)
{
    int n = 0;
    for (auto& line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

TEST(Log, AFloodOfLongFailedSpotsLeavesItWithinItsBounds)
{
    // Each failed spot writes its text, which quotes the path, as one line. Over a megabyte of
    // them: the file is cut back to its tail as it passes 1 MiB, and no line passes 1 KiB.
    HostAndPeer served(R"({"tracks": [{"selected": true}]})");
    ASSERT_TRUE(served.ready());
    constexpr int spots = 1300;
    for (int i = 0; i < spots; ++i)
    {
        const std::string path = "C:\\" + std::to_string(i) + std::string(3000, 'p');
        const auto reply = request(served.peer, encodeSpotCommand({path}), 10000);
        ASSERT_TRUE(reply.has_value()) << "spot " << i << ", error " << served.peer.lastError;
    }
    closePipe(served.peer);
    ASSERT_EQ(served.host.stop(), 0);

    const juce::MemoryBlock bytes = []
    {
        juce::MemoryBlock b;
        logFile().loadFileAsData(b);
        return b;
    }();
    EXPECT_LE(static_cast<juce::int64>(bytes.getSize()), mebibyte + 1026);
    const juce::StringArray lines = logLines();
    for (auto& line : lines)
        ASSERT_LE(line.getNumBytesAsUTF8(), 1024u) << line.substring(0, 40);
    // The tail is kept: the last spot's line, then the unload.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("Unable to find source file:C:\\" +
                                                   juce::String(spots - 1) + "ppp"))
        << lines[lines.size() - 2].substring(0, 40);
    EXPECT_EQ(lines[lines.size() - 1], "~ReaperBridge");
    EXPECT_LT(linesStartingWith(lines, "Unable to find source file:"), spots) << "never cut back";
}

TEST(Log, TwoHostsStartingTogetherBothKeepEveryLine)
{
    // Each appends its header and says whether it serves the pipe; neither overwrites the other's
    // lines, which it did when each wrote where it had last seen the file end.
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        logFile().deleteFile();
        {
            HostRun first, second;
            ASSERT_TRUE(first.waitForOutput("entry 1"));
            ASSERT_TRUE(second.waitForOutput("entry 1"));
            juce::Thread::sleep(100);
        }
        const juce::StringArray lines = logLines();
        const juce::String all = lines.joinIntoString("|");
        EXPECT_EQ(linesStartingWith(lines, "Log started: "), 2) << all;
        EXPECT_EQ(linesStartingWith(lines, "pipe name in use by another program"), 1) << all;
        EXPECT_GE(linesStartingWith(lines, "pipe created"), 1) << all;
        EXPECT_EQ(linesStartingWith(lines, "~ReaperBridge"), 2) << all;
    }
}
} // namespace
