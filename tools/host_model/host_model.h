#pragma once

#include "reaper_host_interface.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// An in-memory host for the extension's tests and tools: a project that the host functions
// change as the host documents them, and a log of every call made. The host functions act on
// the current model (hostModel()); a test or tool replaces a single function by assigning its
// own in the host API table or its GetFunc.
struct HostModel
{
    // What the host finds at a path: a length, in seconds or (for a beat-based source, such as
    // MIDI) in quarter notes.
    struct SourceFile
    {
        double length = 0.0;
        bool quarterNotes = false;
    };
    struct Source
    {
        std::string path;
        SourceFile file;
        bool destroyed = false;
    };
    struct Take
    {
        std::string name;
        double startOffset = 0.0;
        Source* source = nullptr;
    };
    struct Item
    {
        double position = 0.0;
        double length = 0.0;
        bool loopSource = true; // the host's default for a new item
        std::vector<std::unique_ptr<Take>> takes;
    };
    struct Track
    {
        bool selected = false;
        std::vector<std::unique_ptr<Item>> items;
    };

    std::vector<std::unique_ptr<Track>> tracks;
    double cursor = 0.0;
    double selectionStart = 0.0, selectionEnd = 0.0;
    double loopStart = 0.0, loopEnd = 0.0;
    std::string projectPath;
    double tempo = 120.0;                    // beats per minute, constant over the whole project
    std::map<std::string, SourceFile> files; // media files the host reads, by path
    // Faults of the host: GetTrack gives no track, AddMediaItemToTrack no item,
    // AddTakeToMediaItem no take, SetMediaItemTake_Source refuses every take and source.
    bool trackLookupsRefused = false;
    bool itemsRefused = false;
    bool takesRefused = false;
    bool takeSourcesRefused = false;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<std::pair<int, int>> commands; // actions run, with their flags

    // The host's undo: a point is a snapshot of the project taken when the outermost block ends,
    // and undoing it goes back to the snapshot before. So a block may begin after the change.
    struct UndoPoint
    {
        std::string description;
        int flags = 0;
        int items = 0; // items added since the snapshot before
    };
    std::vector<UndoPoint> undoPoints;
    int undoBlockDepth = 0;
    int itemsInLastSnapshot = 0;
    // PreventUIRefresh's counter: 0 when every +1 had its -1.
    int uiRefreshDepth = 0;
    // The arrange view's redraws: by UpdateArrange, or by a setter asked to refresh, while the
    // counter above is 0 (the host drops a redraw asked for while refresh is prevented).
    int arrangeRedraws = 0;

    // Every host call in order, as "Name(arguments)"; and those made while another host call
    // was still running, as "Inner in Outer".
    std::vector<std::string> calls;
    std::vector<std::string> nestedCalls;
    // Uses the host forbids (a crash or a use after free in the real host), which the model
    // records and otherwise ignores; empty while the extension uses the host correctly.
    std::vector<std::string> hostErrors;

    // What an action does beyond being recorded (the host's own actions run here); nothing by
    // default.
    std::function<void(int command)> runAction;
    // The file system behind the paths not in files, where there is one (the host simulator's):
    // whether a file can be opened for reading, and its length in seconds when it reads as WAV.
    std::function<bool(const std::string& path)> diskFileReadable;
    std::function<std::optional<double>(const std::string& path)> diskWavLength;

    Track& addTrack(bool selected);
    // The names of the calls made, in order.
    std::vector<std::string> callNames() const;
    int itemCount() const;
    // Sources neither attached to a take nor destroyed.
    int unattachedSourceCount() const;
    int destroyedSourceCount() const;
    // Whether a take of the project plays the source.
    bool sourceInUse(const Source* source) const;
    // Whether the host finds a file it can read at path, media or not (file_exists).
    bool fileReadable(const std::string& path) const;
    // The media the host reads at path, if it reads any.
    std::optional<SourceFile> readMedia(const std::string& path) const;

    // Host calls currently running, innermost last.
    std::vector<const char*> runningCalls;
};

// The model the host functions act on.
HostModel& hostModel();
// Starts the current model afresh: an empty project and no calls.
void resetHostModel();

// The host's GetFunc over the model: each host function by its name, or null for another name.
void* hostModelFunction(const char* name);
