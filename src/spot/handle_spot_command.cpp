#include "handle_spot_command.h"

#include "absolute_path.h"
#include "decode_utf8.h"
#include "host_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
constexpr int buildMissingPeaksAction = 40047;
constexpr int undoStateItems = 4; // the host's undo flag: items changed

const char* const sourceMissing = "Unable to find source file:";
const char* const noTrack = "No track";
const char* const noTracksInSession = "No Tracks in session";
const char* const noMediaItem = "No media item";
const char* const noTake = "No take";
const char* const unableToSetSource = "Unable to set source";
const char* const invalidRegion = "Invalid region";
// Marks a path quoted only in part.
const char* const cutMark = "\xe2\x80\xa6";

// A region the host would take as it comes and place wrongly: an out point before the in value
// (an item of negative length, the edit cursor moved back) or a point that is no finite number.
bool regionIsValid(const VantorelReaper::SpotCommand& command)
{
    const float in = command.has_in_point() ? command.in_point() : 0.0f;
    if (!std::isfinite(in))
        return false;
    return !command.has_out_point() ||
           (std::isfinite(command.out_point()) && command.out_point() >= in);
}

// The failure's text for a path the host has no source for, at most maxFailureTextBytes long in
// UTF-8: a path too long for that is quoted up to its last whole character that fits, marked as
// cut, so that the reply stays small whatever the request's size.
juce::String sourceMissingText(const std::string& path)
{
    const juce::String prefix(sourceMissing);
    const size_t room = maxFailureTextBytes - prefix.getNumBytesAsUTF8();
    // Decoding more than can be quoted would only cost the host's main thread time.
    juce::String quoted = decodeUtf8(path.c_str(), std::min(path.size(), room + 1));
    if (quoted.getNumBytesAsUTF8() <= room)
        return prefix + quoted;

    const size_t fits = room - std::strlen(cutMark);
    const char* const utf8 = quoted.toRawUTF8();
    size_t end = fits;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return prefix + juce::String::fromUTF8(utf8, static_cast<int>(end)) +
           juce::String::fromUTF8(cutMark);
}

MediaTrack* chooseTrack(const char*& failure)
{
    if (MediaTrack* selected = GetSelectedTrack(nullptr, 0))
        return selected;
    if (CountTracks(nullptr) == 0)
    {
        failure = noTrack;
        return nullptr;
    }
    MediaTrack* first = GetTrack(nullptr, 0);
    if (first == nullptr)
        failure = noTracksInSession;
    return first;
}

// What the host's Undo names the spot after: the take's name, or the file's when that is empty,
// each as the host reads it, up to its first NUL.
juce::String undoDescription(const VantorelReaper::SpotCommand& command)
{
    const std::string& name = command.name();
    const std::string path = command.file_path().c_str();
    const std::string shown =
        name.c_str()[0] != '\0' ? name.c_str() : path.substr(path.find_last_of("\\/") + 1);
    return "Spot \"" + decodeUtf8(shown.c_str(), shown.size()) + "\"";
}

// Inside the host's undo block: a line there is no memory for is lost, and the block still ends.
void logSelection(double start, double end) noexcept
{
    try
    {
        juce::Logger::writeToLog(juce::String::formatted("Selection In:%f Out:%f", start, end));
    }
    catch (...)
    {
    }
}

// The host functions below are optional: without them a spot works as it always did.
void preventRefresh(int count)
{
    if (PreventUIRefresh != nullptr)
        PreventUIRefresh(count);
}

bool hostHasUndoBlocks()
{
    return Undo_BeginBlock2 != nullptr && Undo_EndBlock2 != nullptr;
}

// Only for a source that no take refers to.
void releaseSource(PCM_source* source)
{
    if (PCM_Source_Destroy != nullptr)
        PCM_Source_Destroy(source);
}

// Whether the host can tell that the path names no readable file.
bool hostSaysFileIsMissing(const char* path)
{
    return file_exists != nullptr && !file_exists(path);
}

// The source of the file at path with its length, or null when the host has nothing to play
// there. A path that is not absolute would be taken from the host's current folder, not the
// peer's; one longer than any Windows path names no file, and the host's search for it would
// cost its main thread time in proportion (27 ms for 1 MiB in the simulated host). The host opens a
// file of an audio format that it cannot read (or cannot find) offline, with no length, and placed
// that would be an empty item: such a source is released.
PCM_source* openSource(const char* path, double& length, bool& lengthIsQuarterNotes)
{
    if (!isAbsolutePath(path) || isLongerThanAnyWindowsPath(path) || hostSaysFileIsMissing(path))
        return nullptr;
    PCM_source* source = PCM_Source_CreateFromFile(path);
    if (source == nullptr)
        return nullptr;
    length = GetMediaSourceLength(source, &lengthIsQuarterNotes);
    if (std::isfinite(length) && length > 0.0)
        return source;
    releaseSource(source);
    return nullptr;
}

// A beat-based source (MIDI, say) has its length in quarter notes: in seconds it is the span they
// take from the cursor on, through the host's tempo map. A host without the time map keeps the
// length as it comes.
double lengthInSeconds(double quarterNotes, double cursor)
{
    if (TimeMap2_timeToQN == nullptr || TimeMap2_QNToTime == nullptr)
        return quarterNotes;
    return TimeMap2_QNToTime(nullptr, TimeMap2_timeToQN(nullptr, cursor) + quarterNotes) - cursor;
}
} // namespace

int spotFailureCode(const juce::String& failureText)
{
    if (failureText.startsWith(sourceMissing))
        return 1;
    const char* const exact[] = {noTrack, noTracksInSession, noMediaItem,
                                 noTake,  unableToSetSource, invalidRegion};
    for (size_t i = 0; i < std::size(exact); ++i)
        if (failureText == exact[i])
            return static_cast<int>(i) + 2;
    return 0;
}

juce::Result handleSpotCommand(const VantorelReaper::SpotCommand& command)
{
    if (!regionIsValid(command))
        return juce::Result::fail(invalidRegion);

    // Made before the host's state is touched: nothing from the source's creation to the end of
    // the undo block allocates, so that no failure there (no memory) can leave a source without
    // an owner, the undo block open or the display frozen.
    const bool undoBlock = hostHasUndoBlocks();
    const juce::String description = undoBlock ? undoDescription(command) : juce::String();

    const std::string& path = command.file_path();
    double length = 0.0;
    bool lengthIsQuarterNotes = false;
    PCM_source* source = openSource(path.c_str(), length, lengthIsQuarterNotes);
    if (source == nullptr)
        return juce::Result::fail(sourceMissingText(path));

    const char* failure = nullptr;
    MediaTrack* track = chooseTrack(failure);
    if (track == nullptr)
    {
        releaseSource(source);
        return juce::Result::fail(failure);
    }

    // The arrange view is redrawn once, after the whole change, not by each setter.
    preventRefresh(1);
    MediaItem* item = AddMediaItemToTrack(track);
    if (item == nullptr)
    {
        preventRefresh(-1);
        releaseSource(source);
        return juce::Result::fail(noMediaItem);
    }

    // The host's undo point is a snapshot taken when the block ends, so the block may begin once
    // the project has an item to change.
    if (undoBlock)
        Undo_BeginBlock2(nullptr);
    // From here a failure leaves the item, as one undo point, and releases the unplayed source.
    auto failWithItemLeft = [&](const char* failureText)
    {
        releaseSource(source);
        if (undoBlock)
            Undo_EndBlock2(nullptr, description.toRawUTF8(), undoStateItems);
        preventRefresh(-1);
        UpdateArrange();
        return juce::Result::fail(failureText);
    };

    MediaItem_Take* take = AddTakeToMediaItem(item);
    if (take == nullptr)
        return failWithItemLeft(noTake);

    float inValue = 0.0f;
    if (command.has_in_point())
    {
        inValue = command.in_point();
        SetMediaItemTakeInfo_Value(take, "D_STARTOFFS", static_cast<double>(inValue));
    }
    if (command.has_out_point())
        length = static_cast<double>(command.out_point()) - static_cast<double>(inValue);

    double selectionStart = 0.0;
    double selectionEnd = 0.0;
    GetSet_LoopTimeRange2(nullptr, false, false, &selectionStart, &selectionEnd, false);
    logSelection(selectionStart, selectionEnd);

    SetMediaItemInfo_Value(item, "B_LOOPSRC", 0.0);
    GetSetMediaItemTakeInfo(take, "P_NAME", const_cast<char*>(command.name().c_str()));

    const double cursor = GetCursorPosition();
    // The points from the peer are seconds; only a length taken from the source may be beats.
    if (lengthIsQuarterNotes && !command.has_out_point())
        length = lengthInSeconds(length, cursor);

    // Inside the time selection the item is at most as long as the selection; the comparisons
    // use the selection's start on purpose, and a NaN anywhere leaves the length alone.
    if (selectionStart <= cursor && cursor < selectionEnd && selectionEnd < selectionStart + length)
        length = selectionEnd - selectionStart;

    SetMediaItemLength(item, length, true);
    SetMediaItemPosition(item, cursor, true);
    if (!SetMediaItemTake_Source(take, source))
        return failWithItemLeft(unableToSetSource);
    SetEditCurPos(cursor + length, true, false);
    UpdateItemInProject(item);
    if (undoBlock)
        Undo_EndBlock2(nullptr, description.toRawUTF8(), undoStateItems);
    preventRefresh(-1);
    // The host draws nothing asked for while refresh was prevented: one redraw shows the change.
    UpdateArrange();

    // Outside the undo block and with the display live again: the host may show a progress
    // window while it builds peaks.
    Main_OnCommand(buildMissingPeaksAction, 0);
    return juce::Result::ok();
}
