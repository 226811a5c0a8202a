// What any peer may cost the host: bounded memory, no long hold of its main thread, nothing lost
// to a peer that reads late, to a header written in pieces, to an unload or to a failed
// allocation.
#include "dropped.h"
#include "hex.h"
#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"
#include "replies.h"
#include "requests.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
constexpr double mebibyte = 1024.0 * 1024.0;

// A version request padded to the given size with a field the extension skips.
juce::MemoryBlock paddedVersionRequest(int size)
{
    int padding = size - 3;
    juce::MemoryBlock length;
    for (;;)
    {
        length.reset();
        for (unsigned v = static_cast<unsigned>(padding); v != 0 || length.isEmpty(); v >>= 7)
        {
            const char byte = static_cast<char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
            length.append(&byte, 1);
        }
        if (3 + static_cast<int>(length.getSize()) + padding == size)
            break;
        padding = size - 3 - static_cast<int>(length.getSize());
    }
    juce::MemoryBlock payload = fromHex("0803 12");
    payload.append(length.getData(), length.getSize());
    payload.setSize(static_cast<size_t>(size), true);
    return payload;
}

// Writes the frames from a thread of its own, as a peer whose writes may wait; joined at the end.
class Writer
{
public:
    Writer(PipeClient& peer, const juce::MemoryBlock& bytes, int times)
        : thread(
              [&peer, bytes, times, this]
              {
                  for (int i = 0; i < times; ++i)
                  {
                      if (!writeBytes(peer, bytes.getData(), bytes.getSize(), 60000))
                          return;
                      ++written;
                  }
              })
    {
    }
    ~Writer() { join(); }
    int join()
    {
        if (thread.joinable())
            thread.join();
        return written;
    }

private:
    std::atomic<int> written{0};
    std::thread thread;
};

// How many replies in a row are exactly the expected one.
int readReplies(PipeClient& peer, int count, const std::string& expected, int timeoutMs = 60000)
{
    for (int i = 0; i < count; ++i)
    {
        const auto reply = readFrame(peer, timeoutMs);
        if (!reply || toHex(*reply) != expected)
            return i;
    }
    return count;
}

int linesStartingWith(const juce::String& prefix)
{
    int n = 0;
    for (auto& line : linesOfLastSession())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

bool waitForLogLine(const juce::String& prefix, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50)
    {
        if (linesStartingWith(prefix) > 0)
            return true;
        juce::Thread::sleep(50);
    }
    return false;
}

void expectServed(const char* who)
{
    PipeClient next;
    ASSERT_TRUE(openPipe(next, 5000)) << who << ": error " << next.lastError;
    const auto reply = request(next, fromHex("0803"), 5000);
    EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply) << who;
}

TEST(Bounds, AFloodAtABusyHostIsAnsweredWholeWithinTheMemoryBudget)
{
    logFile().deleteFile();
    HostRun host(R"({"busy_after_load_ms": 4000})");
    ASSERT_TRUE(host.waitForOutput("busy"));
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));

    // 48 MiB of requests while the host's main thread cannot take any.
    constexpr int requests = 48;
    Writer flood(peer, frame(paddedVersionRequest(1024 * 1024)), requests);
    EXPECT_EQ(readReplies(peer, requests, versionReply), requests);
    EXPECT_EQ(flood.join(), requests);
    closePipe(peer);
    expectServed("the next peer");
    ASSERT_EQ(host.stop(), 0);

    const juce::var memory = host.state()["memory"];
    const double grown = static_cast<double>(memory["peak_working_set"][2]) -
                         static_cast<double>(memory["working_set"][1]);
    std::printf("the host grew by at most %.1f MiB while serving\n", grown / mebibyte);
    // The budget of 4 MiB, the message being decoded and the heap's own slack.
    EXPECT_LT(grown, 16 * mebibyte);
}

struct PeerHabit
{
    const char* label;
    const char* scenario;
    int requests;
    bool readsOnASecondThread; // else it writes all, pauses, then reads
};

TEST(Bounds, NoPeerHoldsTheHostsMainThread)
{
    const PeerHabit habits[] = {
        {"pipelines requests at a host busy at first, reading them on a second thread",
         R"({"busy_after_load_ms": 1500})", 20000, true},
        {"writes its requests and pauses its reading for 2 s", "{}", 2000, false},
    };
    for (const PeerHabit& habit : habits)
    {
        SCOPED_TRACE(habit.label);
        logFile().deleteFile();
        HostRun host(habit.scenario);
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        PipeClient peer;
        ASSERT_TRUE(openPipe(peer, 5000));

        constexpr int batch = 50;
        juce::MemoryBlock frames;
        for (int i = 0; i < batch; ++i)
            frames.append(frame(fromHex("0803")).getData(), 10);
        int replies = 0;
        {
            Writer writer(peer, frames, habit.requests / batch);
            if (!habit.readsOnASecondThread)
            {
                EXPECT_EQ(writer.join(), habit.requests / batch);
                juce::Thread::sleep(2000);
            }
            replies = readReplies(peer, habit.requests, versionReply, 10000);
        }
        EXPECT_EQ(replies, habit.requests);
        closePipe(peer);
        ASSERT_EQ(host.stop(), 0);

        const double longest = static_cast<double>(host.state()["dispatch"]["max_ms"]);
        std::printf("%s: longest dispatch %.1f ms\n", habit.label, longest);
        // Slices of about 10 ms; the bound only catches a backlog or a write handled in one go.
        EXPECT_LT(longest, 300.0);
        EXPECT_EQ(linesStartingWith("peer disconnected"), 0);
    }
}

struct SilentPeer
{
    const char* label;
    int requests; // project-path requests, whose replies are about 3 KB each
    const char* logLine;
};

TEST(Bounds, APeerThatNeverReadsIsDisconnectedAndTheNextIsServed)
{
    const SilentPeer peers[] = {
        {"more replies than their budget", 400,
         "peer disconnected: its unread replies passed 1 MiB"},
        {"replies waiting 10 s", 10,
         "peer disconnected: it read nothing for 10 s while replies waited"},
    };
    for (const SilentPeer& silent : peers)
    {
        SCOPED_TRACE(silent.label);
        logFile().deleteFile();
        HostRun host(R"({"project_path": ")" + juce::String::repeatedString("p", 3000) + "\"}");
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        {
            PipeClient peer;
            ASSERT_TRUE(openPipe(peer, 5000));
            juce::MemoryBlock bytes;
            for (int i = 0; i < silent.requests; ++i)
                bytes.append(frame(fromHex("0804")).getData(), 10);
            ASSERT_TRUE(writeBytes(peer, bytes.getData(), bytes.getSize()));
            EXPECT_TRUE(waitForLogLine(silent.logLine, 30000))
                << linesOfLastSession().joinIntoString("|");
            EXPECT_TRUE(isDropped(peer));
        }
        expectServed("the next peer");
        ASSERT_EQ(host.stop(), 0);
        EXPECT_EQ(linesStartingWith("peer disconnected"), 1)
            << linesOfLastSession().joinIntoString("|");
    }
}

TEST(Bounds, RepliesWrittenBeforeTheUnloadAreStillRead)
{
    logFile().deleteFile();
    HostRun host;
    ASSERT_TRUE(host.waitForOutput("entry 1"));
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    const juce::MemoryBlock bytes = frame(fromHex("0803"));
    ASSERT_TRUE(writeBytes(peer, bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(bytesArriveWithin(peer, 5000)); // the reply is in the pipe, not yet read
    EXPECT_EQ(host.stop(), 0);
    const auto reply = readFrame(peer, 5000);
    EXPECT_EQ(reply ? toHex(*reply) : "error " + std::to_string(peer.lastError), versionReply);
}

struct FailedAllocation
{
    const char* label;
    int failing; // which of the extension's allocations of 500 KB or more fails
    juce::MemoryBlock request;
    bool peerStays; // whether the same peer is still served afterwards
    const char* logLine;
};

TEST(Bounds, AFailedAllocationCostsOnlyWhatItWasFor)
{
    const FailedAllocation failures[] = {
        {"reading a message: its payload", 1, paddedVersionRequest(600 * 1000), false,
         "peer disconnected: reading its message failed (out of memory)"},
        {"handling a request: the spot's path as it is decoded", 2,
         encodeSpotCommand({juce::String::repeatedString("x", 600 * 1000).toStdString()}), true,
         "request dropped: handling it failed (out of memory)"},
    };
    for (const FailedAllocation& failure : failures)
    {
        SCOPED_TRACE(failure.label);
        logFile().deleteFile();
        HostRun host(R"({"tracks": [{"selected": true}],
                         "failing_allocations": {"min_bytes": 500000, "fail": [)" +
                     juce::String(failure.failing) + "]}}");
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        {
            PipeClient peer;
            ASSERT_TRUE(openPipe(peer, 5000));
            // A peer dropped before its message is read finds its write broken off.
            const juce::MemoryBlock bytes = frame(failure.request);
            EXPECT_EQ(writeBytes(peer, bytes.getData(), bytes.getSize()), failure.peerStays);
            ASSERT_TRUE(waitForLogLine(failure.logLine, 10000))
                << linesOfLastSession().joinIntoString("|");
            if (failure.peerStays)
            {
                const auto reply = request(peer, fromHex("0803"), 5000);
                EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply);
            }
            else
                EXPECT_TRUE(isDropped(peer));
        }
        expectServed("the next peer");
        ASSERT_EQ(host.stop(), 0);
        EXPECT_EQ(static_cast<int>(host.state()["allocations_failed"]), 1);
        EXPECT_EQ(linesStartingWith(failure.logLine), 1);
    }
}
} // namespace
