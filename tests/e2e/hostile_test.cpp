/*
 * Each test runs against an extension that the fixture loads in the host simulator, sends it
 * malformed, oversized, fragmented, random or very many requests over the pipe, and checks that
 * only the offending peer is affected. Tear-down then checks that a fresh peer still gets the
 * version reply, that the host stops with 0, and that the log holds neither a lost connection nor
 * a forced thread kill. A test that stops the host itself calls start again before it ends, so
 * that tear-down always finds a running host.
 */
#include "dropped.h"
#include "hex.h"
#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"
#include "replies.h"
#include "requests.h"

#include <gtest/gtest.h>

namespace
{
class Hostile : public testing::Test
{
protected:
    std::unique_ptr<HostRun> host;

    // The log is deleted before loading so that the log checks in tear-down see only this run's
    // lines; "entry 1" means the load was accepted.
    void start(const juce::String& scenario = "{}")
    {
        logFile().deleteFile();
        host = std::make_unique<HostRun>(scenario);
        ASSERT_TRUE(host->waitForOutput("entry 1"));
    }

    void SetUp() override { start(); }

    // Every hostile test ends with a fresh peer that is served exactly, and a clean unload.
    void TearDown() override
    {
        // After a fatal failure no fresh peer is tried, but the host is still stopped and the log
        // checked.
        if (!HasFatalFailure())
        {
            PipeClient fresh;
            ASSERT_TRUE(openPipe(fresh, 5000)) << fresh.lastError;
            const auto reply = request(fresh, fromHex("0803"), 5000);
            EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply);
        }
        EXPECT_EQ(host->stop(), 0);
        EXPECT_FALSE(logLines().contains("Connection Lost"));
        EXPECT_FALSE(logLines().contains("!! killing thread by force !!"));
    }

    // A failed ASSERT here returns only from send, so the calling test goes on after it.
    static void send(PipeClient& peer, const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE(writeBytes(peer, bytes.getData(), bytes.getSize()));
    }
};

TEST_F(Hostile, HugeAnnouncedLengthDropsThatPeerOnly)
{
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    // Ten payload bytes follow a length the extension refuses, so the peer must be dropped instead
    // of being left waiting for the rest.
    juce::MemoryBlock bytes = frameHeader(frameMagic, 0x7FFFFFFF);
    bytes.append("0123456789", 10);
    send(peer, bytes);
    EXPECT_TRUE(isDropped(peer));
}

TEST_F(Hostile, LengthJustOverTheBoundIsRefusedAndAtTheBoundAccepted)
{
    // A version request padded with an undeclared field to exactly 1 MiB decodes and is answered.
    const int size = 1024 * 1024;
    juce::MemoryBlock payload = fromHex("0803 12 FAFF3F");
    // Passing true zero-fills the bytes added by setSize, so everything after the field's header
    // is zeros up to the 1 MiB total.
    payload.setSize(static_cast<size_t>(size), true);
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    const auto reply = request(peer, payload, 10000);
    EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply);

    // Only the header is sent: the announced length alone must be enough to drop the peer.
    send(peer, frameHeader(frameMagic, size + 1));
    EXPECT_TRUE(isDropped(peer));
}

TEST_F(Hostile, NegativeLengthsAreSkippedAndTheLinkStaysUp)
{
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    // Each header is sent without any payload, including the most negative 32-bit value, and the
    // same peer's next request must still be answered.
    for (juce::int32 length : {-1, -65536, std::numeric_limits<juce::int32>::min()})
        send(peer, frameHeader(frameMagic, length));
    const auto reply = request(peer, fromHex("0803"), 5000);
    EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply);
}

TEST_F(Hostile, AHeaderWrittenInPiecesIsAnswered)
{
    // The sizes of the header's pieces, each a write of its own, then the payload: as stream
    // writers write the magic number, the length and the payload one after another.
    const std::vector<std::vector<size_t>> splits = {
        {4, 4}, {1, 1, 1, 1, 1, 1, 1, 1}, {3, 5}, {7, 1}, {8}};
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    const juce::MemoryBlock bytes = frame(fromHex("0803"));
    int answered = 0;
    for (const auto& pieces : splits)
        for (int repeat = 0; repeat < 4; ++repeat)
        {
            size_t offset = 0;
            for (size_t piece : pieces)
            {
                send(peer,
                     juce::MemoryBlock(static_cast<const char*>(bytes.getData()) + offset, piece));
                offset += piece;
                juce::Thread::sleep(10); // so that each piece is a read of its own
            }
            send(peer, juce::MemoryBlock(static_cast<const char*>(bytes.getData()) + offset,
                                         bytes.getSize() - offset));
            const auto reply = readFrame(peer, 5000);
            answered += reply && toHex(*reply) == versionReply ? 1 : 0;
        }
    // Five splits, each repeated four times, give 20 requests.
    EXPECT_EQ(answered, 20);
}

TEST_F(Hostile, RandomBytesAndRandomDisconnects)
{
    // A fixed seed makes every run send the same bytes and take the same disconnect decisions.
    juce::Random random(20261210);
    for (int round = 0; round < 300; ++round)
    {
        PipeClient peer;
        ASSERT_TRUE(openPipe(peer, 5000)) << "round " << round;
        const int writes = 1 + random.nextInt(4);
        for (int w = 0; w < writes; ++w)
        {
            juce::MemoryBlock bytes;
            if (random.nextBool()) // a plausible header in front of random bytes
                bytes = frameHeader(frameMagic, random.nextInt(64) - 8);
            juce::MemoryBlock noise(static_cast<size_t>(random.nextInt(200)));
            random.fillBitsRandomly(noise.getData(), noise.getSize());
            bytes.append(noise.getData(), noise.getSize());
            if (!writeBytes(peer, bytes.getData(), bytes.getSize(), 2000))
                break; // dropped for a huge announced length: fine
        }
        // In one round out of four, the peer lingers, reading nothing, before it leaves at the end
        // of the round.
        if (random.nextInt(4) == 0)
            nothingArrivesWithin(peer, 5);
    }
}

TEST_F(Hostile, TwoThousandShortConnections)
{
    for (int cycle = 0; cycle < 2000; ++cycle)
    {
        PipeClient peer;
        ASSERT_TRUE(openPipe(peer, 5000)) << "cycle " << cycle;
        const auto reply = request(peer, fromHex("0803"), 5000);
        ASSERT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply) << "cycle " << cycle;
    }
}

TEST_F(Hostile, APeerLeavingRightAfterItsRequestNeverFeedsTheNextOne)
{
    // The departing peer's request and the next peer's differ in their replies, so a reply that
    // reached the wrong peer, or a request joined from both, shows at once.
    for (int round = 0; round < 500; ++round)
    {
        {
            PipeClient leaving;
            ASSERT_TRUE(openPipe(leaving, 5000)) << "round " << round;
            send(leaving, frame(fromHex("0804")));
        }
        PipeClient next;
        ASSERT_TRUE(openPipe(next, 5000)) << "round " << round;
        const auto reply = request(next, fromHex("0803"), 5000);
        ASSERT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply) << "round " << round;
    }
}

TEST_F(Hostile, TwentyThousandRequestsOnOneConnection)
{
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    const juce::MemoryBlock version = frame(fromHex("0803"));
    const juce::MemoryBlock session = frame(fromHex("0804"));
    constexpr int batch = 50;
    for (int sent = 0; sent < 20000; sent += batch)
    {
        juce::MemoryBlock bytes;
        for (int i = 0; i < batch; ++i)
            bytes.append(((sent + i) % 2 == 0 ? version : session).getData(), version.getSize());
        send(peer, bytes);
        for (int i = 0; i < batch; ++i)
        {
            const auto reply = readFrame(peer, 5000);
            ASSERT_TRUE(reply.has_value()) << "request " << sent + i;
            // Odd requests get the empty project-path reply, since the default scenario gives no
            // project path.
            ASSERT_EQ(toHex(*reply), (sent + i) % 2 == 0 ? versionReply : emptyProjectPathReply)
                << "request " << sent + i;
        }
    }
}

TEST_F(Hostile, UnloadWithAPeerMidFrameIsPrompt)
{
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    // The header announces 100 bytes but only 10 follow, so the extension's reader is mid-frame
    // when the host is stopped.
    juce::MemoryBlock bytes = frameHeader(frameMagic, 100);
    bytes.append("0123456789", 10);
    send(peer, bytes);
    juce::Thread::sleep(100);
    EXPECT_EQ(host->stop(), 0);
    EXPECT_FALSE(logLines().contains("!! killing thread by force !!"));
    closePipe(peer);
    // A new host is loaded so that tear-down has one to serve the fresh peer and to stop.
    start();
}

TEST_F(Hostile, UnwritableLogFolderStillServesPeers)
{
    host->stop();
    const juce::File folder = logFile().getParentDirectory();
    folder.deleteRecursively();
    // A plain file in the log folder's place keeps the log from being created while the host runs.
    ASSERT_TRUE(folder.replaceWithText("a file where the log folder should be"));
    start();
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    const auto reply = request(peer, fromHex("0803"), 5000);
    EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", versionReply);
    closePipe(peer);
    EXPECT_EQ(host->stop(), 0);
    // The file is removed before the restart, so the host that tear-down checks can write its log
    // again.
    folder.deleteFile();
    start();
}
} // namespace
