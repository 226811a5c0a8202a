// Every allocation of the extension made to fail, one at a time: the first in one run, the second
// in the next, and so on until a run has no allocation left to fail. Each run loads the extension
// (also while another program holds the pipe's name, so that the extension waits for it), serves a
// peer that pipelines a spot, a version and project-path requests (whose replies the link's writer
// writes in pieces, and whose handling a timer resumes after the spot), serves a second peer, and
// unloads. Whatever fails, the host never ends or hangs: the extension declines the load, or
// serves with the pipe's access list its own; a peer whose request the failure cost is
// disconnected with a line in the log, never left waiting; and the next peer is served exactly.
#include "dropped.h"
#include "hex.h"
#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"
#include "pipe_security.h"
#include "replies.h"
#include "requests.h"

#include <gtest/gtest.h>

namespace
{
// The runs are split into tests of this many, each within the rig's time for a test.
constexpr int runsPerTest = 25;
constexpr int tests = 8;

const juce::String projectPath = "C:\\" + juce::String::repeatedString("p", 300) + ".rpp";

struct Sweep
{
    const char* label;
    bool nameHeldAtLoad;
};

std::ostream& operator<<(std::ostream& os, const Sweep& sweep)
{
    return os << sweep.label;
}

// Opens the pipe, waiting while it is absent: a pipe whose creation failed is created again a
// second later.
bool openSoon(PipeClient& peer)
{
    for (int waited = 0; waited < 4000; waited += 50)
    {
        if (openPipe(peer, 2000))
            return true;
        juce::Thread::sleep(50);
    }
    return false;
}

// Another program holding the pipe's name, when asked for: null when it could not take it.
std::unique_ptr<HostRun> holdNameIf(bool held)
{
    if (!held)
        return nullptr;
    auto holder = std::make_unique<HostRun>(artifactDirectory().getChildFile("name_holder.exe"),
                                            "--instances one");
    return holder->waitForOutput("holding") ? std::move(holder) : nullptr;
}

// The first peer: the replies it gets must be the ones it asked for, in order; if the failure cost
// one of its requests, it must be disconnected, with the log saying why.
void servePipeliningPeer(PipeClient& peer)
{
    EXPECT_EQ(pipeAccess(peer.handle), "allow this user, allow SYSTEM");
    VantorelReaper::ServerMessage response;
    response.set_type(VantorelReaper::ServerMessage::RESPONSE);
    response.mutable_response()->set_text(projectPath.toStdString());
    const std::string bytes = response.SerializeAsString();
    const std::string pathReply = toHex(juce::MemoryBlock(bytes.data(), bytes.size()));
    const std::vector<std::pair<juce::MemoryBlock, std::string>> asked = {
        {encodeSpotCommand({"C:\\a.wav", "Take"}), spotDoneReply},
        {fromHex("0803"), versionReply},
        {fromHex("0804"), pathReply},
        {fromHex("0804"), pathReply},
        {fromHex("0804"), pathReply},
    };
    juce::MemoryBlock burst;
    for (auto& [request, reply] : asked)
        burst.append(frame(request).getData(), frame(request).getSize());
    if (!writeBytes(peer, burst.getData(), burst.getSize()))
    {
        EXPECT_TRUE(isDropped(peer));
        return;
    }
    for (auto& [request, expected] : asked)
    {
        const auto reply = readFrame(peer, 10000);
        if (!reply)
        {
            EXPECT_TRUE(isDropped(peer)) << "a peer whose request was lost is left waiting";
            // Written just after the peer is disconnected.
            bool logged = false;
            for (int waited = 0; waited < 5000 && !logged; waited += 50)
            {
                logged = logLines().joinIntoString("|").contains("peer disconnected: ");
                juce::Thread::sleep(logged ? 0 : 50);
            }
            EXPECT_TRUE(logged) << logLines().joinIntoString("|");
            return;
        }
        EXPECT_EQ(toHex(*reply), expected);
    }
}

class FailedAllocations : public testing::TestWithParam<std::tuple<Sweep, int>>
{
};

TEST_P(FailedAllocations, NeverEndTheHostAndLeaveNoPeerWaiting)
{
    const auto& [sweep, part] = GetParam();
    bool sweepEnded = false;
    for (int n = part * runsPerTest + 1; n <= (part + 1) * runsPerTest && !sweepEnded; ++n)
    {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        logFile().deleteFile();
        const auto holder = holdNameIf(sweep.nameHeldAtLoad);
        ASSERT_TRUE(!sweep.nameHeldAtLoad || holder != nullptr);
        // The spot's peak building keeps the main thread 15 ms, so that its slice of the queue
        // ends and a timer resumes it: the timer's allocations are swept too.
        HostRun host(R"({"tracks": [{"selected": true}], "sources": {"C:\\a.wav": 10.0},
                         "peak_action_schedule_ms": [-15], "project_path": )" +
                     juce::JSON::toString(projectPath) +
                     R"(, "failing_allocations": {"min_bytes": 1, "fail": [)" + juce::String(n) +
                     "]}}");
        ASSERT_TRUE(host.waitForOutput("entry ", 20000));
        if (holder != nullptr)
        {
            EXPECT_EQ(holder->stop(), 0);
        }
        if (host.output().contains("entry 1"))
        {
            {
                PipeClient first;
                ASSERT_TRUE(openSoon(first)) << "error " << first.lastError;
                servePipeliningPeer(first);
            }
            // The failure may cost the next peer's request instead; the one after is served.
            bool served = false;
            for (int peer = 0; peer < 2 && !served; ++peer)
            {
                PipeClient next;
                ASSERT_TRUE(openSoon(next)) << "error " << next.lastError;
                EXPECT_EQ(pipeAccess(next.handle), "allow this user, allow SYSTEM");
                const auto reply = request(next, fromHex("0803"), 10000);
                served = reply && toHex(*reply) == versionReply;
                if (!served)
                {
                    EXPECT_TRUE(isDropped(next)) << "a peer whose request was lost is left waiting";
                }
            }
            EXPECT_TRUE(served);
        }
        ASSERT_EQ(host.stop(15000), 0) << host.output();
        EXPECT_TRUE(host.output().contains("unload 0")) << host.output();
        const int failed = static_cast<int>(host.state()["allocations_failed"]);
        sweepEnded = failed == 0;
        if (sweepEnded && n > part * runsPerTest + 1)
        {
            // The run before this one failed its allocation n - 1, and this one, with nothing left
            // to fail, made n - 1 allocations or a few fewer as the threads' timing goes; many
            // fewer would mean the sweep stopped short of the end.
            const int counted = static_cast<int>(host.state()["allocations_counted"]);
            std::printf("the sweep ended at allocation %d; that run made %d\n", n, counted);
            EXPECT_GE(counted, n - 1 - 10);
        }
        if (!sweepEnded)
        {
            EXPECT_EQ(failed, 1);
        }
    }
    if (part == tests - 1)
    {
        EXPECT_TRUE(sweepEnded) << "the extension made more allocations than the sweep fails";
    }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FailedAllocations,
                         testing::Combine(testing::Values(Sweep{"load_serve_unload", false},
                                                          Sweep{"name_held_at_load", true}),
                                          testing::Range(0, tests)),
                         [](const auto& row)
                         {
                             const int from = std::get<1>(row.param) * runsPerTest + 1;
                             return std::string(std::get<0>(row.param).label) + "_from_" +
                                    std::to_string(from);
                         });

// Each of the extension's first thread starts made to fail in turn (the host short of memory for
// another stack), with the name free at load and held by another program. Each spot's peak
// building keeps the main thread past the slice, so the rest of the burst waits for a timer each
// time, and the timer thread is one of those that fail: whatever fails, the load is declined with
// a line in the log, or every request of the peer is answered in order, a second late at most
// (a timer thread that never came cost each slice a second).
class FailedThreadStarts : public testing::TestWithParam<std::tuple<Sweep, int>>
{
};

TEST_P(FailedThreadStarts, NeverEndTheHostOrLeaveRequestsUnanswered)
{
    const auto& [sweep, failing] = GetParam();
    logFile().deleteFile();
    const auto holder = holdNameIf(sweep.nameHeldAtLoad);
    ASSERT_TRUE(!sweep.nameHeldAtLoad || holder != nullptr);
    constexpr int spots = 40;
    juce::StringArray busy;
    for (int i = 0; i < spots; ++i)
        busy.add("-15");
    HostRun host(R"({"tracks": [{"selected": true}], "sources": {"C:\\a.wav": 10.0},
                     "peak_action_schedule_ms": [)" +
                 busy.joinIntoString(", ") + R"(], "failing_thread_starts": [)" +
                 juce::String(failing) + "]}");
    ASSERT_TRUE(host.waitForOutput("entry ", 20000));
    if (holder != nullptr)
    {
        EXPECT_EQ(holder->stop(), 0);
    }
    if (host.output().contains("entry 1"))
    {
        PipeClient peer;
        ASSERT_TRUE(openSoon(peer)) << "error " << peer.lastError << "\n" << host.output();
        juce::MemoryBlock burst;
        for (int i = 0; i < spots; ++i)
        {
            const auto spot = frame(encodeSpotCommand({"C:\\a.wav", "Take"}));
            burst.append(spot.getData(), spot.getSize());
        }
        const auto start = juce::Time::getMillisecondCounter();
        ASSERT_TRUE(writeBytes(peer, burst.getData(), burst.getSize()));
        for (int i = 0; i < spots; ++i)
        {
            const auto reply = readFrame(peer, 10000);
            ASSERT_TRUE(reply) << "reply " << i << " of " << spots << " never came\n"
                               << host.output() << logLines().joinIntoString("\n");
            EXPECT_EQ(toHex(*reply), spotDoneReply);
        }
        // About 2 s; a hang guard, not a measure.
        EXPECT_LT(juce::Time::getMillisecondCounter() - start, 20000u);
    }
    else
    {
        const juce::String expected = sweep.nameHeldAtLoad && failing == 1
                                          ? "the thread waiting for the pipe's name"
                                          : "the link's threads";
        EXPECT_TRUE(logLines().contains("not loaded: " + expected + " could not be started"))
            << logLines().joinIntoString("\n");
    }
    ASSERT_EQ(host.stop(15000), 0) << host.output();
    EXPECT_TRUE(host.output().contains("unload 0")) << host.output();
    EXPECT_TRUE(host.output().contains("thread start " + juce::String(failing) + " failed"))
        << "the extension started fewer threads than the table fails\n"
        << host.output();
}

// The connection thread, the reply writer and the timer thread; with the name held, the thread
// that waits for it before them.
std::vector<std::tuple<Sweep, int>> threadStarts()
{
    std::vector<std::tuple<Sweep, int>> rows;
    for (int n = 1; n <= 3; ++n)
        rows.emplace_back(Sweep{"load_serve_unload", false}, n);
    for (int n = 1; n <= 4; ++n)
        rows.emplace_back(Sweep{"name_held_at_load", true}, n);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EachInTurn, FailedThreadStarts, testing::ValuesIn(threadStarts()),
                         [](const auto& row)
                         {
                             return std::string(std::get<0>(row.param).label) + "_thread_" +
                                    std::to_string(std::get<1>(row.param));
                         });
} // namespace
