// The host model rejects what the host forbids, so that the extension's tests can see it.
#include "host_api.h"
#include "host_model.h"

#include <gtest/gtest.h>

namespace
{
TEST(HostModel, RecordsTheUsesTheHostForbidsAndIgnoresThem)
{
    HostModel& host = hostModel();
    host.files["C:\\a.wav"] = {1.0};
    host.files["C:\\b.wav"] = {2.0};
    MediaItem_Take* take = AddTakeToMediaItem(
        AddMediaItemToTrack(reinterpret_cast<MediaTrack*>(&host.addTrack(true))));
    PCM_source* played = PCM_Source_CreateFromFile("C:\\a.wav");
    PCM_source* other = PCM_Source_CreateFromFile("C:\\b.wav");

    EXPECT_FALSE(SetMediaItemTake_Source(nullptr, played));
    EXPECT_FALSE(SetMediaItemTake_Source(take, nullptr));
    ASSERT_TRUE(SetMediaItemTake_Source(take, played));
    EXPECT_TRUE(host.hostErrors.empty());

    PCM_Source_Destroy(played); // a take still plays it
    PCM_Source_Destroy(other);
    PCM_Source_Destroy(other); // twice
    EXPECT_EQ(host.hostErrors,
              (std::vector<std::string>{"PCM_Source_Destroy of a source a take plays: C:\\a.wav",
                                        "PCM_Source_Destroy of a destroyed source: C:\\b.wav"}));
    EXPECT_FALSE(host.sources[0]->destroyed);

    // Refused, the take keeps the source it played, which is not destroyed either.
    host.takeSourcesRefused = true;
    EXPECT_FALSE(SetMediaItemTake_Source(take, PCM_Source_CreateFromFile("C:\\b.wav")));
    EXPECT_EQ(GetMediaItemTake_Source(take), played);
}

TEST(HostModel, KnowsItsFilesAndTimeMap)
{
    HostModel& host = hostModel();
    host.files["C:\\beats.mid"] = {8.0, true};
    host.tempo = 90.0;
    bool quarterNotes = false;
    EXPECT_EQ(GetMediaSourceLength(PCM_Source_CreateFromFile("C:\\beats.mid"), &quarterNotes), 8.0);
    EXPECT_TRUE(quarterNotes);
    EXPECT_EQ(TimeMap2_timeToQN(nullptr, 2.0), 3.0);
    EXPECT_EQ(TimeMap2_QNToTime(nullptr, 3.0), 2.0);
}

// As the host's own handlers do: a file that exists is one that can be read, whatever it holds;
// one of a media format that cannot be read as such is opened offline, with no length.
TEST(HostModel, OpensWhatItCannotReadOfflineByItsExtension)
{
    HostModel& host = hostModel();
    host.files["C:\\a.wav"] = {2.0};
    host.diskFileReadable = [](const std::string& path)
    { return path == "C:\\text.wav" || path == "C:\\notes.txt" || path == "C:\\tone.dat"; };
    host.diskWavLength = [](const std::string& path)
    { return path == "C:\\tone.dat" ? std::optional<double>(3.0) : std::nullopt; };
    const struct
    {
        const char* path;
        bool exists;
        std::optional<double> length; // of its source, if it gives one
    } cases[] = {
        {"C:\\a.wav", true, 2.0},
        {"C:\\tone.dat", true, 3.0},
        {"C:\\text.wav", true, 0.0},
        {"C:\\gone.WAV", false, 0.0},
        {"C:\\gone.mid", false, 0.0},
        {"C:\\notes.txt", true, std::nullopt},
        {"C:\\gone.txt", false, std::nullopt},
        {"C:\\wav", false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_exists(c.path), c.exists);
        PCM_source* source = PCM_Source_CreateFromFile(c.path);
        ASSERT_EQ(source != nullptr, c.length.has_value());
        if (source != nullptr)
        {
            EXPECT_EQ(GetMediaSourceLength(source, nullptr), *c.length);
        }
    }
}

// SetMediaItemLength and SetMediaItemPosition redraw when asked to, UpdateArrange always; none
// while refresh is prevented.
TEST(HostModel, CountsTheRedrawsNotPrevented)
{
    HostModel& host = hostModel();
    MediaItem* item = AddMediaItemToTrack(reinterpret_cast<MediaTrack*>(&host.addTrack(true)));
    SetMediaItemLength(item, 1.0, true);
    SetMediaItemPosition(item, 1.0, false);
    EXPECT_EQ(host.arrangeRedraws, 1);
    PreventUIRefresh(1);
    SetMediaItemPosition(item, 2.0, true);
    UpdateArrange();
    EXPECT_EQ(host.arrangeRedraws, 1);
    PreventUIRefresh(-1);
    UpdateArrange();
    EXPECT_EQ(host.arrangeRedraws, 2);
}
} // namespace
