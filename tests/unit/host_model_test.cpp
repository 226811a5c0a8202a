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
    EXPECT_TRUE(file_exists("C:\\beats.mid"));
    EXPECT_FALSE(file_exists("C:\\missing.wav"));
    EXPECT_EQ(PCM_Source_CreateFromFile("C:\\missing.wav"), nullptr);
    host.offlineSourcesForMissingFiles = true;
    bool quarterNotes = true;
    EXPECT_EQ(GetMediaSourceLength(PCM_Source_CreateFromFile("C:\\missing.wav"), &quarterNotes),
              0.0);
    EXPECT_FALSE(quarterNotes);
    EXPECT_EQ(GetMediaSourceLength(PCM_Source_CreateFromFile("C:\\beats.mid"), &quarterNotes), 8.0);
    EXPECT_TRUE(quarterNotes);
    EXPECT_EQ(TimeMap2_timeToQN(nullptr, 2.0), 3.0);
    EXPECT_EQ(TimeMap2_QNToTime(nullptr, 3.0), 2.0);
}
} // namespace
