// One program at a time serves the pipe's name: a second host, or a program that took the name
// first, is never served beside, and the one left out takes over when the name comes free.
#include "hex.h"
#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"
#include "pipe_security.h"
#include "replies.h"

#include <gtest/gtest.h>

namespace
{
constexpr unsigned long errorFileNotFound = 2;
constexpr unsigned long errorPipeBusy = 231;
const char* const inUse = "pipe name in use by another program (error ";

// Opens the pipe, waiting while it does not exist yet or is busy: a host taking over the name.
bool openOnceServed(PipeClient& peer, int timeoutMs)
{
    const juce::uint32 end =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!openPipe(peer, 200))
    {
        if (peer.lastError != errorFileNotFound && peer.lastError != errorPipeBusy)
            return false;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep(50);
    }
    return true;
}

std::string projectPathOf(PipeClient& peer)
{
    VantorelReaper::ServerMessage reply;
    const auto bytes = request(peer, fromHex("0804"), 5000);
    if (!bytes || !reply.ParseFromArray(bytes->getData(), static_cast<int>(bytes->getSize())))
        return "<no reply>";
    return reply.response().text();
}

int count(const juce::StringArray& lines, const juce::String& prefix)
{
    int n = 0;
    for (auto& line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

std::unique_ptr<HostRun> holdTheName(const char* instances)
{
    auto holder = std::make_unique<HostRun>(artifactDirectory().getChildFile("name_holder.exe"),
                                            juce::String("--instances ") + instances);
    EXPECT_TRUE(holder->waitForOutput("holding"));
    return holder;
}

TEST(PipeName, TwoHostsTheFirstServesEveryPeerAndTheSecondTakesOverWhenItQuits)
{
    logFile().deleteFile();
    auto first = std::make_unique<HostRun>(R"({"project_path": "C:\\first.rpp"})");
    ASSERT_TRUE(first->waitForOutput("entry 1"));
    HostRun second(R"({"project_path": "C:\\second.rpp"})");
    ASSERT_TRUE(second.waitForOutput("entry 1"));

    for (int i = 0; i < 10; ++i)
    {
        PipeClient peer;
        ASSERT_TRUE(openPipe(peer, 5000)) << "peer " << i << ", error " << peer.lastError;
        EXPECT_EQ(projectPathOf(peer), "C:\\first.rpp") << "peer " << i;
    }
    EXPECT_EQ(count(logLines(), "pipe created"), 1);
    EXPECT_EQ(count(logLines(), inUse), 1);

    EXPECT_EQ(first->stop(), 0);
    first.reset();
    PipeClient peer;
    ASSERT_TRUE(openOnceServed(peer, 10000)) << "error " << peer.lastError;
    EXPECT_EQ(projectPathOf(peer), "C:\\second.rpp");
    closePipe(peer);
    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(count(logLines(), "pipe created"), 2);
}

TEST(PipeName, AProgramThatTookTheNameFirstIsNeverServedBesideAndThenTakenOver)
{
    for (const char* instances : {"one", "unlimited"})
    {
        SCOPED_TRACE(juce::String("a name made for ") + instances + " instance(s)");
        logFile().deleteFile();
        auto holder = holdTheName(instances);
        HostRun host;
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        {
            // The holder's one instance takes the first client; an instance of the extension
            // beside it would take the second.
            PipeClient first, second;
            ASSERT_TRUE(openPipe(first, 5000)) << "error " << first.lastError;
            EXPECT_FALSE(openPipe(second, 300));
            EXPECT_EQ(second.lastError, errorPipeBusy);
        }
        EXPECT_EQ(count(logLines(), inUse), 1) << logLines().joinIntoString("|");
        EXPECT_EQ(count(logLines(), "pipe created"), 0);

        EXPECT_EQ(holder->stop(), 0);
        holder.reset();
        PipeClient peer;
        ASSERT_TRUE(openOnceServed(peer, 10000)) << "error " << peer.lastError;
        const auto reply = request(peer, fromHex("0803"), 5000);
        EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply);
        // The name's security is now the extension's own, not the holder's open one.
        EXPECT_EQ(pipeAccess(peer.handle), "allow this user, allow SYSTEM");
        closePipe(peer);
        EXPECT_EQ(host.stop(), 0);
        EXPECT_EQ(count(logLines(), "pipe created"), 1);
    }
}
} // namespace
