// The host functions over the current model, each as the host documents it.
#include "host_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace
{
// Views a host handle as the model's own struct, or the reverse. Every handle the model gives out
// is the address of one of its own objects.
template <typename T, typename U> T* as(U* p)
{
    return reinterpret_cast<T*>(p);
}

std::string describe(bool value)
{
    return value ? "true" : "false";
}

// A string argument is quoted and a null one printed bare as null, so the log tells an empty name
// apart from a missing one.
std::string describe(const char* text)
{
    return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
}

// Pointers become only null or ptr, so the log holds no addresses. Integers print exactly, and
// anything else, such as a double, takes the floating branch.
template <typename T> std::string describe(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return value == nullptr ? "null" : "ptr";
    else if constexpr (std::is_integral_v<T>)
        return std::to_string(value);
    else
    {
        char text[40];
        // %.17g prints enough digits to give back the same double; for example, 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        return text;
    }
}

// A redraw of the arrange view, which the host makes only while nothing prevents refresh.
void redrawArrange()
{
    HostModel& model = hostModel();
    // uiRefreshDepth is the running sum that PreventUIRefresh keeps. A redraw asked for while it
    // is not zero is dropped, not deferred.
    if (model.uiRefreshDepth == 0)
        ++model.arrangeRedraws;
}

// Whether one of the host's media handlers claims the path's extension: such a handler opens a
// file it cannot read offline, with no length, instead of giving no source. A sample of the
// host's audio and MIDI formats.
bool hasMediaExtension(const std::string& path)
{
    static const char* const extensions[] = {"wav",  "w64", "rf64", "bwf",  "aif", "aiff", "caf",
                                             "flac", "mp3", "ogg",  "opus", "wv",  "mid",  "midi"};
    // The last dot, backslash or slash decides. In "take.v2/loop" it is the slash, so a dot in a
    // folder name never counts as an extension.
    const auto dot = path.find_last_of(".\\/");
    if (dot == std::string::npos || path[dot] != '.')
        return false;
    std::string extension = path.substr(dot + 1);
    // Lowercased so the match ignores case: "Loop.WAV" gives "wav", which is in the list.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(extensions), std::end(extensions),
                       [&](const char* known) { return extension == known; });
}

// Records one host call for as long as it runs.
struct Call
{
    // Logs the call as its name and arguments, e.g. "GetTrack(ptr, 2)". If another host call is
    // still running, such as the action Main_OnCommand runs, it also records "GetTrack in
    // Main_OnCommand" before pushing the name on the running stack.
    template <typename... A> Call(const char* name, A... arguments)
    {
        HostModel& model = hostModel();
        std::string text;
        ((text += (text.empty() ? "" : ", ") + describe(arguments)), ...);
        model.calls.push_back(std::string(name) + "(" + text + ")");
        if (!model.runningCalls.empty())
            model.nestedCalls.push_back(std::string(name) + " in " + model.runningCalls.back());
        model.runningCalls.push_back(name);
    }
    // Pops what the constructor pushed, so runningCalls stays a stack of the calls in progress.
    // Copying is deleted so that no copy pops it twice.
    ~Call() { hostModel().runningCalls.pop_back(); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
};

MediaItem* modelAddMediaItemToTrack(MediaTrack* track)
{
    // Every model function builds its Call first, so a call is logged even when it returns early
    // on a null argument or a refusal.
    const Call call("AddMediaItemToTrack", track);
    // itemsRefused makes the call give null even for a valid track.
    if (track == nullptr || hostModel().itemsRefused)
        return nullptr;
    auto& items = as<HostModel::Track>(track)->items;
    items.push_back(std::make_unique<HostModel::Item>());
    return as<MediaItem>(items.back().get());
}

MediaItem_Take* modelAddTakeToMediaItem(MediaItem* item)
{
    const Call call("AddTakeToMediaItem", item);
    if (item == nullptr || hostModel().takesRefused)
        return nullptr;
    auto& takes = as<HostModel::Item>(item)->takes;
    takes.push_back(std::make_unique<HostModel::Take>());
    return as<MediaItem_Take>(takes.back().get());
}

int modelCountTracks(ReaProject* project)
{
    const Call call("CountTracks", project);
    return static_cast<int>(hostModel().tracks.size());
}

double modelGetCursorPosition()
{
    const Call call("GetCursorPosition");
    return hostModel().cursor;
}

PCM_source* modelGetMediaItemTake_Source(MediaItem_Take* take)
{
    const Call call("GetMediaItemTake_Source", take);
    // Gives the source the take holds now, which is the last one SetMediaItemTake_Source set.
    return take == nullptr ? nullptr : as<PCM_source>(as<HostModel::Take>(take)->source);
}

// True for any file the host can open for reading, whatever it holds.
bool modelfile_exists(const char* path)
{
    const Call call("file_exists", path);
    return path != nullptr && hostModel().fileReadable(path);
}

double modelGetMediaSourceLength(PCM_source* source, bool* lengthIsQN)
{
    const Call call("GetMediaSourceLength", source, lengthIsQN);
    const HostModel::SourceFile file =
        source == nullptr ? HostModel::SourceFile{} : as<HostModel::Source>(source)->file;
    if (lengthIsQN != nullptr)
        *lengthIsQN = file.quarterNotes;
    return file.length;
}

void modelGetProjectPath(char* buffer, int size)
{
    const Call call("GetProjectPath", buffer, size);
    // A path that does not fit fills the whole buffer without a terminator.
    if (buffer == nullptr || size <= 0)
        return;
    const std::string& path = hostModel().projectPath;
    // n is the smaller of the path length and the buffer size. A 10-character path into size 10
    // copies 10 bytes and no terminator; into size 11 it gets one at index 10.
    const auto n = std::min(path.size(), static_cast<size_t>(size));
    std::memcpy(buffer, path.data(), n);
    if (n < static_cast<size_t>(size))
        buffer[n] = '\0';
}

MediaTrack* modelGetSelectedTrack(ReaProject* project, int index)
{
    const Call call("GetSelectedTrack", project, index);
    // index counts down only on selected tracks. With the second and fourth tracks selected, index
    // 1 gives the fourth; a negative index never reaches 0 and gives null.
    for (auto& track : hostModel().tracks)
        if (track->selected && index-- == 0)
            return as<MediaTrack>(track.get());
    return nullptr;
}

// isLoop picks the loop range or the time selection. start and end are dereferenced
// unconditionally, so neither pointer may be null.
void loopTimeRange(bool isSet, bool isLoop, double* start, double* end)
{
    HostModel& model = hostModel();
    double& first = isLoop ? model.loopStart : model.selectionStart;
    double& last = isLoop ? model.loopEnd : model.selectionEnd;
    if (isSet)
    {
        first = *start;
        last = *end;
        return;
    }
    *start = first;
    *end = last;
}

void modelGetSet_LoopTimeRange(bool isSet, bool isLoop, double* start, double* end, bool seek)
{
    const Call call("GetSet_LoopTimeRange", isSet, isLoop, start, end, seek);
    loopTimeRange(isSet, isLoop, start, end);
}

void modelGetSet_LoopTimeRange2(ReaProject* project, bool isSet, bool isLoop, double* start,
                                double* end, bool seek)
{
    const Call call("GetSet_LoopTimeRange2", project, isSet, isLoop, start, end, seek);
    loopTimeRange(isSet, isLoop, start, end);
}

// Reads, or sets when value is given, the property behind key; null for an unknown key.
template <typename T> void* property(T& field, void* value)
{
    if (value != nullptr)
        field = *static_cast<T*>(value);
    return &field;
}

void* modelGetSetMediaItemInfo(MediaItem* item, const char* key, void* value)
{
    const Call call("GetSetMediaItemInfo", item, key, value);
    auto* i = as<HostModel::Item>(item);
    if (i == nullptr || key == nullptr)
        return nullptr;
    if (std::strcmp(key, "D_POSITION") == 0)
        return property(i->position, value);
    if (std::strcmp(key, "D_LENGTH") == 0)
        return property(i->length, value);
    if (std::strcmp(key, "B_LOOPSRC") == 0)
        return property(i->loopSource, value);
    return nullptr;
}

void* modelGetSetMediaItemTakeInfo(MediaItem_Take* take, const char* key, void* value)
{
    const Call call("GetSetMediaItemTakeInfo", take, key, value);
    auto* t = as<HostModel::Take>(take);
    if (t == nullptr || key == nullptr)
        return nullptr;
    if (std::strcmp(key, "P_NAME") == 0)
    {
        // value is read as a C string and copied into the name. The returned pointer is that
        // name's buffer and stays valid until the name changes.
        if (value != nullptr)
            t->name = static_cast<const char*>(value);
        return const_cast<char*>(t->name.c_str());
    }
    if (std::strcmp(key, "D_STARTOFFS") == 0)
        return property(t->startOffset, value);
    return nullptr;
}

MediaTrack* modelGetTrack(ReaProject* project, int index)
{
    const Call call("GetTrack", project, index);
    auto& tracks = hostModel().tracks;
    // Out-of-range indices give null, and so does every index while trackLookupsRefused is set.
    if (index < 0 || index >= static_cast<int>(tracks.size()) || hostModel().trackLookupsRefused)
        return nullptr;
    return as<MediaTrack>(tracks[static_cast<size_t>(index)].get());
}

int modelInsertMedia(const char* file, int mode)
{
    // Inserting media through the host's own dialog logic is not modelled: nothing is inserted.
    const Call call("InsertMedia", file, mode);
    return 0;
}

void modelMain_OnCommand(int command, int flag)
{
    const Call call("Main_OnCommand", command, flag);
    HostModel& model = hostModel();
    model.commands.emplace_back(command, flag);
    if (model.runAction)
        model.runAction(command);
}

// A file the host cannot read (missing, or not media it knows) gives an offline source of length
// 0 when its extension is one of the host's media formats, and no source otherwise.
PCM_source* modelPCM_Source_CreateFromFile(const char* path)
{
    const Call call("PCM_Source_CreateFromFile", path);
    HostModel& model = hostModel();
    if (path == nullptr)
        return nullptr;
    // readMedia's result is used when it has one. Otherwise the extension decides: "missing.wav"
    // gives an offline source from a default SourceFile, while "notes.txt" gives null.
    std::optional<HostModel::SourceFile> file = model.readMedia(path);
    if (!file && hasMediaExtension(path))
        file = HostModel::SourceFile{};
    if (!file)
        return nullptr;
    // The model owns every source and never removes one, so a handle keeps pointing at live memory
    // even after PCM_Source_Destroy.
    model.sources.push_back(std::make_unique<HostModel::Source>(HostModel::Source{path, *file}));
    return as<PCM_source>(model.sources.back().get());
}

void modelPCM_Source_Destroy(PCM_source* source)
{
    // Frees the source: the host leaves a take that still plays it pointing at freed memory, and
    // a second destroy frees it twice. The model records either and frees nothing.
    const Call call("PCM_Source_Destroy", source);
    HostModel& model = hostModel();
    auto* s = as<HostModel::Source>(source);
    if (s == nullptr)
        return;
    // A repeated destroy is reported before use is checked. Only a source that no take plays is
    // marked destroyed.
    if (s->destroyed)
        model.hostErrors.push_back("PCM_Source_Destroy of a destroyed source: " + s->path);
    else if (model.sourceInUse(s))
        model.hostErrors.push_back("PCM_Source_Destroy of a source a take plays: " + s->path);
    else
        s->destroyed = true;
}

void modelPreventUIRefresh(int count)
{
    const Call call("PreventUIRefresh", count);
    // count may be negative, and the depth is the running sum. For example, +1, +1, -1 leaves 1,
    // so redraws stay suppressed.
    hostModel().uiRefreshDepth += count;
}

void modelSetEditCurPos(double time, bool moveView, bool seekPlay)
{
    const Call call("SetEditCurPos", time, moveView, seekPlay);
    hostModel().cursor = time;
}

bool modelSetMediaItemInfo_Value(MediaItem* item, const char* key, double value)
{
    const Call call("SetMediaItemInfo_Value", item, key, value);
    auto* i = as<HostModel::Item>(item);
    if (i == nullptr || key == nullptr)
        return false;
    // For B_LOOPSRC any nonzero value, even 0.5, counts as true. An unknown key returns false and
    // changes nothing.
    if (std::strcmp(key, "D_POSITION") == 0)
        i->position = value;
    else if (std::strcmp(key, "D_LENGTH") == 0)
        i->length = value;
    else if (std::strcmp(key, "B_LOOPSRC") == 0)
        i->loopSource = value != 0.0;
    else
        return false;
    return true;
}

bool modelSetMediaItemLength(MediaItem* item, double length, bool refresh)
{
    const Call call("SetMediaItemLength", item, length, refresh);
    if (item == nullptr)
        return false;
    as<HostModel::Item>(item)->length = length;
    if (refresh)
        redrawArrange();
    return true;
}

bool modelSetMediaItemPosition(MediaItem* item, double position, bool refresh)
{
    const Call call("SetMediaItemPosition", item, position, refresh);
    if (item == nullptr)
        return false;
    as<HostModel::Item>(item)->position = position;
    if (refresh)
        redrawArrange();
    return true;
}

bool modelSetMediaItemTake_Source(MediaItem_Take* take, PCM_source* source)
{
    // The take plays the source from now on; the source it played before is not destroyed.
    const Call call("SetMediaItemTake_Source", take, source);
    if (take == nullptr || source == nullptr || hostModel().takeSourcesRefused)
        return false;
    as<HostModel::Take>(take)->source = as<HostModel::Source>(source);
    return true;
}

bool modelSetMediaItemTakeInfo_Value(MediaItem_Take* take, const char* key, double value)
{
    const Call call("SetMediaItemTakeInfo_Value", take, key, value);
    if (take == nullptr || key == nullptr || std::strcmp(key, "D_STARTOFFS") != 0)
        return false;
    as<HostModel::Take>(take)->startOffset = value;
    return true;
}

// A constant tempo: the time map is a straight line through 0.
double modelTimeMap2_QNToTime(ReaProject* project, double quarterNotes)
{
    const Call call("TimeMap2_QNToTime", project, quarterNotes);
    // At a tempo of 120, 4 quarter notes give 4 × 60 / 120 = 2 seconds; the function below inverts
    // this.
    return quarterNotes * 60.0 / hostModel().tempo;
}

double modelTimeMap2_timeToQN(ReaProject* project, double time)
{
    const Call call("TimeMap2_timeToQN", project, time);
    return time * hostModel().tempo / 60.0;
}

void modelUndo_BeginBlock2(ReaProject* project)
{
    const Call call("Undo_BeginBlock2", project);
    ++hostModel().undoBlockDepth;
}

void modelUndo_EndBlock2(ReaProject* project, const char* description, int flags)
{
    const Call call("Undo_EndBlock2", project, description, flags);
    HostModel& model = hostModel();
    if (model.undoBlockDepth == 0 || --model.undoBlockDepth > 0)
        return; // an unbalanced end is ignored; an inner block joins the outer one
    // The undo point stores its description (empty for null), its flags and the item count's
    // change since the previous point. For example, 5 items now against 3 then records 2, and 5
    // becomes the new baseline.
    const int items = model.itemCount();
    model.undoPoints.push_back(
        {description != nullptr ? description : "", flags, items - model.itemsInLastSnapshot});
    model.itemsInLastSnapshot = items;
}

void modelUpdateArrange()
{
    const Call call("UpdateArrange");
    redrawArrange();
}

void modelUpdateItemInProject(MediaItem* item)
{
    const Call call("UpdateItemInProject", item);
}

// Each host function that VANTOREL_HOST_FUNCTIONS names becomes an entry mapping that name to the
// function called model plus that name, so each listed function needs such a definition here.
#define VANTOREL_MODEL_FUNCTION(name, result, parameters)                                          \
    {#name, reinterpret_cast<void*>(&model##name)},
const std::map<std::string, void*> modelFunctions = {
    VANTOREL_HOST_FUNCTIONS(VANTOREL_MODEL_FUNCTION, VANTOREL_MODEL_FUNCTION)};
#undef VANTOREL_MODEL_FUNCTION
} // namespace

// Looks up a function by its exact name. A null name or an unknown name gives null.
void* hostModelFunction(const char* name)
{
    const auto found = name == nullptr ? modelFunctions.end() : modelFunctions.find(name);
    return found == modelFunctions.end() ? nullptr : found->second;
}
