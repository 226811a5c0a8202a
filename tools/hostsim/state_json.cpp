/*
 * Builds the run's state report by hand as one JSON text, with its keys in a fixed order, from the
 * host model and the run's records. Numbers go through number so that each one reads back as the
 * same double. Strings go through juce::JSON::toString for quoting and escaping. Each list is
 * built as a StringArray of already-encoded elements and joined with separators in the final
 * concatenation.
 */
#include "state_json.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// The shortest of %.15g and %.17g that reads back as the same double.
juce::String number(double value)
{
    // 40 bytes hold any %.17g rendering of a double, sign and exponent included.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    // %.15g is tried first because it prints 0.1 as 0.1. When 15 digits lose the value, as for 0.1
    // + 0.2 (printed 0.3, which reads back differently), %.17g gives 0.30000000000000004, and 17
    // significant digits always read back as the same double.
    if (std::strtod(text, nullptr) != value)
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

juce::String jsonString(const std::string& utf8Text)
{
    // The bytes are decoded from UTF-8 before quoting, so each character is quoted as one
    // character rather than byte by byte.
    return juce::JSON::toString(juce::var(juce::String::fromUTF8(utf8Text.c_str())));
}

juce::String jsonString(const juce::String& text)
{
    return juce::JSON::toString(juce::var(text));
}
} // namespace

juce::String stateJson(const HostModel& project, const std::vector<int>& entryResults,
                       const std::vector<MessageBoxSeen>& boxes,
                       const std::vector<double>& dispatchTimes, bool listDispatchTimes,
                       const std::vector<MemorySample>& memory, int allocationsFailed,
                       int allocationsCounted)
{
    // Sampled before the extension is loaded, after the entry calls, and before the unload.
    juce::StringArray workingSet, privateBytes, peakWorkingSet;
    // One entry per sample in the order taken, so the three lists stay parallel: index i in each
    // comes from sample i.
    for (auto& sample : memory)
    {
        workingSet.add(number(sample.workingSet));
        privateBytes.add(number(sample.privateBytes));
        peakWorkingSet.add(number(sample.peakWorkingSet));
    }

    // With no dispatches, count, max_ms and total_ms are all 0.
    double longest = 0.0, total = 0.0;
    juce::StringArray times;
    for (double ms : dispatchTimes)
    {
        longest = std::max(longest, ms);
        total += ms;
        // Times are listed only when asked for; the summary is always written.
        if (listDispatchTimes)
            times.add(number(ms));
    }
    // Times 2 and 5 with listing on give {"count": 2, "max_ms": 5, "total_ms": 7, "times_ms": [2,
    // 5]}.
    juce::String dispatch = "{\"count\": " + juce::String(static_cast<int>(dispatchTimes.size())) +
                            ", \"max_ms\": " + number(longest) + ", \"total_ms\": " + number(total);
    if (listDispatchTimes)
        dispatch << ", \"times_ms\": [" << times.joinIntoString(", ") << "]";
    dispatch << "}";

    juce::StringArray results;
    for (int r : entryResults)
        results.add(juce::String(r));

    juce::StringArray boxTexts;
    for (auto& box : boxes)
        boxTexts.add("{\"title\": " + jsonString(box.title) +
                     ", \"text\": " + jsonString(box.text) + "}");

    juce::StringArray tracks;
    for (auto& track : project.tracks)
    {
        juce::StringArray items;
        for (auto& item : track->items)
        {
            juce::StringArray takes;
            for (auto& take : item->takes)
                takes.add("{\"name\": " + jsonString(take->name) +
                          ", \"start_offset\": " + number(take->startOffset) + ", \"source\": " +
                          (take->source != nullptr ? jsonString(take->source->path) : "null") +
                          "}");
            items.add("{\"position\": " + number(item->position) +
                      ", \"length\": " + number(item->length) +
                      ", \"loop_source\": " + (item->loopSource ? "true" : "false") +
                      ", \"takes\": [" + takes.joinIntoString(", ") + "]}");
        }
        // Each track holds its items, and each item holds its takes, nested in model order.
        tracks.add(juce::String("{\"selected\": ") + (track->selected ? "true" : "false") +
                   ", \"items\": [" + items.joinIntoString(", ") + "]}");
    }

    juce::StringArray nestedCalls, hostErrors;
    for (auto& call : project.nestedCalls)
        nestedCalls.add(jsonString(call));
    for (auto& error : project.hostErrors)
        hostErrors.add(jsonString(error));

    juce::StringArray undoPoints;
    for (auto& point : project.undoPoints)
        undoPoints.add("{\"description\": " + jsonString(point.description) +
                       ", \"flags\": " + juce::String(point.flags) +
                       ", \"items\": " + juce::String(point.items) + "}");

    juce::StringArray commands;
    // Each command is written as a two-element array [command, flag].
    for (auto& [command, flag] : project.commands)
        commands.add("[" + juce::String(command) + ", " + juce::String(flag) + "]");

    // Tracks are joined with a line break and indent, and every other list stays on one line.
    // sources_created is the size of project.sources, whatever has since become of each source.
    return "{\n  \"entry_results\": [" + results.joinIntoString(", ") + "],\n" +
           "  \"message_boxes\": [" + boxTexts.joinIntoString(", ") + "],\n" +
           "  \"cursor\": " + number(project.cursor) + ",\n" + "  \"time_selection\": [" +
           number(project.selectionStart) + ", " + number(project.selectionEnd) + "],\n" +
           "  \"tracks\": [" + tracks.joinIntoString(",\n    ") + "],\n" + "  \"commands\": [" +
           commands.joinIntoString(", ") + "],\n" + "  \"nested_host_calls\": [" +
           nestedCalls.joinIntoString(", ") + "],\n" + "  \"host_errors\": [" +
           hostErrors.joinIntoString(", ") + "],\n" +
           "  \"sources_created\": " + juce::String(static_cast<int>(project.sources.size())) +
           ",\n" + "  \"sources_unattached\": " + juce::String(project.unattachedSourceCount()) +
           ",\n" + "  \"sources_destroyed\": " + juce::String(project.destroyedSourceCount()) +
           ",\n" + "  \"undo_points\": [" + undoPoints.joinIntoString(", ") + "],\n" +
           "  \"ui_refresh_depth\": " + juce::String(project.uiRefreshDepth) + ",\n" +
           "  \"arrange_redraws\": " + juce::String(project.arrangeRedraws) + ",\n" +
           "  \"dispatch\": " + dispatch + ",\n" + "  \"memory\": {\"working_set\": [" +
           workingSet.joinIntoString(", ") + "], \"private\": [" +
           privateBytes.joinIntoString(", ") + "], \"peak_working_set\": [" +
           peakWorkingSet.joinIntoString(", ") + "]},\n" +
           "  \"allocations_failed\": " + juce::String(allocationsFailed) + ",\n" +
           "  \"allocations_counted\": " + juce::String(allocationsCounted) + "\n}\n";
}
