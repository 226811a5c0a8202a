/*
 * Reads a scenario file as JSON into a Scenario and gathers every problem found instead of
 * stopping at the first one. readScenario checks that the file exists, opens, parses and holds an
 * object. It then hands an ObjectReader over the root to readHost and readProject, which read keys
 * through typed helpers. Each helper marks its key as read through take, and finish then reports
 * any key of the object that was never read. Each nested object (each track, each source,
 * failing_allocations) gets its own reader that shares the same error list and carries a where
 * prefix naming it.
 */
#include "scenario.h"

namespace
{
// One JSON object of the scenario, read key by key (each read as NAME(object, "key")): a key
// never read is one the host simulator does not know, a misspelt one most likely, and a value
// of the wrong kind is an error too, so that no mistake in a scenario passes in silence.
struct ObjectReader
{
    juce::var object;
    juce::String where; // how an error names the object: empty for the scenario itself
    // Shared by the root reader and every nested reader made from it, so all errors end in one
    // list.
    juce::StringArray& errors;
    // Keys taken so far; finish reports the object's remaining keys as unknown.
    juce::StringArray read{};
};

void error(ObjectReader& in, const juce::String& text)
{
    // An error in a nested object reads, for example, "tracks"[2]: "selected" is not true or
    // false; at the root, where is empty, so only the text is added.
    in.errors.add((in.where.isEmpty() ? "" : in.where + ": ") + text);
}

juce::var take(ObjectReader& in, const char* key)
{
    // The key is marked before its value is looked at, so a value of the wrong kind gets only its
    // kind error and no second "unknown key" error from finish.
    in.read.addIfNotAlreadyThere(key);
    return in.object[key];
}

// The value at key when it is there and of the kind asked for (said by is), nothing otherwise.
template <typename Is>
std::optional<juce::var> valueOf(ObjectReader& in, const char* key, Is is, const char* kind)
{
    const juce::var value = take(in, key);
    // An absent key is not an error: the caller picks its default.
    if (value.isVoid())
        return std::nullopt;
    if (is(value))
        return value;
    error(in, juce::String("\"") + key + "\" is not " + kind);
    return std::nullopt;
}

bool isNumber(const juce::var& v)
{
    // Any int, int64 or double counts; a numeric string such as "1" does not.
    return v.isInt() || v.isInt64() || v.isDouble();
}

// A JSON object: juce::var's isObject() holds for a list too.
bool isObject(const juce::var& v)
{
    return v.getDynamicObject() != nullptr;
}

std::optional<double> number(ObjectReader& in, const char* key)
{
    const auto value = valueOf(in, key, isNumber, "a number");
    return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
}

std::optional<int> whole(ObjectReader& in, const char* key)
{
    const auto value = valueOf(
        in, key, [](const juce::var& v) { return v.isInt() || v.isInt64(); }, "a whole number");
    // Only int-typed values pass, so 5.5 is reported as not a whole number.
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

bool flag(ObjectReader& in, const char* key)
{
    const auto value = valueOf(
        in, key, [](const juce::var& v) { return v.isBool(); }, "true or false");
    // Absent or of the wrong kind reads as false, so every flag defaults to false.
    return value && static_cast<bool>(*value);
}

std::optional<juce::String> text(ObjectReader& in, const char* key)
{
    const auto value = valueOf(
        in, key, [](const juce::var& v) { return v.isString(); }, "a string");
    return value ? std::optional<juce::String>(value->toString()) : std::nullopt;
}

juce::Array<juce::var> list(ObjectReader& in, const char* key)
{
    const auto value = valueOf(
        in, key, [](const juce::var& v) { return v.isArray(); }, "a list");
    // Absent or of the wrong kind gives an empty list, so callers loop zero times.
    return value ? *value->getArray() : juce::Array<juce::var>();
}

std::optional<juce::var> object(ObjectReader& in, const char* key)
{
    return valueOf(
        in, key, [](const juce::var& v) { return isObject(v); }, "an object");
}

// Once every key has been read: the keys left over.
void finish(ObjectReader& in)
{
    // A value that is not an object has no keys to report.
    if (auto* properties = in.object.getDynamicObject())
        for (auto& property : properties->getProperties())
            if (!in.read.contains(property.name.toString()))
                error(in, "unknown key \"" + property.name.toString() + "\"");
}

// Each element of a list read as a number; an element of another kind is an error.
template <typename Number>
std::vector<Number> numbers(ObjectReader& in, const char* key, const juce::Array<juce::var>& items)
{
    std::vector<Number> result;
    // Bad elements are reported and skipped, so the result can be shorter than the list: [1, "x",
    // 3] gives {1, 3} and one error.
    for (auto& item : items)
        if (isNumber(item))
            result.push_back(static_cast<Number>(static_cast<double>(item)));
        else
            error(in, juce::String("\"") + key + "\" holds " + juce::JSON::toString(item, true) +
                          ", not a number");
    return result;
}

std::string utf8(const juce::String& text)
{
    // juce::String::toStdString yields the text as UTF-8 bytes.
    return text.toStdString();
}

void readProject(ObjectReader& in, HostModel& project)
{
    const juce::Array<juce::var> tracks = list(in, "tracks");
    for (int i = 0; i < tracks.size(); ++i)
    {
        // where names the element, for example "tracks"[0], in its own errors.
        ObjectReader track{tracks[i], "\"tracks\"[" + juce::String(i) + "]", in.errors};
        // A non-object element is reported and skipped, so it adds no track.
        if (!isObject(tracks[i]))
        {
            error(in, track.where + " is not an object");
            continue;
        }
        // Tracks are added in list order, and "selected" is the only key a track object may hold.
        project.addTrack(flag(track, "selected"));
        finish(track);
    }
    // An absent cursor keeps the model's default.
    project.cursor = number(in, "cursor").value_or(project.cursor);
    const juce::Array<juce::var> range = list(in, "time_selection");
    // Any non-number element is reported here, before the shape check below.
    const std::vector<double> selection = numbers<double>(in, "time_selection", range);
    // Exactly two numbers set the selection. An absent key or [] leaves it as it is with no error.
    // [1] is an error. [1, "x", 2] sets it from 1 and 2 but still fails on "x".
    if (selection.size() == 2)
    {
        project.selectionStart = selection[0];
        project.selectionEnd = selection[1];
    }
    else if (!range.isEmpty())
        error(in, "\"time_selection\" is not [start, end]");
    // An absent path gives an empty string.
    project.projectPath = utf8(text(in, "project_path").value_or(""));
    project.tempo = number(in, "tempo").value_or(project.tempo);
    project.trackLookupsRefused = flag(in, "track_lookups_refused");
    project.itemsRefused = flag(in, "items_refused");
    project.takesRefused = flag(in, "takes_refused");
    project.takeSourcesRefused = flag(in, "take_sources_refused");

    // Each source is a length in seconds, or {"length": N, "quarter_notes": true} for a
    // beat-based one.
    const std::optional<juce::var> sources = object(in, "sources");
    // If "sources" is absent or not an object, there is nothing more to read.
    if (!sources)
        return;
    for (auto& entry : sources->getDynamicObject()->getProperties())
    {
        const juce::String path = entry.name.toString();
        // where quotes the path as JSON, so a path holding quotes or backslashes reads
        // unambiguously in errors.
        ObjectReader source{entry.value, "\"sources\"[" + juce::JSON::toString(path) + "]",
                            in.errors};
        // A bare number, such as "a.wav": 2.5, is the source's length in seconds.
        if (isNumber(entry.value))
            project.files[utf8(path)] = {static_cast<double>(entry.value)};
        else if (isObject(entry.value))
        {
            // An object without "length" gets length 0, and quarter_notes defaults to false.
            project.files[utf8(path)] = {number(source, "length").value_or(0.0),
                                         flag(source, "quarter_notes")};
            finish(source);
        }
        else
            error(in, source.where +
                          " is neither a length nor {\"length\": N, \"quarter_notes\": true}");
    }
}

void readHost(ObjectReader& in, Scenario& scenario)
{
    // caller_version must be int-typed; an absent one keeps the default.
    scenario.callerVersion = whole(in, "caller_version").value_or(scenario.callerVersion);
    scenario.getFuncNull = flag(in, "get_func_null");
    // Each name must be a string that hostModelFunction knows (returns non-null for), so a
    // misspelt function name is an error and is not silently ignored.
    for (auto& name : list(in, "missing_functions"))
        if (name.isString() && hostModelFunction(name.toString().toRawUTF8()) != nullptr)
            scenario.missingFunctions.insert(utf8(name.toString()));
        else
            error(in, "\"missing_functions\" holds " + juce::JSON::toString(name, true) +
                          ", not the name of a host function the extension binds");
    // take marks the key and tells presence from absence. Only a present entry_calls replaces the
    // default list, so [] means no entry calls at all, while an absent key keeps the default.
    if (const auto calls = take(in, "entry_calls"); !calls.isVoid())
    {
        scenario.entryCalls.clear();
        // list takes the key again, which marks nothing new since addIfNotAlreadyThere skips
        // duplicates.
        for (auto& call : list(in, "entry_calls"))
            if (call == "load" || call == "unload")
                scenario.entryCalls.add(call.toString());
            else
                error(in, "\"entry_calls\" holds " + juce::JSON::toString(call, true) +
                              ", not \"load\" or \"unload\"");
    }
    scenario.recordDispatch = flag(in, "record_dispatch");
    scenario.peakActionPumpsMs = whole(in, "peak_action_pumps_ms").value_or(0);
    scenario.peakActionScheduleMs =
        numbers<int>(in, "peak_action_schedule_ms", list(in, "peak_action_schedule_ms"));
    scenario.busyAfterLoadMs = whole(in, "busy_after_load_ms").value_or(0);
    // Only a present object sets failingAllocations; otherwise it stays empty.
    if (const std::optional<juce::var> failing = object(in, "failing_allocations"))
    {
        ObjectReader plan{*failing, "\"failing_allocations\"", in.errors};
        FailingAllocations allocations;
        // min_bytes is read as a number and cast to size_t; an absent one gives 0.
        allocations.minBytes = static_cast<size_t>(number(plan, "min_bytes").value_or(0.0));
        // Repeated indices collapse into one entry of the set.
        for (int n : numbers<int>(plan, "fail", list(plan, "fail")))
            allocations.failing.insert(n);
        // Unknown keys of the plan are reported here; any error still voids the whole scenario.
        finish(plan);
        scenario.failingAllocations = allocations;
    }
    for (int n : numbers<int>(in, "failing_thread_starts", list(in, "failing_thread_starts")))
        scenario.failingThreadStarts.insert(n);
}
} // namespace

ScenarioRead readScenario(const juce::File& file)
{
    // Prefix for every message, so each error names the file.
    const juce::String name = "scenario " + file.getFullPathName();
    if (!file.existsAsFile())
        return {std::nullopt, name + ": there is no such file"};
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return {std::nullopt, name + " cannot be read: " + stream.getStatus().getErrorMessage()};
    juce::var root;
    const juce::Result parsed = juce::JSON::parse(stream.readEntireStreamAsString(), root);
    if (parsed.failed())
        return {std::nullopt, name + " is not JSON: " + parsed.getErrorMessage()};
    if (!isObject(root))
        return {std::nullopt, name + " is not a JSON object"};

    juce::StringArray errors;
    // The root reader's where is empty, so root errors carry only the file prefix.
    ObjectReader in{root, {}, errors};
    Scenario scenario;
    readHost(in, scenario);
    readProject(in, scenario.project);
    // This must come after both readHost and readProject, since both read keys of the root; run
    // earlier, it would report their keys as unknown.
    finish(in);
    if (!errors.isEmpty())
        return {std::nullopt, name + ": " + errors.joinIntoString("\n" + name + ": ")};
    // A scenario is returned only when no error at all was found, nested ones included.
    return {std::move(scenario), {}};
}
