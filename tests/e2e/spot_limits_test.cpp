// What a spot refuses or bounds, whatever the peer asks: a region the host would place wrongly,
// and a path too long to quote in full.
#include "hex.h"
#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"
#include "requests.h"
#include "scenarios.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// SPOT_DONE with the error code 7 and its text.
const char* const invalidRegionReply = "0804B206121007"
                                       "1A0E496E76616C696420726567696F6E";

TEST(SpotLimits, AnInvalidRegionPlacesNothingAndIsAnsweredWithCodeSeven)
{
    const struct
    {
        const char* label;
        std::optional<float> in, out;
    } regions[] = {
        {"out before in", 5.0f, 2.0f},          {"out below zero", {}, -1.0f},
        {"in not a number", std::nanf(""), {}}, {"out not a number", 1.0f, std::nanf("")},
        {"out infinite", {}, INFINITY},         {"in minus infinite", -INFINITY, {}},
    };
    HostAndPeer served(R"({"tracks": [{"selected": true}], "sources": {"C:\\a.wav": 10.0},
                           "cursor": 7.0})");
    ASSERT_TRUE(served.ready());
    PipeClient& peer = served.peer;
    for (const auto& region : regions)
    {
        const auto reply =
            request(peer, encodeSpotCommand({"C:\\a.wav", "Take", region.in, region.out}), 5000);
        EXPECT_EQ(reply ? toHex(*reply) : "<no reply>", invalidRegionReply) << region.label;
    }
    // A region of length 0 is a region: it is placed.
    const auto empty = request(peer, encodeSpotCommand({"C:\\a.wav", "Take", 2.0f, 2.0f}), 5000);
    EXPECT_EQ(empty ? toHex(*empty) : "<no reply>", "0804");
    closePipe(peer);
    ASSERT_EQ(served.host.stop(), 0);

    const juce::var state = served.host.state();
    ASSERT_TRUE(state.isObject()) << "the host wrote no state, or one that does not parse";
    ASSERT_EQ(state["tracks"][0]["items"].size(), 1);
    EXPECT_EQ(static_cast<double>(state["tracks"][0]["items"][0]["length"]), 0.0);
    EXPECT_EQ(static_cast<double>(state["cursor"]), 7.0);
    EXPECT_EQ(static_cast<int>(state["sources_created"]), 1);
    int logged = 0;
    for (auto& line : linesOfLastSession())
        logged += line == "Invalid region" ? 1 : 0;
    EXPECT_EQ(logged, 6);
}

// A path just within the frame limit: its failure's reply quotes what fits of it, so it is
// answered like any other, and the log line is the reply's text.
TEST(SpotLimits, AFailedSpotWithAPathOfAMegabyteIsAnsweredInFewBytes)
{
    HostAndPeer served(R"({"tracks": [{"selected": true}]})");
    ASSERT_TRUE(served.ready());
    PipeClient& peer = served.peer;
    const std::string path = "C:\\" + std::string(1048465 - 3, 'p');
    const juce::MemoryBlock payload = encodeSpotCommand({path});
    ASSERT_LE(payload.getSize(), 1024u * 1024u) << "within the frame limit";
    const auto reply = request(peer, payload, 10000);
    ASSERT_TRUE(reply.has_value()) << "error " << peer.lastError;
    EXPECT_LE(reply->getSize(), 1100u);
    VantorelReaper::ServerMessage decoded;
    ASSERT_TRUE(decoded.ParseFromArray(reply->getData(), static_cast<int>(reply->getSize())));
    EXPECT_EQ(decoded.error().code(), 1);
    const std::string text = decoded.error().text();
    EXPECT_EQ(text.substr(0, 30), "Unable to find source file:C:\\");
    EXPECT_EQ(text.substr(text.size() - 4), "p\xE2\x80\xA6");
    closePipe(peer);
    ASSERT_EQ(served.host.stop(), 0);
    EXPECT_TRUE(linesOfLastSession().contains(juce::String::fromUTF8(text.c_str())));
    EXPECT_FALSE(logLines().joinIntoString("|").contains("peer disconnected"));
}
} // namespace
