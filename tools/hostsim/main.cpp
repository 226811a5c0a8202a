// A stand-in for the host: loads the extension, hands it a plug-in record over a simulated
// project, serves the Windows message loop on its main thread, and writes what happened.
#include "crash_report.h"
#include "disk_files.h"
#include "extensions.h"
#include "failing_allocations.h"
#include "message_box_watcher.h"
#include "message_loop.h"
#include "scenario.h"
#include "state_json.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <windows.h>
// after windows.h
#include <psapi.h>

namespace
{
struct Options
{
    juce::String extension;
    juce::String resourcePath;
    juce::String scenario;
    juce::String stateOut;
    juce::String stopFile;
    int serveMs = -1;
};

const char* const usageText =
    "usage: hostsim --extension DLL | --resource-path DIR [--scenario FILE] [--state-out FILE]\n"
    "               [--serve-ms N] [--stop-file PATH]\n"
    "Loads the extension DLL (or every DIR\\UserPlugins\\reaper_*.dll) into a simulated host\n"
    "whose project the scenario describes, serves the extension until N ms have passed, the stop\n"
    "file exists or Ctrl+C is pressed (given neither option, it does not wait), then unloads it\n"
    "and writes the project to the state file. Paths are relative to the current folder.\n";

int usage(const char* problem)
{
    std::fprintf(stderr, "hostsim: %s\n%s", problem, usageText);
    return 2;
}

// Set by Ctrl+C or Ctrl+Break at the console: the host stops serving as when the stop file
// appears, so that it still unloads the extension and writes the state.
std::atomic<bool> stopRequested{false};

BOOL WINAPI onConsoleStop(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    stopRequested = true;
    return TRUE;
}

juce::File fileArgument(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// How long each message dispatched on the main thread took, in milliseconds.
std::vector<double> dispatchTimes;

// Host functions the scenario says the host does not have.
std::set<std::string> missingFunctions;

// The host's GetFunc: the host model's functions, less the missing ones.
void* getFunc(const char* name)
{
    if (name == nullptr || missingFunctions.count(name) != 0)
        return nullptr;
    return hostModelFunction(name);
}

// The host's peak-building action (40047), as the scenario schedules each call: with a progress
// window, which runs the message loop while it works, so that whatever arrives meanwhile is
// dispatched inside the action; or busy, with the main thread not running the loop at all.
void buildPeaks(int command, const Scenario& scenario)
{
    constexpr int buildMissingPeaks = 40047;
    if (command != buildMissingPeaks)
        return;
    static size_t calls = 0;
    const size_t call = calls++;
    const int ms = call < scenario.peakActionScheduleMs.size() ? scenario.peakActionScheduleMs[call]
                                                               : scenario.peakActionPumpsMs;
    // Each line is printed before the action's work, so that a test can send a request that
    // arrives while the action is still running.
    if (ms < 0)
    {
        std::printf("busy\n");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(-ms));
        return;
    }
    if (ms == 0)
        return;
    std::printf("pumping messages\n");
    std::fflush(stdout);
    pumpMessages(ms);
    std::printf("pumped messages\n");
    std::fflush(stdout);
}

// The process's resident and private memory in bytes, at the moments the state reports.
MemorySample sampleMemory()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    // PagefileUsage: committed private memory (Wine leaves PrivateUsage at 0).
    return {static_cast<double>(counters.WorkingSetSize),
            static_cast<double>(counters.PagefileUsage),
            static_cast<double>(counters.PeakWorkingSetSize)};
}

void serve(const Options& options)
{
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    const bool hasStopFile = options.stopFile.isNotEmpty();
    const juce::File stopFile = hasStopFile ? fileArgument(options.stopFile) : juce::File();
    // Without either limit there is nothing to wait for.
    const int serveMs = options.serveMs >= 0 ? options.serveMs : (hasStopFile ? -1 : 0);

    for (;;)
    {
        dispatchWaitingMessages(dispatchTimes);
        const auto elapsed = static_cast<int>(juce::Time::getMillisecondCounter() - start);
        if (serveMs >= 0 && elapsed >= serveMs)
            return;
        if (stopRequested || (hasStopFile && stopFile.existsAsFile()))
            return;
        const DWORD wait =
            serveMs >= 0 ? static_cast<DWORD>(juce::jmin(20, serveMs - elapsed)) : 20;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
}
} // namespace

// wmain: the arguments as the command line holds them, in UTF-16, so that a path outside the
// ANSI code page reaches the host as it was typed.
int wmain(int argc, wchar_t** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--help")
        {
            std::printf("%s", usageText);
            return 0;
        }
        if (i + 1 >= argc)
            return usage(("missing value after " + arg).toRawUTF8());
        const juce::String value(argv[++i]);
        if (arg == "--extension")
            options.extension = value;
        else if (arg == "--resource-path")
            options.resourcePath = value;
        else if (arg == "--scenario")
            options.scenario = value;
        else if (arg == "--state-out")
            options.stateOut = value;
        else if (arg == "--stop-file")
            options.stopFile = value;
        else if (arg == "--serve-ms")
            options.serveMs = value.getIntValue();
        else
            return usage(("unknown option " + arg).toRawUTF8());
    }
    if (options.extension.isEmpty() == options.resourcePath.isEmpty())
        return usage("either --extension or --resource-path is required");

    ScenarioRead read{Scenario(), {}};
    if (options.scenario.isNotEmpty())
        read = readScenario(fileArgument(options.scenario));
    if (!read.scenario)
    {
        for (auto& line : juce::StringArray::fromLines(read.error))
            std::fprintf(stderr, "hostsim: %s\n", line.toRawUTF8());
        return 2;
    }
    Scenario& scenario = *read.scenario;
    missingFunctions = scenario.missingFunctions;
    HostModel& project = hostModel();
    project = std::move(scenario.project);
    project.diskFileReadable = diskFileReadable;
    project.diskWavLength = diskWavLength;
    project.runAction = [&scenario](int command) { buildPeaks(command, scenario); };

    SetConsoleCtrlHandler(onConsoleStop, TRUE);
    std::vector<MemorySample> memory{sampleMemory()};
    const LoadedExtensions loaded =
        options.extension.isNotEmpty()
            ? loadExtension(fileArgument(options.extension))
            : loadResourcePathExtensions(fileArgument(options.resourcePath));
    if (loaded.error.isNotEmpty())
    {
        std::fprintf(stderr, "hostsim: %s\n", loaded.error.toRawUTF8());
        return 1;
    }

    if (!loaded.extensions.empty())
        reportCrashes(loaded.extensions.front().module);
    if (scenario.failingAllocations)
        for (auto& extension : loaded.extensions)
            failAllocationsOf(extension.module, *scenario.failingAllocations);
    if (!scenario.failingThreadStarts.empty())
        for (auto& extension : loaded.extensions)
            failThreadStartsOf(extension.module, scenario.failingThreadStarts);

    MessageBoxWatcher watcher;
    reaper_plugin_info_t record{};
    record.caller_version = scenario.callerVersion;
    record.GetFunc = scenario.getFuncNull ? nullptr : getFunc;

    std::vector<int> results;
    auto call = [&](const Extension& extension, bool load)
    {
        const int result = extension.entry(GetModuleHandleW(nullptr), load ? &record : nullptr);
        results.push_back(result);
        std::printf("%s %d\n", load ? "entry" : "unload", result);
        std::fflush(stdout);
    };
    for (auto& extension : loaded.extensions)
        for (auto& entryCall : scenario.entryCalls)
            call(extension, entryCall != "unload");

    memory.push_back(sampleMemory());
    if (scenario.busyAfterLoadMs > 0)
    {
        std::printf("busy\n");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(scenario.busyAfterLoadMs));
    }
    serve(options);
    memory.push_back(sampleMemory());

    for (auto it = loaded.extensions.rbegin(); it != loaded.extensions.rend(); ++it)
        call(*it, false);

    if (options.stateOut.isNotEmpty())
    {
        const juce::File out = fileArgument(options.stateOut);
        if (!out.replaceWithText(stateJson(project, results, watcher.seen(), dispatchTimes,
                                           scenario.recordDispatch, memory, allocationsFailed(),
                                           allocationsCounted()),
                                 false, false, "\n"))
        {
            std::fprintf(stderr, "hostsim: cannot write %s\n", out.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    // As the host does at exit; a thread an extension left running would fault here.
    freeExtensions(loaded.extensions);
    return 0;
}
