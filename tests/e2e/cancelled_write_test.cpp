// The patched pipe's server end driven directly, with a send time-out of a few milliseconds, so
// that a write cancelled because its peer stopped reading happens hundreds of times in a second.
#include "pipe_client.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <windows.h>

namespace
{
constexpr unsigned char canaryByte = 0x5A;
constexpr size_t canarySize = 16 * 1024;

// Covers the stack where the cancelled write's frames were with a known pattern, waits as the
// host's main thread does between messages, and tells whether anything wrote into the pattern
// meanwhile: the system finishing a cancelled operation into a stack that has moved on.
__attribute__((noinline)) bool stackUntouchedAcrossAWait()
{
    volatile unsigned char canary[canarySize];
    for (size_t i = 0; i < canarySize; ++i)
        canary[i] = canaryByte;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    SleepEx(1, TRUE);
    for (size_t i = 0; i < canarySize; ++i)
        if (canary[i] != canaryByte)
            return false;
    return true;
}

juce::uint32 waitForPeer(juce::NamedPipe& server, juce::uint32 previous)
{
    for (int i = 0; i < 5000; ++i)
    {
        const juce::uint32 peer = server.getPeerId();
        if (peer != 0 && peer != previous)
            return peer;
        juce::Thread::sleep(1);
    }
    return 0;
}

TEST(PipeServer, WritesCancelledForAPeerThatStopsReadingLeaveNothingBehind)
{
    const juce::String name = "vantorel_reaper_cancel_test";
    juce::NamedPipe server;
    ASSERT_TRUE(server.createNewPipe(name));
    // The server's reader: it accepts each peer and reads until that peer leaves or is dropped.
    std::atomic<bool> stop{false};
    std::thread reader(
        [&]
        {
            char bytes[64];
            while (!stop)
                server.read(bytes, sizeof bytes, -1);
        });

    const std::vector<char> tooBig(64 * 1024, 'x');
    const char hello[] = "hello";
    juce::uint32 peer = 0;
    int untouched = 0, dropped = 0, served = 0;
    constexpr int rounds = 300;
    for (int round = 0; round < rounds; ++round)
    {
        {
            PipeClient silent;
            ASSERT_TRUE(openPipe(silent, 5000, "\\\\.\\pipe\\" + name)) << "round " << round;
            peer = waitForPeer(server, peer);
            ASSERT_NE(peer, 0u) << "round " << round;
            // More than the pipe holds, to a peer that never reads: the write times out (-2),
            // is cancelled and drops that peer.
            EXPECT_EQ(server.writeToPeer(tooBig.data(), static_cast<int>(tooBig.size()), 2, peer),
                      -2);
            untouched += stackUntouchedAcrossAWait() ? 1 : 0;
            dropped += server.getPeerId() == 0 ? 1 : 0;
        }
        PipeClient fresh;
        ASSERT_TRUE(openPipe(fresh, 5000, "\\\\.\\pipe\\" + name)) << "round " << round;
        peer = waitForPeer(server, peer);
        ASSERT_NE(peer, 0u) << "round " << round;
        char got[sizeof hello] = {};
        if (server.writeToPeer(hello, sizeof hello, 1000, peer) == static_cast<int>(sizeof hello) &&
            readBytes(fresh, got, sizeof got, 5000) && std::memcmp(got, hello, sizeof hello) == 0)
            ++served;
    }
    stop = true;
    server.close();
    reader.join();
    EXPECT_EQ(untouched, rounds);
    EXPECT_EQ(dropped, rounds) << "a peer whose write timed out is disconnected";
    EXPECT_EQ(served, rounds);
}
} // namespace
