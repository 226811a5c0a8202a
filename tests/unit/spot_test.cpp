/*
 * Drives handleSpotCommand against the host model. Each test fills the model's tracks, files,
 * cursor and time selection, builds a SpotCommand, then checks either the placed item, cursor,
 * undo point, redraws and exact host calls, or the failure text and what the failure left behind.
 * Parameterised suites cover placements that succeed, a failure at each step, hosts lacking one
 * optional function, and regions refused before any host call. The shared fixture's TearDown
 * checks every test for uses of the host that the model records as forbidden.
 */
#include "capturing_logger.h"
#include "handle_spot_command.h"
#include "host_api.h"
#include "host_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using VantorelReaper::SpotCommand;

// How spot() fills the model's tracks before the command runs; the selected track, if any, is the
// one that receives the item.
enum class Tracks
{
    none,
    noneSelected,
    secondSelected,
    getTrackFails
};

// The fields up to sourceLength set up the host and command; the rest are expected results. The
// test tables fill them by position, so a new field goes at the end.
struct SpotCase
{
    const char* label;
    Tracks tracks = Tracks::secondSelected;
    std::optional<float> in;
    std::optional<float> out;
    double cursor = 0.0;
    double selectionStart = 0.0;
    // A selection from 0 to 0 is no selection. With the cursor inside [start, end), the item is
    // cut to the selection's length: cursor 10 in [8, 12] with a 6 s source gives 12 - 8 = 4.
    double selectionEnd = 0.0;
    // In seconds, or in quarter notes when quarterNotes is set.
    double sourceLength = 10.0;
    // expected
    const char* failure = "";
    // Index into host.tracks of the only track expected to get the item: 1 for secondSelected, 0
    // when none is selected.
    int track = 1;
    double length = 10.0;
    // Expected D_STARTOFFS. When absent, the take's offset must stay 0 and D_STARTOFFS must never
    // be set.
    std::optional<double> startOffset;
    bool quarterNotes = false; // the source's length is in quarter notes (the model: 120 bpm)
};

// Lets gtest print a case by its label.
std::ostream& operator<<(std::ostream& os, const SpotCase& c)
{
    return os << c.label;
}

class SpotFixture : public testing::Test
{
protected:
    HostModel& host = hostModel();
    // Collects the lines the spot logs while the fixture lives; LogsTheTimeSelection reads them.
    CapturingLogger log;

    // Only C:\a.wav is registered with the model. Any other path is missing unless the test or a
    // fault registers it.
    juce::Result spot(const SpotCase& c, const char* path = "C:\\a.wav")
    {
        switch (c.tracks)
        {
        case Tracks::none:
            break;
        case Tracks::noneSelected:
            host.addTrack(false);
            host.addTrack(false);
            break;
        case Tracks::secondSelected:
            host.addTrack(false);
            host.addTrack(true);
            break;
        case Tracks::getTrackFails:
            host.addTrack(false);
            // One track exists but cannot be fetched by index, which gives "No Tracks in session"
            // rather than "No track".
            GetTrack = [](ReaProject*, int) -> MediaTrack* { return nullptr; };
            break;
        }
        host.files["C:\\a.wav"] = {c.sourceLength, c.quarterNotes};
        host.cursor = c.cursor;
        host.selectionStart = c.selectionStart;
        host.selectionEnd = c.selectionEnd;

        SpotCommand command;
        command.set_file_path(path);
        // The name ends up in the take and in the undo point, as Spot "Take".
        command.set_name("Take");
        // In and out points that are not given are left unset on the command, so the handler sees
        // them as absent rather than 0.
        if (c.in)
            command.set_in_point(*c.in);
        if (c.out)
            command.set_out_point(*c.out);
        return handleSpotCommand(command);
    }

    // Counts calls to one host function by name, arguments aside.
    size_t callsOf(const std::string& name) const
    {
        const auto names = host.callNames();
        return static_cast<size_t>(std::count(names.begin(), names.end(), name));
    }

    // Runs after every test of all suites derived from this fixture.
    void TearDown() override
    {
        EXPECT_EQ(host.hostErrors, std::vector<std::string>()) << "the host was used as it forbids";
    }
};

class Spotting : public SpotFixture, public testing::WithParamInterface<SpotCase>
{
};

TEST_P(Spotting, PlacesOneItemAtTheCursor)
{
    const SpotCase& c = GetParam();
    const juce::Result outcome = spot(c);
    ASSERT_TRUE(outcome.wasOk()) << outcome.getErrorMessage();

    // Only the expected track gets an item, and only one.
    ASSERT_EQ(host.tracks[static_cast<size_t>(c.track)]->items.size(), 1u);
    for (size_t t = 0; t < host.tracks.size(); ++t)
    {
        if (static_cast<int>(t) != c.track)
        {
            EXPECT_TRUE(host.tracks[t]->items.empty());
        }
    }

    const HostModel::Item& item = *host.tracks[static_cast<size_t>(c.track)]->items[0];
    EXPECT_EQ(item.position, c.cursor);
    EXPECT_EQ(item.length, c.length);
    EXPECT_FALSE(item.loopSource);
    ASSERT_EQ(item.takes.size(), 1u);
    EXPECT_EQ(item.takes[0]->name, "Take");
    // An absent in point leaves the take's offset at 0.
    EXPECT_EQ(item.takes[0]->startOffset, c.startOffset.value_or(0.0));
    EXPECT_EQ(callsOf("SetMediaItemTakeInfo_Value"), c.startOffset ? 1u : 0u);
    ASSERT_NE(item.takes[0]->source, nullptr);
    EXPECT_EQ(item.takes[0]->source->path, "C:\\a.wav");
    // The cursor moves to the item's end: in_and_out places 3 s at 30, leaving it at 33.
    EXPECT_EQ(host.cursor, c.cursor + c.length);
    // Exactly one command is run after placing, with these arguments.
    EXPECT_EQ(host.commands, (std::vector<std::pair<int, int>>{{40047, 0}}));
    ASSERT_EQ(host.undoPoints.size(), 1u);
    EXPECT_EQ(host.undoPoints[0].description, "Spot \"Take\"");
    EXPECT_EQ(host.undoPoints[0].flags, 4);
    EXPECT_EQ(host.undoPoints[0].items, 1);
    // Refresh prevention is balanced, so the depth is back at 0.
    EXPECT_EQ(host.uiRefreshDepth, 0);
    // The item setters' redraws are held back while refresh is prevented; only the final
    // UpdateArrange redraws.
    EXPECT_EQ(host.arrangeRedraws, 1);
}

// The label names each generated test, so labels must be unique and use only letters, digits and
// underscores. in_and_out: in 2, out 5 gives a 3 s item at 30 with offset 2. With only an in
// point, the length stays the source's 10, not 10 - 1.5. A beat-based source of 8 quarter notes at
// 120 bpm is 4 s, and an out point of 3 s makes it 3 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, Spotting,
    testing::Values(
        SpotCase{"whole_source_on_selected_track"},
        SpotCase{
            "first_track_when_none_selected", Tracks::noneSelected, {}, {}, 0, 0, 0, 10, "", 0},
        SpotCase{"in_only_keeps_source_length",
                 Tracks::secondSelected,
                 1.5f,
                 {},
                 0,
                 0,
                 0,
                 10,
                 "",
                 1,
                 10.0,
                 1.5},
        SpotCase{
            "out_only_is_the_length", Tracks::secondSelected, {}, 4.0f, 0, 0, 0, 10, "", 1, 4.0},
        SpotCase{"in_and_out", Tracks::secondSelected, 2.0f, 5.0f, 30, 0, 0, 10, "", 1, 3.0, 2.0},
        SpotCase{"inside_selection_is_cut", Tracks::secondSelected, {}, {}, 10, 8, 12, 6, "", 1, 4},
        SpotCase{
            "at_selection_start_is_cut", Tracks::secondSelected, {}, {}, 8, 8, 12, 6, "", 1, 4},
        SpotCase{
            "at_selection_end_is_not_cut", Tracks::secondSelected, {}, {}, 12, 8, 12, 6, "", 1, 6},
        SpotCase{
            "before_selection_is_not_cut", Tracks::secondSelected, {}, {}, 5, 8, 12, 6, "", 1, 6},
        SpotCase{
            "exactly_selection_length", Tracks::secondSelected, {}, {}, 10, 8, 12, 4, "", 1, 4},
        // The protocol guide's example: 10 s at 5 s inside [4, 8] is 4 s long, ending at 9 s.
        SpotCase{"guide_example_selection", Tracks::secondSelected, {}, {}, 5, 4, 8, 10, "", 1, 4},
        SpotCase{"out_equals_in_gives_zero_length", Tracks::secondSelected, 2.0f, 2.0f, 7, 0, 0, 10,
                 "", 1, 0.0, 2.0},
        // floats are widened exactly: 0.1f is not 0.1
        SpotCase{"float_points_widened_exactly", Tracks::secondSelected, 0.1f, 0.7f, 0, 0, 0, 10,
                 "", 1, double(0.7f) - double(0.1f), double(0.1f)},
        // A beat-based source: 8 quarter notes at 120 bpm from the cursor on are 4 s; the points
        // from the peer are seconds.
        SpotCase{"beat_based_length_through_the_time_map",
                 Tracks::secondSelected,
                 {},
                 {},
                 30,
                 0,
                 0,
                 8,
                 "",
                 1,
                 4.0,
                 {},
                 true},
        SpotCase{"beat_based_with_in_only",
                 Tracks::secondSelected,
                 1.0f,
                 {},
                 30,
                 0,
                 0,
                 8,
                 "",
                 1,
                 4.0,
                 1.0,
                 true},
        SpotCase{"beat_based_with_out_point_in_seconds",
                 Tracks::secondSelected,
                 {},
                 3.0f,
                 30,
                 0,
                 0,
                 8,
                 "",
                 1,
                 3.0,
                 {},
                 true}),
    [](const auto& row) { return std::string(row.param.label); });

// The fields after failure describe what the failure must leave behind; takesLeft defaults to 0
// for failures that come before a take exists.
struct FailureCase
{
    const char* label;
    Tracks tracks;
    const char* path;
    void (*fault)(); // makes the host functions fail that fail, if any
    const char* failure;
    size_t itemsLeft;      // a failure after the item was added leaves it
    int sourcesDestroyed;  // a source created for nothing is released
    const char* undoPoint; // the description of the one undo point left, if any
    size_t takesLeft = 0;  // in the item left, none of them playing a source
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c)
{
    return os << c.label;
}

class SpotFailures : public SpotFixture, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(SpotFailures, FailWithTheirTextAndPlaceNothing)
{
    const FailureCase& c = GetParam();
    // Runs before spot() builds the model. spot() only writes the C:\a.wav entry, so faults that
    // touch other paths or function pointers survive it.
    if (c.fault != nullptr)
        c.fault();
    // The cursor is at 5 so the test can see that a failure never moves it.
    const juce::Result outcome = spot(SpotCase{c.label, c.tracks, {}, {}, 5.0}, c.path);

    ASSERT_TRUE(outcome.failed());
    EXPECT_EQ(outcome.getErrorMessage(), juce::String(c.failure));
    EXPECT_EQ(host.cursor, 5.0);
    EXPECT_EQ(callsOf("SetEditCurPos"), 0u);
    EXPECT_TRUE(host.commands.empty());
    // Every source created is destroyed and none is attached: for missing_file nothing is created,
    // while for no_track one source is created and released.
    EXPECT_EQ(host.unattachedSourceCount(), 0);
    EXPECT_EQ(host.destroyedSourceCount(), c.sourcesDestroyed);
    EXPECT_EQ(static_cast<int>(host.sources.size()), c.sourcesDestroyed) << "none attached";
    EXPECT_EQ(host.uiRefreshDepth, 0);
    // One redraw when an item is left and none otherwise, so a leftover item is shown.
    EXPECT_EQ(host.arrangeRedraws, static_cast<int>(c.itemsLeft)) << "shows the item left, if any";
    // The undo block begins only after AddMediaItemToTrack succeeds, so "No media item" leaves no
    // undo point, while "No take" and "Unable to set source" leave one covering the item.
    ASSERT_EQ(host.undoPoints.size(), c.undoPoint != nullptr ? 1u : 0u);
    if (c.undoPoint != nullptr)
    {
        EXPECT_EQ(host.undoPoints[0].description, c.undoPoint);
        EXPECT_EQ(host.undoPoints[0].items, 1) << "undoing it removes the item left";
    }
    size_t items = 0;
    for (auto& track : host.tracks)
        for (auto& item : track->items)
        {
            ++items;
            EXPECT_EQ(item->takes.size(), c.takesLeft);
            for (auto& take : item->takes)
                EXPECT_EQ(take->source, nullptr);
        }
    EXPECT_EQ(items, c.itemsLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpotFailures,
    testing::Values(
        FailureCase{"no_track", Tracks::none, "C:\\a.wav", nullptr, "No track", 0, 1},
        FailureCase{"no_tracks_in_session", Tracks::getTrackFails, "C:\\a.wav", nullptr,
                    "No Tracks in session", 0, 1},
        FailureCase{"missing_file", Tracks::secondSelected, "C:\\missing.wav", nullptr,
                    "Unable to find source file:C:\\missing.wav", 0},
        FailureCase{"missing_file_and_no_track", Tracks::none, "C:\\missing.wav", nullptr,
                    "Unable to find source file:C:\\missing.wav", 0},
        // The host opens a file of a media format it cannot read offline, without a
        // length; placed, it would be an empty item.
        FailureCase{"unreadable_media_file", Tracks::secondSelected, "C:\\text.wav",
                    [] { hostModel().diskFileReadable = [](auto&) { return true; }; },
                    "Unable to find source file:C:\\text.wav", 0, 1},
        FailureCase{"missing_file_on_a_host_without_file_exists", Tracks::secondSelected,
                    "C:\\missing.wav", [] { file_exists = nullptr; },
                    "Unable to find source file:C:\\missing.wav", 0, 1},
        FailureCase{"readable_file_of_no_media_format", Tracks::secondSelected, "C:\\notes.txt",
                    [] { hostModel().diskFileReadable = [](auto&) { return true; }; },
                    "Unable to find source file:C:\\notes.txt", 0},
        FailureCase{"source_of_negative_length", Tracks::secondSelected, "C:\\negative.wav",
                    [] { hostModel().files["C:\\negative.wav"] = {-1.0}; },
                    "Unable to find source file:C:\\negative.wav", 0, 1},
        FailureCase{"source_of_no_finite_length", Tracks::secondSelected, "C:\\endless.mid",
                    [] {
                        // An infinite length in quarter notes, so no finite length exists in
                        // either unit.
                        hostModel().files["C:\\endless.mid"] = {
                            std::numeric_limits<double>::infinity(), true};
                    },
                    "Unable to find source file:C:\\endless.mid", 0, 1},
        FailureCase{"no_media_item", Tracks::secondSelected, "C:\\a.wav",
                    []
                    {
                        AddMediaItemToTrack = [](MediaTrack*) -> MediaItem* { return nullptr; };
                    },
                    "No media item", 0, 1, nullptr},
        FailureCase{"no_take", Tracks::secondSelected, "C:\\a.wav",
                    []
                    {
                        AddTakeToMediaItem = [](MediaItem*) -> MediaItem_Take* { return nullptr; };
                    },
                    "No take", 1, 1, "Spot \"Take\""},
        FailureCase{"source_refused_by_the_take", Tracks::secondSelected, "C:\\a.wav",
                    [] { hostModel().takeSourcesRefused = true; }, "Unable to set source", 1, 1,
                    "Spot \"Take\"", 1}),
    [](const auto& row) { return std::string(row.param.label); });

// With no name, the undo point uses the file name after the last backslash, with its non-ASCII
// folder dropped.
TEST_F(Spotting, UndoPointIsNamedAfterTheFileWhenTheTakeHasNoName)
{
    host.addTrack(true);
    const std::string path = "C:\\Samples\\Kl\xC3\xA4nge\\door slam 04.wav";
    host.files[path] = {2.0};
    SpotCommand command;
    command.set_file_path(path);
    ASSERT_TRUE(handleSpotCommand(command).wasOk());
    // The host reads the name as a C string: one that begins with a NUL is empty too.
    command.set_name(std::string("\0hidden", 7));
    ASSERT_TRUE(handleSpotCommand(command).wasOk());
    // Two successful spots leave two undo points, both named after the file.
    ASSERT_EQ(host.undoPoints.size(), 2u);
    EXPECT_EQ(host.undoPoints[0].description, "Spot \"door slam 04.wav\"");
    EXPECT_EQ(host.undoPoints[1].description, "Spot \"door slam 04.wav\"");
}

// A host without one of the optional functions gets the spot exactly as before, without that
// feature; the undo block needs both of its functions.
struct MissingCase
{
    // Matched against the names in hostApiOptionalTable; that entry's slot is cleared before the
    // test.
    const char* function;
    // 0 when either undo function is missing, because the block needs both.
    size_t undoPoints;      // by a spot that succeeds
    size_t refreshCalls;    // likewise
    int redraws;            // likewise
    int sourcesLeftOpen;    // by a spot that fails with "No take"
    double beatBasedLength; // of a source 8 quarter notes long at 120 bpm
};

std::ostream& operator<<(std::ostream& os, const MissingCase& c)
{
    return os << c.function;
}

// SetUp runs before each test body, so the whole test runs on a host without the one function.
class WithoutOptionalFunction : public SpotFixture, public testing::WithParamInterface<MissingCase>
{
protected:
    void SetUp() override
    {
        // The table ends with an entry whose slot is null; the cleared slot makes the handler see
        // the function as absent.
        for (const HostApiSlot* entry = hostApiOptionalTable; entry->slot != nullptr; ++entry)
            if (std::string(entry->name) == GetParam().function)
                std::memset(entry->slot, 0, sizeof(void*));
    }
};

TEST_P(WithoutOptionalFunction, SpotsAsBefore)
{
    const MissingCase& c = GetParam();
    // In 2, out 5 at cursor 30: a 3 s item, and the cursor moves to 33.
    ASSERT_TRUE(spot(SpotCase{"placed", Tracks::secondSelected, 2.0f, 5.0f, 30}).wasOk());
    ASSERT_EQ(host.tracks[1]->items.size(), 1u);
    EXPECT_EQ(host.tracks[1]->items[0]->length, 3.0);
    EXPECT_EQ(host.cursor, 33.0);
    EXPECT_EQ(host.undoPoints.size(), c.undoPoints);
    EXPECT_EQ(callsOf("PreventUIRefresh"), c.refreshCalls);
    EXPECT_EQ(host.uiRefreshDepth, 0);
    EXPECT_EQ(host.arrangeRedraws, c.redraws);
    // Undo_BeginBlock2 and Undo_EndBlock2 are called equally often, so no block is left open.
    EXPECT_EQ(callsOf("Undo_BeginBlock2"), callsOf("Undo_EndBlock2"));

    SpotCommand beats;
    beats.set_file_path("C:\\beats.mid");
    host.files["C:\\beats.mid"] = {8.0, true};
    ASSERT_TRUE(handleSpotCommand(beats).wasOk());
    // 8 quarter notes are 4 s through the time map; without either time-map function the 8 is
    // taken as seconds.
    EXPECT_EQ(host.tracks[1]->items[1]->length, c.beatBasedLength);

    // Makes the next spots fail at "No take", after their source has been created.
    AddTakeToMediaItem = [](MediaItem*) -> MediaItem_Take* { return nullptr; };
    SpotCommand missing;
    missing.set_file_path("C:\\missing.wav");
    EXPECT_EQ(handleSpotCommand(missing).getErrorMessage(),
              "Unable to find source file:C:\\missing.wav");
    EXPECT_EQ(handleSpotCommand(beats).getErrorMessage(), "No take");
    // A missing file fails before any source exists. Only the beat source of the "No take" failure
    // can stay open, and only when PCM_Source_Destroy is missing.
    EXPECT_EQ(host.unattachedSourceCount(), c.sourcesLeftOpen);
    EXPECT_EQ(host.uiRefreshDepth, 0);
}

// refreshCalls of 2 are the (1) and (-1) calls around each spot; 3 redraws are the two setters
// plus UpdateArrange.
INSTANTIATE_TEST_SUITE_P(Cases, WithoutOptionalFunction,
                         // Without PreventUIRefresh the two setters asked to refresh redraw too.
                         testing::Values(MissingCase{"Undo_BeginBlock2", 0, 2, 1, 0, 4.0},
                                         MissingCase{"Undo_EndBlock2", 0, 2, 1, 0, 4.0},
                                         MissingCase{"PreventUIRefresh", 1, 0, 3, 0, 4.0},
                                         MissingCase{"PCM_Source_Destroy", 1, 2, 1, 1, 4.0},
                                         MissingCase{"TimeMap2_QNToTime", 1, 2, 1, 0, 8.0},
                                         MissingCase{"TimeMap2_timeToQN", 1, 2, 1, 0, 8.0},
                                         MissingCase{"file_exists", 1, 2, 1, 0, 4.0}),
                         [](const auto& row) { return std::string(row.param.function); });

TEST(SpotFailureCodes, EachFailureHasItsOwnStableNumber)
{
    EXPECT_EQ(spotFailureCode("Unable to find source file:C:\\x.wav"), 1);
    // Code 1 matches by prefix, even with nothing after the colon.
    EXPECT_EQ(spotFailureCode("Unable to find source file:"), 1);
    EXPECT_EQ(spotFailureCode("No track"), 2);
    EXPECT_EQ(spotFailureCode("No Tracks in session"), 3);
    EXPECT_EQ(spotFailureCode("No media item"), 4);
    EXPECT_EQ(spotFailureCode("No take"), 5);
    EXPECT_EQ(spotFailureCode("Unable to set source"), 6);
    // Any other text, even a near miss such as "No takes", gives 0.
    EXPECT_EQ(spotFailureCode("No takes"), 0);
}

TEST_F(Spotting, TheSourceComesFirstAndIsReleasedWhenThereIsNoTrack)
{
    // The source is opened and measured before any track is looked up. With no selected track and
    // CountTracks giving 0, the failure is "No track", and the source is destroyed.
    spot(SpotCase{"no_track", Tracks::none});
    EXPECT_EQ(host.callNames(),
              (std::vector<std::string>{"file_exists", "PCM_Source_CreateFromFile",
                                        "GetMediaSourceLength", "GetSelectedTrack", "CountTracks",
                                        "PCM_Source_Destroy"}));
    EXPECT_EQ(host.destroyedSourceCount(), 1);
}

TEST_F(Spotting, HostCallsInOrderWithTheirArguments)
{
    // In 2, out 5 at cursor 30, on the second of two tracks, which is selected.
    spot(SpotCase{"in_and_out", Tracks::secondSelected, 2.0f, 5.0f, 30});
    // The item is added while refresh is prevented, and the undo block begins only after the item
    // exists. The length, 5 - 2 = 3, is set before the position 30, and the cursor moves to 30 + 3
    // = 33 before the undo block ends.
    const std::vector<std::string> expected = {
        "file_exists(\"C:\\a.wav\")",
        "PCM_Source_CreateFromFile(\"C:\\a.wav\")",
        "GetMediaSourceLength(ptr, ptr)",
        "GetSelectedTrack(null, 0)",
        "PreventUIRefresh(1)",
        "AddMediaItemToTrack(ptr)",
        "Undo_BeginBlock2(null)",
        "AddTakeToMediaItem(ptr)",
        "SetMediaItemTakeInfo_Value(ptr, \"D_STARTOFFS\", 2)",
        "GetSet_LoopTimeRange2(null, false, false, ptr, ptr, false)",
        "SetMediaItemInfo_Value(ptr, \"B_LOOPSRC\", 0)",
        "GetSetMediaItemTakeInfo(ptr, \"P_NAME\", ptr)",
        "GetCursorPosition()",
        "SetMediaItemLength(ptr, 3, true)",
        "SetMediaItemPosition(ptr, 30, true)",
        "SetMediaItemTake_Source(ptr, ptr)",
        "SetEditCurPos(33, true, false)",
        "UpdateItemInProject(ptr)",
        "Undo_EndBlock2(null, \"Spot \"Take\"\", 4)",
        "PreventUIRefresh(-1)",
        "UpdateArrange()",
        "Main_OnCommand(40047, 0)"};
    // Each recorded call has its arguments, with pointers shown as ptr or null.
    EXPECT_EQ(host.calls, expected);
}

// The host would resolve any other path against its own current folder, where a file of that
// name may be another one or none: only a full path is handed on.
TEST_F(Spotting, OnlyAFullPathIsHandedToTheHost)
{
    const struct
    {
        const char* path;
        bool full;
    } cases[] = {
        {"C:\\a.wav", true},
        {"c:/a.wav", true},
        {"\\\\server\\share\\a.wav", true},
        {"//server/a.wav", true},
        {"\\\\?\\C:\\a.wav", true},
        {"a.wav", false},
        {"..\\a.wav", false},
        {"\\a.wav", false},
        {"C:a.wav", false},
        {"1:\\a.wav", false},
        {"\\\\", false},
        {"\\\\\\a.wav", false},
        {"", false},
    };
    host.addTrack(true);
    size_t placed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Every path is registered, so a full one is found and placed, and a refused one fails
        // only because of its form.
        host.files[c.path] = {1.0};
        // Cleared per case, so the empty-calls check sees only this case.
        host.calls.clear();
        SpotCommand command;
        command.set_file_path(c.path);
        const juce::Result outcome = handleSpotCommand(command);
        // Running count of the items placed so far, since all cases share the one track.
        placed += c.full ? 1 : 0;
        EXPECT_EQ(host.tracks[0]->items.size(), placed);
        if (c.full)
        {
            EXPECT_TRUE(outcome.wasOk()) << outcome.getErrorMessage();
        }
        else
        {
            EXPECT_EQ(outcome.getErrorMessage(),
                      "Unable to find source file:" + juce::String(c.path));
            EXPECT_TRUE(host.calls.empty()) << "nothing is asked of the host";
        }
    }
}

TEST_F(Spotting, LogsTheTimeSelection)
{
    spot(SpotCase{"log", Tracks::secondSelected, {}, {}, 0, 1.5, 3.0});
    // The selection is logged with six decimals, whether or not it cuts the item.
    EXPECT_EQ(log.lines, juce::StringArray("Selection In:1.500000 Out:3.000000"));
}

TEST_F(Spotting, AbsentNameSetsTheEmptyName)
{
    host.addTrack(true);
    host.files["C:\\a.wav"] = {2.0};
    SpotCommand command;
    command.set_file_path("C:\\a.wav");
    ASSERT_TRUE(handleSpotCommand(command).wasOk());
    // An absent name still sets the take's name, to the empty string.
    EXPECT_EQ(host.tracks[0]->items[0]->takes[0]->name, "");
    // With no points, the item is the source's full 2 s.
    EXPECT_EQ(host.tracks[0]->items[0]->length, 2.0);
}

// A region the host would place wrongly (a negative length, a point that is no number) is refused
// before the host is asked anything.
class InvalidRegions : public SpotFixture, public testing::WithParamInterface<SpotCase>
{
};

TEST_P(InvalidRegions, AreRefusedAndPlaceNothing)
{
    const juce::Result outcome = spot(GetParam());
    // Every invalid region maps to code 7.
    EXPECT_EQ(outcome.getErrorMessage(), "Invalid region");
    EXPECT_EQ(spotFailureCode(outcome.getErrorMessage()), 7);
    EXPECT_EQ(host.calls, std::vector<std::string>());
    // spot() wrote the cursor to the model directly, so it is 10 and no host call was made.
    EXPECT_EQ(host.cursor, 10.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidRegions,
    testing::Values(SpotCase{"out_before_in", Tracks::secondSelected, 5.0f, 2.0f, 10},
                    SpotCase{"out_below_zero_without_in", Tracks::secondSelected, {}, -1.0f, 10},
                    SpotCase{"in_not_a_number", Tracks::secondSelected, std::nanf(""), {}, 10},
                    SpotCase{"out_not_a_number", Tracks::secondSelected, {}, std::nanf(""), 10},
                    SpotCase{"in_infinite", Tracks::secondSelected, INFINITY, {}, 10},
                    SpotCase{"out_infinite", Tracks::secondSelected, 1.0f, INFINITY, 10},
                    SpotCase{"out_minus_infinite", Tracks::secondSelected, {}, -INFINITY, 10}),
    [](const auto& row) { return std::string(row.param.label); });

// A failure quotes the path only as far as the text stays within its bound, so that the reply to
// a request of a megabyte is small; a cut never splits a character.
TEST_F(Spotting, APathTooLongToQuoteIsCutAndMarked)
{
    host.addTrack(true);
    const std::string prefix = "Unable to find source file:";
    // Bytes left for the quoted path within maxFailureTextBytes once the prefix is counted.
    const size_t room = maxFailureTextBytes - prefix.size();
    const std::string euro = "\xE2\x82\xAC";
    // A path of room bytes fits unchanged. One byte more is cut to room - 3 bytes, so that with
    // the 3-byte mark the text is room bytes again. In the euro row, room - 5 bytes plus a 3-byte
    // euro is room - 2, which is past room - 3, so the whole euro sign is dropped and the text
    // ends up at room - 2 bytes.
    const struct
    {
        std::string path;
        std::string quoted;
    } rows[] = {
        {std::string(room, 'p'), std::string(room, 'p')},
        {std::string(room + 1, 'p'), std::string(room - 3, 'p') + "\xE2\x80\xA6"},
        {std::string(1024 * 1024, 'p'), std::string(room - 3, 'p') + "\xE2\x80\xA6"},
        // The cut falls inside the euro sign, which goes whole.
        {std::string(room - 5, 'p') + euro + euro, std::string(room - 5, 'p') + "\xE2\x80\xA6"},
    };
    for (const auto& row : rows)
    {
        SpotCommand command;
        command.set_file_path(row.path);
        const juce::String text = handleSpotCommand(command).getErrorMessage();
        EXPECT_LE(text.getNumBytesAsUTF8(), maxFailureTextBytes);
        EXPECT_EQ(text.toStdString(), prefix + row.quoted) << row.path.size() << " bytes";
        // A cut quote keeps the prefix, so the code stays 1.
        EXPECT_EQ(spotFailureCode(text), 1);
    }
}

// Windows has no path longer than 32,767 UTF-16 units: a longer one is refused as a missing file
// without asking the host, whose search would cost its main thread time in proportion.
TEST_F(Spotting, APathLongerThanAnyWindowsPathIsNotHandedToTheHost)
{
    host.addTrack(true);
    const std::string root = "C:\\";
    // The root is 3 units. 3 + 32764 letters is exactly 32767 units and is handed on, and 32765
    // letters is refused. A euro sign counts as 1 unit and the note as 2, so 3 + 32762 + 2 fits
    // and 3 + 32763 + 2 does not.
    const std::string euro = "\xE2\x82\xAC", note = "\xF0\x9D\x84\x9E"; // 1 and 2 units
    const struct
    {
        std::string path;
        bool handed;
    } rows[] = {
        {root + std::string(32767 - 3, 'p'), true},
        {root + std::string(32767 - 2, 'p'), false},
        {root + std::string(32767 - 4, 'p') + euro, true},
        {root + std::string(32767 - 5, 'p') + note, true},
        {root + std::string(32767 - 4, 'p') + note, false},
        {root + std::string(1024 * 1024, 'p'), false},
        // Malformed: stray continuation bytes, each a replacement character to Windows.
        {root + std::string(3 * 32767 - 3, '\x80'), true},
        {root + std::string(3 * 32767 - 2, '\x80'), false},
        {root + std::string(1024 * 1024, '\x80'), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.path.size()) + " bytes");
        host.calls.clear();
        // Registered so that a path which is handed on is found, and the outcome shows only
        // whether the length check let it through.
        host.files[row.path] = {1.0};
        SpotCommand command;
        command.set_file_path(row.path);
        const juce::Result outcome = handleSpotCommand(command);
        EXPECT_EQ(outcome.wasOk(), row.handed) << outcome.getErrorMessage();
        if (!row.handed)
        {
            EXPECT_EQ(spotFailureCode(outcome.getErrorMessage()), 1);
            EXPECT_TRUE(host.calls.empty()) << "nothing is asked of the host";
        }
    }
}

TEST_F(Spotting, MalformedUtf8PathIsPassedOnAndReportedSafely)
{
    // Found by fuzzing: JUCE's own conversion of an overlong form overran its buffer.
    host.addTrack(true);
    SpotCommand command;
    // C0 80 is an overlong form, which is not valid UTF-8.
    command.set_file_path("C:\\a\xC0\x80.wav");
    const juce::Result outcome = handleSpotCommand(command);
    // In the failure text, each of the two bytes becomes U+FFFD (EF BF BD).
    EXPECT_EQ(outcome.getErrorMessage().toStdString(),
              "Unable to find source file:C:\\a\xEF\xBF\xBD\xEF\xBF\xBD.wav");
    // The host still receives the path's original bytes.
    EXPECT_EQ(host.calls[0], "file_exists(\"C:\\a\xC0\x80.wav\")");
}

TEST_F(Spotting, NonAsciiPathReachesTheHostAsTheSameBytes)
{
    host.addTrack(true);
    // Both a Latin and a CJK character, as UTF-8.
    const std::string path = "C:\\Kl\xC3\xA4nge\\\xE6\xB3\xA2.wav";
    host.files[path] = {1.0};
    SpotCommand command;
    command.set_file_path(path);
    ASSERT_TRUE(handleSpotCommand(command).wasOk());
    // The source's path is byte for byte the path the command carried.
    EXPECT_EQ(host.tracks[0]->items[0]->takes[0]->source->path, path);

    command.set_file_path("C:\\fehlt\xC3\xA4.wav");
    // A missing non-ASCII path is quoted unchanged, since it is valid UTF-8.
    EXPECT_EQ(handleSpotCommand(command).getErrorMessage().toStdString(),
              "Unable to find source file:C:\\fehlt\xC3\xA4.wav");
}
} // namespace
