/*
 * Runs the host on JSON scenarios, sends spot commands over the pipe or through peer.exe, and
 * checks three things: the reply bytes, the host's final state and the session's log lines.
 * spotInHost performs one full round per call: it clears the log, starts the host, waits for
 * "entry 1", connects, sends one request, lets go, stops the host and returns its state.
 * spotFailedReply encodes the expected failure reply with the message library itself, so the tests
 * compare hex against the same encoding the extension uses. The cases cover placement at the
 * cursor, a time selection, refused or failing spots, unreadable files, beat-based sources, a host
 * lacking optional functions, non-ASCII paths and the command-line peer.
 */
#include "hex.h"
#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"
#include "replies.h"
#include "requests.h"
#include "wav_file.h"

#include <gtest/gtest.h>

namespace
{
// Runs the host with a scenario, sends one spot command and returns the host's final state.
juce::var spotInHost(const juce::String& scenario, const SpotRequest& spot, std::string& reply)
{
    // Clears the log so that the lines read afterwards come from this run alone.
    logFile().deleteFile();
    HostRun host(scenario);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; after a failure here the run goes on and the reply comes back as "<no reply>".
    EXPECT_TRUE(host.waitForOutput("entry 1"));
    PipeClient peer;
    EXPECT_TRUE(openPipe(peer, 5000));
    // A missing reply becomes the text "<no reply>", so a comparison against expected hex fails
    // with a readable value instead of crashing.
    const auto answer = request(peer, encodeSpotCommand(spot), 5000);
    reply = answer ? toHex(*answer) : "<no reply>";
    closePipe(peer);
    // The state is read only after stop(); the tests rely on the host having written it by then.
    EXPECT_EQ(host.stop(), 0);
    return host.state();
}

// The reply to a spot that failed, as hexadecimal text: SPOT_DONE with the failure's code and text.
std::string spotFailedReply(int code, const std::string& text)
{
    VantorelReaper::ServerMessage reply;
    reply.set_type(VantorelReaper::ServerMessage::SPOT_DONE);
    reply.mutable_error()->set_code(code);
    reply.mutable_error()->set_text(text);
    // The block is sized by ByteSizeLong, so SerializeToArray fills it exactly and no trailing
    // bytes reach the hex.
    juce::MemoryBlock bytes(reply.ByteSizeLong());
    reply.SerializeToArray(bytes.getData(), static_cast<int>(bytes.getSize()));
    return toHex(bytes);
}

// A JSON fragment without braces, so that each test can wrap it in "{" and add keys of its own.
// The first track is unselected and the second selected, so a spot that works lands on track 1 and
// leaves track 0 empty. The sources are 10 s and 4 s long.
const char* const twoTracks = R"("tracks": [{"selected": false}, {"selected": true}],
                                 "sources": {"C:\\a.wav": 10.0, "C:\\b.wav": 4.0})";

TEST(SpotEndToEnd, RegionLandsAtTheCursorAndMovesIt)
{
    std::string reply;
    // In 2 and out 5 give a 3 s region taken from 2 s into the source, placed at the 30 s cursor.
    const juce::var state = spotInHost(juce::String("{") + twoTracks + R"(, "cursor": 30.0})",
                                       {"C:\\a.wav", "Take", 2.0f, 5.0f}, reply);
    EXPECT_EQ(reply, "0804");
    EXPECT_EQ(state["tracks"][0]["items"].size(), 0);
    const juce::var item = state["tracks"][1]["items"][0];
    EXPECT_EQ(static_cast<double>(item["position"]), 30.0);
    EXPECT_EQ(static_cast<double>(item["length"]), 3.0);
    EXPECT_FALSE(static_cast<bool>(item["loop_source"]));
    ASSERT_EQ(item["takes"].size(), 1);
    EXPECT_EQ(item["takes"][0]["name"].toString(), "Take");
    EXPECT_EQ(static_cast<double>(item["takes"][0]["start_offset"]), 2.0);
    EXPECT_EQ(item["takes"][0]["source"].toString(), "C:\\a.wav");
    // The cursor moves to the item's end: 30 + 3 = 33.
    EXPECT_EQ(static_cast<double>(state["cursor"]), 33.0);
    // The command list must match exactly, so any further command the spot ran would fail here.
    EXPECT_EQ(juce::JSON::toString(state["commands"], true), "[[40047, 0]]");
    EXPECT_EQ(static_cast<int>(state["sources_unattached"]), 0);
    // One undo point for the spot, naming the take, that holds the one new item.
    EXPECT_EQ(juce::JSON::toString(state["undo_points"], true),
              R"([{"description": "Spot \"Take\"", "flags": 4, "items": 1}])");
    EXPECT_EQ(static_cast<int>(state["ui_refresh_depth"]), 0);
    // Once, after the change, so that the new item shows at once.
    EXPECT_EQ(static_cast<int>(state["arrange_redraws"]), 1);
    // The whole session's log: when the scenario has no time selection, it is read as 0 to 0, and
    // no failure line appears between that and the teardown line.
    EXPECT_EQ(
        linesOfLastSession(),
        juce::StringArray({"pipe created", "Selection In:0.000000 Out:0.000000", "~ReaperBridge"}));
}

TEST(SpotEndToEnd, TimeSelectionAroundTheCursorShortensTheItem)
{
    std::string reply;
    // No in or out is given, so the source's full 6 s would be used. The 8 to 12 selection around
    // the 10 s cursor bounds the item to 4 s, and the cursor ends at 10 + 4 = 14.
    const juce::var state = spotInHost(
        R"({"tracks": [{"selected": true}], "sources": {"C:\\six.wav": 6.0},
            "cursor": 10.0, "time_selection": [8.0, 12.0]})",
        {"C:\\six.wav", "Six"}, reply);
    EXPECT_EQ(reply, "0804");
    EXPECT_EQ(static_cast<double>(state["tracks"][0]["items"][0]["length"]), 4.0);
    EXPECT_EQ(static_cast<double>(state["cursor"]), 14.0);
    EXPECT_TRUE(linesOfLastSession().contains("Selection In:8.000000 Out:12.000000"));
}

TEST(SpotEndToEnd, FailuresAreRepliedWithTheirErrorAndLeaveTheProjectAsItWas)
{
    struct Case
    {
        const char* scenario;
        const char* path;
        // The same text is expected in the log and in the reply.
        const char* logLine; // and the reply's text
        int code;
    } cases[] = {
        {R"({"sources": {"C:\\a.wav": 10.0}, "cursor": 5.0})", "C:\\a.wav", "No track", 2},
        {R"({"tracks": [{"selected": true}], "cursor": 5.0})", "C:\\missing.wav",
         "Unable to find source file:C:\\missing.wav", 1},
        // The host would take it from its own current folder, where it has a file of that name.
        {R"({"tracks": [{"selected": true}], "cursor": 5.0, "sources": {"tone.wav": 2.0}})",
         "tone.wav", "Unable to find source file:tone.wav", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logLine);
        std::string reply;
        const juce::var state = spotInHost(c.scenario, {c.path, "Take"}, reply);
        // The expected bytes are built from the very text the log must show, so the reply and the
        // log cannot drift apart.
        EXPECT_EQ(reply, spotFailedReply(c.code, c.logLine));
        EXPECT_EQ(state["undo_points"].size(), 0);
        EXPECT_EQ(static_cast<int>(state["ui_refresh_depth"]), 0);
        // Every row starts at cursor 5, so a moved cursor would show a partial spot.
        EXPECT_EQ(static_cast<double>(state["cursor"]), 5.0);
        EXPECT_EQ(juce::JSON::toString(state["commands"], true), "[]");
        // A source made before the spot failed is released.
        EXPECT_EQ(static_cast<int>(state["sources_created"]),
                  static_cast<int>(state["sources_destroyed"]));
        EXPECT_EQ(juce::JSON::toString(state["host_errors"], true), "[]");
        for (auto& track : *state["tracks"].getArray())
            EXPECT_EQ(track["items"].size(), 0);
        // The failure line is second to last, because the session ends with the teardown line, as
        // in the first test's log.
        EXPECT_EQ(linesOfLastSession()[linesOfLastSession().size() - 2], c.logLine);
    }
}

// What a peer developer does to see the failures that only a refusing host gives.
TEST(SpotEndToEnd, TheScenarioCanMakeTheHostRefuseTheTrackTheItemOrTheTake)
{
    // Each row sets one refusal flag in the scenario and expects its own code: 3 for the track
    // lookup, 4 for the item, 5 for the take.
    const struct
    {
        const char* keys;
        int code;
        const char* text;
    } cases[] = {
        {R"("tracks": [{}], "track_lookups_refused": true)", 3, "No Tracks in session"},
        {R"("tracks": [{"selected": true}], "items_refused": true)", 4, "No media item"},
        {R"("tracks": [{"selected": true}], "takes_refused": true)", 5, "No take"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string reply;
        // Only the reply is checked here, so the returned state is discarded.
        spotInHost(juce::String("{") + c.keys + R"(, "sources": {"C:\\a.wav": 2.0}})",
                   {"C:\\a.wav"}, reply);
        EXPECT_EQ(reply, spotFailedReply(c.code, c.text));
    }
}

// A file that exists but is no audio the host can read: the host opens one of an audio format
// offline, without a length, and gives no source for another; either way nothing is placed.
TEST(SpotEndToEnd, AFileTheHostCannotReadPlacesNothing)
{
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("vantorel-unread");
    // One file with an audio format's extension but text content, and one of another extension;
    // both must fail with the same code 1 reply.
    for (const char* name : {"not audio.wav", "notes.txt"})
    {
        SCOPED_TRACE(name);
        const juce::File file = folder.getChildFile(name);
        // Created on each pass, because the end of every pass deletes the folder.
        folder.createDirectory();
        file.replaceWithText("not a WAV file");
        const std::string path = file.getFullPathName().toStdString();

        std::string reply;
        const juce::var state =
            spotInHost(R"({"tracks": [{"selected": true}], "cursor": 5.0})", {path, "Take"}, reply);
        // Removed as soon as the host has stopped, before any check runs, so the file is gone even
        // when a check fails.
        folder.deleteRecursively();
        // The reply quotes the full absolute path exactly as it was sent.
        EXPECT_EQ(reply, spotFailedReply(1, "Unable to find source file:" + path));
        EXPECT_EQ(state["tracks"][0]["items"].size(), 0);
        EXPECT_EQ(static_cast<double>(state["cursor"]), 5.0);
        // Equal counts mean that any source opened for the unreadable file was released.
        EXPECT_EQ(static_cast<int>(state["sources_created"]),
                  static_cast<int>(state["sources_destroyed"]));
        EXPECT_EQ(juce::JSON::toString(state["host_errors"], true), "[]");
    }
}

TEST(SpotEndToEnd, ABeatBasedSourceLandsWithItsLengthInSeconds)
{
    // 8 quarter notes from the cursor (30 s, so quarter note 45 at 90 bpm) on.
    std::string reply;
    const juce::var state = spotInHost(
        R"({"tracks": [{"selected": true}], "cursor": 30.0, "tempo": 90,
            "sources": {"C:\\groove.mid": {"length": 8, "quarter_notes": true}}})",
        {"C:\\groove.mid", "Groove"}, reply);
    EXPECT_EQ(reply, spotDoneReply);
    // At 90 bpm a quarter note lasts 60 / 90 s. The 30 s cursor is quarter note 45, and the end is
    // quarter note 53, at 53 * 60 / 90 ≈ 35.33 s. The length is therefore about 5.33 s.
    const double length = (45.0 + 8.0) * 60.0 / 90.0 - 30.0;
    EXPECT_EQ(static_cast<double>(state["tracks"][0]["items"][0]["length"]), length);
    EXPECT_EQ(static_cast<double>(state["cursor"]), 30.0 + length);
    EXPECT_EQ(juce::JSON::toString(state["host_errors"], true), "[]");
}

TEST(SpotEndToEnd, HostWithoutTheOptionalFunctionsLoadsAndSpotsAsBefore)
{
    std::string reply;
    // Every listed function is absent from the host. The spot must still place a 3 s item and move
    // the cursor to 33, but no undo point is recorded.
    const juce::var state = spotInHost(
        juce::String("{") + twoTracks +
            R"(, "cursor": 30.0, "missing_functions": ["Undo_BeginBlock2", "Undo_EndBlock2",
                "PreventUIRefresh", "PCM_Source_Destroy", "TimeMap2_QNToTime", "TimeMap2_timeToQN",
                "file_exists"]})",
        {"C:\\a.wav", "Take", 2.0f, 5.0f}, reply);
    EXPECT_EQ(juce::JSON::toString(state["entry_results"], true), "[1, 0]");
    // Loading without the optional functions puts nothing in front of the user.
    EXPECT_EQ(state["message_boxes"].size(), 0);
    EXPECT_EQ(reply, spotDoneReply);
    EXPECT_EQ(static_cast<double>(state["tracks"][1]["items"][0]["length"]), 3.0);
    EXPECT_EQ(static_cast<double>(state["cursor"]), 33.0);
    EXPECT_EQ(state["undo_points"].size(), 0);
}

TEST(SpotEndToEnd, NonAsciiPathOfARealWavFileReachesTheHostUnchanged)
{
    // Both the folder and the file name carry non-ASCII characters, written here as UTF-8 bytes.
    const juce::File wav = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getChildFile(juce::String::fromUTF8("Kl\xC3\xA4nge \xE6\xB3\xA2"))
                               .getChildFile(juce::String::fromUTF8("S\xC3\xBC\xC3\x9F.wav"));
    writeWav(wav, 2.5);
    const std::string path = wav.getFullPathName().toStdString();

    std::string reply;
    // The take name is non-ASCII as well, so both strings must cross the pipe unchanged.
    const juce::var state = spotInHost(R"({"tracks": [{"selected": true}], "cursor": 1.0})",
                                       {path, "\xE6\xB3\xA2"}, reply);
    wav.getParentDirectory().deleteRecursively();
    EXPECT_EQ(reply, "0804");
    const juce::var take = state["tracks"][0]["items"][0]["takes"][0];
    // Compared as std::string, byte for byte, so any change of encoding fails.
    EXPECT_EQ(take["source"].toString().toStdString(), path);
    EXPECT_EQ(take["name"].toString().toStdString(), "\xE6\xB3\xA2");
    EXPECT_EQ(static_cast<double>(state["tracks"][0]["items"][0]["length"]), 2.5);
    // A real 2.5 s WAV placed at the 1 s cursor moves the cursor to 3.5.
    EXPECT_EQ(static_cast<double>(state["cursor"]), 3.5);
}

TEST(SpotEndToEnd, CommandLinePeer)
{
    const juce::String peer =
        "\"" + artifactDirectory().getChildFile("peer.exe").getFullPathName() + "\"";

    // With no extension listening the peer says so on one line and fails.
    juce::String said;
    // No host runs yet at this point, so the peer cannot find the pipe.
    EXPECT_NE(runProgram(peer + " version", said), 0);
    EXPECT_TRUE(said.startsWith("peer: no extension is listening on " + extensionPipePath()))
        << said;
    EXPECT_EQ(said.trim().indexOfChar('\n'), -1) << "one line";

    logFile().deleteFile();
    HostRun host(juce::String("{") + twoTracks + R"(, "cursor": 30.0})");
    ASSERT_TRUE(host.waitForOutput("entry 1"));
    // The same spot as the first test, made from the command line: in 2 and out 5 place a 3 s item
    // at 30, and the cursor moves to 33.
    EXPECT_EQ(runProgram(peer + " --json spot C:\\a.wav --name Take --in 2 --out 5", said), 0);
    EXPECT_EQ(said.trim(), R"({"reply": "SPOT_DONE", "file": "C:\\a.wav", "bytes": "0804"})");
    // A spot the host could not carry out: the peer says why and fails.
    EXPECT_EQ(runProgram(peer + " spot C:\\missing.wav", said), 1);
    EXPECT_EQ(said.trim(), "spot failed: Unable to find source file:C:\\missing.wav (code 1)");
    // Several files, one after another; one failing does not stop the next.
    EXPECT_EQ(runProgram(peer + " spot C:\\a.wav C:\\missing.wav C:\\b.wav --out 1", said), 1);
    EXPECT_EQ(juce::StringArray::fromLines(said.trim()),
              juce::StringArray({"spot done: C:\\a.wav",
                                 "spot failed: Unable to find source file:C:\\missing.wav (code 1)",
                                 "spot done: C:\\b.wav"}));
    EXPECT_EQ(host.stop(), 0);
    // Item 0 comes from the --json spot at 30. Items 1 and 2 come from the three-file run, which
    // leaves the cursor at 35.
    const juce::var items = host.state()["tracks"][1]["items"];
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]["takes"][0]["source"].toString(), "C:\\a.wav");
    EXPECT_EQ(static_cast<double>(items[1]["position"]), 33.0);
    EXPECT_EQ(items[2]["takes"][0]["source"].toString(), "C:\\b.wav");
    EXPECT_EQ(static_cast<double>(items[2]["position"]), 34.0);
    EXPECT_EQ(static_cast<double>(host.state()["cursor"]), 35.0);
}
} // namespace
