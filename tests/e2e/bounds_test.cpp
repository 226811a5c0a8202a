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
#include <cstring>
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

// How many replies in a row are exactly the expected one. Read in large pieces, as a peer that
// keeps up with many small replies does.
int readReplies(PipeClient& peer, int count, const std::string& expected, int timeoutMs = 60000)
{
    const juce::MemoryBlock one = frame(fromHex(expected.c_str()));
    std::vector<char> chunk(64 * 1024);
    juce::MemoryBlock pending;
    int matched = 0;
    while (matched < count)
    {
        while (pending.getSize() >= one.getSize() && matched < count)
        {
            if (std::memcmp(pending.getData(), one.getData(), one.getSize()) != 0)
                return matched;
            pending.removeSection(0, one.getSize());
            ++matched;
        }
        if (matched == count)
            break;
        const long n = readSome(peer, chunk.data(), chunk.size(), timeoutMs);
        if (n <= 0)
            return matched;
        pending.append(chunk.data(), static_cast<size_t>(n));
    }
    return matched;
}

// How many replies in a row are exactly the expected one, read as a JUCE client reads them: each
// header in one read of 8 bytes (a JUCE peer stops reading for good when that read comes short,
// so a header split between two writes of the extension would stop it), then the payload.
int readRepliesAsAJuceClientDoes(PipeClient& peer, int count, const std::string& expected,
                                 int timeoutMs)
{
    const juce::MemoryBlock one = frame(fromHex(expected.c_str()));
    for (int matched = 0; matched < count; ++matched)
    {
        juce::MemoryBlock bytes(one.getSize());
        const long header = readSome(peer, bytes.getData(), 8, timeoutMs);
        if (header != 8)
        {
            ADD_FAILURE() << "reply " << matched << ": its header came in a read of " << header
                          << " bytes";
            return matched;
        }
        if (!readBytes(peer, static_cast<char*>(bytes.getData()) + 8, one.getSize() - 8,
                       timeoutMs) ||
            bytes != one)
            return matched;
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

void expectServed(const char* who, int timeoutMs = 5000)
{
    PipeClient next;
    ASSERT_TRUE(openPipe(next, timeoutMs)) << who << ": error " << next.lastError;
    const auto reply = request(next, fromHex("0803"), timeoutMs);
    EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply) << who;
}

// A peer floods the host with version requests, in writes of about 1 MiB, while the host's main
// thread cannot take any: every request is answered, and the host's memory stays within the
// link's budget (4 MiB) plus the message being decoded and the heap's own slack.
void floodABusyHost(const juce::MemoryBlock& request, int requests, int busyMs)
{
    logFile().deleteFile();
    HostRun host(R"({"busy_after_load_ms": )" + juce::String(busyMs) + "}");
    ASSERT_TRUE(host.waitForOutput("busy"));
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));

    // Writes of at most about 1 MiB, all alike, that carry exactly the requests asked for.
    const juce::MemoryBlock one = frame(request);
    const int mostPerWrite = juce::jmax(1, static_cast<int>((1 << 20) / one.getSize()));
    const int writes = (requests + mostPerWrite - 1) / mostPerWrite;
    const int perWrite = requests / writes;
    ASSERT_EQ(writes * perWrite, requests);
    juce::MemoryBlock bytes;
    for (int i = 0; i < perWrite; ++i)
        bytes.append(one.getData(), one.getSize());
    Writer writer(peer, bytes, writes);
    EXPECT_EQ(readReplies(peer, requests, versionReply), requests);
    EXPECT_EQ(writer.join(), writes);
    closePipe(peer);
    expectServed("the next peer");
    ASSERT_EQ(host.stop(), 0);

    const juce::var memory = host.state()["memory"];
    const double grown = static_cast<double>(memory["peak_working_set"][2]) -
                         static_cast<double>(memory["working_set"][1]);
    std::printf("the host grew by at most %.1f MiB while serving\n", grown / mebibyte);
    EXPECT_LT(grown, 12 * mebibyte);
}

TEST(Bounds, AFloodOfLargeRequestsAtABusyHostIsAnsweredWithinTheMemoryBudget)
{
    floodABusyHost(paddedVersionRequest(1024 * 1024), 48, 4000);
}

// Each message costs memory beside its bytes, so the budget bounds many small ones as well. Under
// Wine the link reads too few tiny requests a second to pass even a budget of bytes alone within
// a test's time: what this holds the link to is every one of them answered, with frames that
// straddle its reads, and memory that stays bounded.
TEST(Bounds, AFloodOfTinyRequestsAtABusyHostIsAnsweredWithinTheMemoryBudget)
{
    floodABusyHost(fromHex("0803"), 100000, 8000);
}

struct PeerHabit
{
    const char* label;
    juce::String scenario;
    const char* request;
    std::string reply;
    int requests;
    bool readsOnASecondThread; // else it writes all, pauses 2 s, then reads
};

TEST(Bounds, NoPeerHoldsTheHostsMainThreadAndAPeerThatReadsGetsEveryReply)
{
    const std::string longPath = juce::String::repeatedString("p", 3000).toStdString();
    const std::string longPathReply =
        toHex(fromHex("0801AA06BB1712B817")) + toHex(juce::MemoryBlock(longPath.data(), 3000));
    const PeerHabit habits[] = {
        {"pipelines requests at a host busy at first, reading them on a second thread",
         R"({"busy_after_load_ms": 1500})", "0803", versionReply, 20000, true},
        {"writes its requests and pauses its reading for 2 s", "{}", "0803", versionReply, 2000,
         false},
        {"pipelines requests whose replies (3 KB each) pass the replies' budget, reading them as "
         "they come",
         R"({"busy_after_load_ms": 1500, "project_path": ")" + juce::String(longPath) + "\"}",
         "0804", longPathReply, 1000, true},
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
            frames.append(frame(fromHex(habit.request)).getData(), 10);
        int replies = 0;
        {
            Writer writer(peer, frames, habit.requests / batch);
            if (!habit.readsOnASecondThread)
            {
                EXPECT_EQ(writer.join(), habit.requests / batch);
                juce::Thread::sleep(2000);
            }
            replies = readRepliesAsAJuceClientDoes(peer, habit.requests, habit.reply, 10000);
        }
        EXPECT_EQ(replies, habit.requests);
        closePipe(peer);
        ASSERT_EQ(host.stop(), 0);

        const double longest = static_cast<double>(host.state()["dispatch"]["max_ms"]);
        std::printf("%s: longest dispatch %.1f ms\n", habit.label, longest);
        // Slices of about 10 ms; the bound only catches a backlog or a write handled in one go.
        EXPECT_LT(longest, 300.0);
        EXPECT_EQ(linesStartingWith("peer disconnected"), 0)
            << linesOfLastSession().joinIntoString("|");
    }
}

// A peer that reads, however slowly, keeps going: the 10 s a reply may wait apply to each small
// piece of it, not to a whole write of many replies (of which a peer had to read about 60 KB in
// 10 s). Each row reads one reply at a time with a pause between, then the rest at once.
TEST(Bounds, APeerThatReadsSlowlyButSteadilyGetsEveryReply)
{
    const struct
    {
        const char* label;
        int requests;
        int pauseMs;   // between two replies read
        int slowForMs; // after which the rest is read at once
    } readers[] = {
        {"about 1.5 KB/s throughout", 800, 20, 60000},
        {"about 100 B/s for 12 s", 600, 300, 12000},
    };
    for (const auto& reader : readers)
    {
        SCOPED_TRACE(reader.label);
        logFile().deleteFile();
        HostRun host;
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        PipeClient peer;
        ASSERT_TRUE(openPipe(peer, 5000));
        juce::MemoryBlock requests;
        for (int i = 0; i < reader.requests; ++i)
            requests.append(frame(fromHex("0803")).getData(), 10);
        ASSERT_TRUE(writeBytes(peer, requests.getData(), requests.getSize()));

        const auto start = juce::Time::getMillisecondCounter();
        int replies = 0;
        for (; replies < reader.requests; ++replies)
        {
            const auto reply = readFrame(peer, 15000);
            if (!reply || toHex(*reply) != versionReply)
                break;
            if (juce::Time::getMillisecondCounter() - start < (juce::uint32)reader.slowForMs)
                juce::Thread::sleep(reader.pauseMs);
        }
        EXPECT_EQ(replies, reader.requests) << "error " << peer.lastError;
        closePipe(peer);
        ASSERT_EQ(host.stop(), 0);
        EXPECT_EQ(linesStartingWith("peer disconnected"), 0)
            << linesOfLastSession().joinIntoString("|");
    }
}

TEST(Bounds, APeerThatStopsReadingIsDisconnectedWithItsBacklogAndTheNextIsServed)
{
    // More replies than the pipe and the replies' budget hold: handling stops while they wait,
    // the rest of its requests wait behind them, and after 10 s in which it took nothing it is
    // disconnected. The requests it sent that were not yet carried out go with it: the spot at
    // the end is never placed, and the next peer is served at once.
    logFile().deleteFile();
    HostRun host(R"({"tracks": [{"selected": true}], "sources": {"C:\\a.wav": 10.0}})");
    ASSERT_TRUE(host.waitForOutput("entry 1"));
    const char* const stopped = "peer disconnected: it stopped reading its replies for 10 s; ";
    {
        PipeClient peer;
        ASSERT_TRUE(openPipe(peer, 5000));
        juce::MemoryBlock bytes;
        for (int i = 0; i < 20000; ++i)
            bytes.append(frame(fromHex("0803")).getData(), 10);
        const juce::MemoryBlock spot = frame(encodeSpotCommand({"C:\\a.wav", "last"}));
        bytes.append(spot.getData(), spot.getSize());
        Writer writer(peer, bytes, 1);
        EXPECT_TRUE(waitForLogLine(stopped, 30000)) << linesOfLastSession().joinIntoString("|");
        EXPECT_TRUE(isDropped(peer));
    }
    // At once: not after the rest of its requests (it waited 5 s for them).
    expectServed("the next peer", 3000);
    ASSERT_EQ(host.stop(), 0);
    EXPECT_EQ(linesStartingWith("peer disconnected"), 1)
        << linesOfLastSession().joinIntoString("|");
    for (auto& line : linesOfLastSession())
    {
        if (line.startsWith(stopped))
        {
            EXPECT_TRUE(line.endsWith(" of its requests dropped")) << line;
        }
    }
    EXPECT_EQ(host.state()["tracks"][0]["items"].size(), 0) << "the spot at the end was placed";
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
    bool writeCompletes; // whether the message was read whole before it failed
    const char* logLine;
};

TEST(Bounds, AFailedAllocationCostsOnlyWhatItWasFor)
{
    const FailedAllocation failures[] = {
        {"reading a message: its payload", 1, paddedVersionRequest(600 * 1000), false,
         "peer disconnected: reading its message failed (out of memory)"},
        {"handling a request: the spot's path as it is decoded", 2,
         encodeSpotCommand({juce::String::repeatedString("x", 600 * 1000).toStdString()}), true,
         "peer disconnected: handling its request failed (out of memory)"},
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
            // A peer dropped before its message is read finds its write broken off. One whose
            // request failed after it was read gets no reply to it, so it is dropped too: it
            // would take the next reply for this one's.
            const juce::MemoryBlock bytes = frame(failure.request);
            EXPECT_EQ(writeBytes(peer, bytes.getData(), bytes.getSize()), failure.writeCompletes);
            ASSERT_TRUE(waitForLogLine(failure.logLine, 10000))
                << linesOfLastSession().joinIntoString("|");
            EXPECT_TRUE(isDropped(peer));
        }
        expectServed("the next peer");
        ASSERT_EQ(host.stop(), 0);
        EXPECT_EQ(static_cast<int>(host.state()["allocations_failed"]), 1);
        EXPECT_EQ(linesStartingWith(failure.logLine), 1);
    }
}
} // namespace
