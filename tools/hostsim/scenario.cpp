#include "scenario.h"

namespace
{
std::string utf8(const juce::var& v)
{
    return v.toString().toStdString();
}

bool isNumber(const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}
} // namespace

ScenarioRead readScenario(const juce::File& file)
{
    juce::var root;
    const juce::Result parsed = juce::JSON::parse(file.loadFileAsString(), root);
    if (parsed.failed() || !root.isObject())
        return {std::nullopt, "scenario " + file.getFullPathName() +
                                  " is not a JSON object: " + parsed.getErrorMessage()};

    Scenario scenario;
    if (root.hasProperty("caller_version"))
        scenario.callerVersion = static_cast<int>(root["caller_version"]);
    scenario.getFuncNull = static_cast<bool>(root.getProperty("get_func_null", false));
    scenario.recordDispatch = static_cast<bool>(root.getProperty("record_dispatch", false));
    scenario.peakActionPumpsMs = static_cast<int>(root.getProperty("peak_action_pumps_ms", 0));
    scenario.busyAfterLoadMs = static_cast<int>(root.getProperty("busy_after_load_ms", 0));
    if (auto* schedule = root["peak_action_schedule_ms"].getArray())
        for (auto& ms : *schedule)
            scenario.peakActionScheduleMs.push_back(static_cast<int>(ms));
    if (auto* calls = root["entry_calls"].getArray())
    {
        scenario.entryCalls.clear();
        for (auto& call : *calls)
            scenario.entryCalls.add(call.toString());
    }
    if (const juce::var failing = root["failing_allocations"]; failing.isObject())
    {
        FailingAllocations plan;
        plan.minBytes = static_cast<size_t>(static_cast<juce::int64>(failing["min_bytes"]));
        if (auto* numbers = failing["fail"].getArray())
            for (auto& n : *numbers)
                plan.failing.insert(static_cast<int>(n));
        scenario.failingAllocations = plan;
    }
    if (auto* missing = root["missing_functions"].getArray())
        for (auto& name : *missing)
            scenario.missingFunctions.insert(utf8(name));

    HostModel& project = scenario.project;
    if (auto* tracks = root["tracks"].getArray())
        for (auto& track : *tracks)
            project.addTrack(static_cast<bool>(track.getProperty("selected", false)));
    if (isNumber(root["cursor"]))
        project.cursor = static_cast<double>(root["cursor"]);
    if (auto* range = root["time_selection"].getArray(); range != nullptr && range->size() == 2)
    {
        project.selectionStart = static_cast<double>((*range)[0]);
        project.selectionEnd = static_cast<double>((*range)[1]);
    }
    project.projectPath = utf8(root.getProperty("project_path", ""));
    if (isNumber(root["tempo"]))
        project.tempo = static_cast<double>(root["tempo"]);
    project.takeSourcesRefused = static_cast<bool>(root.getProperty("take_sources_refused", false));
    // Each source is a length in seconds, or {"length": N, "quarter_notes": true} for a
    // beat-based one.
    if (auto* sources = root["sources"].getDynamicObject())
        for (auto& entry : sources->getProperties())
        {
            const juce::var& v = entry.value;
            project.files[entry.name.toString().toStdString()] =
                v.isObject() ? HostModel::SourceFile{static_cast<double>(v["length"]),
                                                     static_cast<bool>(v["quarter_notes"])}
                             : HostModel::SourceFile{static_cast<double>(v)};
        }
    return {std::move(scenario), {}};
}
