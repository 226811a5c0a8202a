#pragma once

#include "failing_allocations.h"
#include "host_model.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

// What the host simulator is asked to play: the host's side of the plug-in record, what it does
// with the extension, and the project it starts with.
struct Scenario
{
    int callerVersion = 0x20E;
    bool getFuncNull = false;
    // Host functions the host does not have.
    std::set<std::string> missingFunctions;
    // What the host does with the extension before serving: "load" or "unload" calls in order.
    juce::StringArray entryCalls = {"load"};
    // Whether the state lists the time of every message dispatched, not only a summary.
    bool recordDispatch = false;
    // What each call of the peak-building action does, in order, in milliseconds: a positive
    // value runs the message loop that long (a progress window), a negative one keeps the main
    // thread busy that long without running it, 0 returns at once. Calls past the end of the
    // schedule run the message loop for peakActionPumpsMs (0: return at once).
    std::vector<int> peakActionScheduleMs;
    int peakActionPumpsMs = 0;
    // How long the main thread is busy, running no message loop, right after the entry calls (a
    // host loading a project, say).
    int busyAfterLoadMs = 0;
    // The extension's allocations made to fail, as in a host out of address space.
    std::optional<FailingAllocations> failingAllocations;
    // The extension's thread starts made to fail, counted from 1.
    std::set<int> failingThreadStarts;
    HostModel project;
};

// The scenario, or why the file could not be read as one.
struct ScenarioRead
{
    std::optional<Scenario> scenario;
    juce::String error;
};

ScenarioRead readScenario(const juce::File& file);
