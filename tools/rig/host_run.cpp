#include "host_run.h"

#include <algorithm>
#include <atomic>

#include <windows.h>

namespace
{
// Starts a program with its standard output and error on a pipe, in the folder given (or this
// process's): the process and the pipe's read end, or nulls when it cannot be started.
std::pair<HANDLE, HANDLE> startWithOutputPipe(const juce::String& commandLine,
                                              const juce::File& folder = {})
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    std::wstring command(commandLine.toWideCharPointer());
    const std::wstring directory(folder.getFullPathName().toWideCharPointer());
    // Wine now and then refuses to start a process among hundreds started in a row (seen once in
    // a run of the allocation sweep): a few tries a moment apart.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt)
    {
        if (attempt > 0)
            Sleep(200);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 directory.empty() ? nullptr : directory.c_str(), &startup, &info);
    }
    const DWORD error = GetLastError();
    CloseHandle(writeEnd);
    if (!started)
    {
        CloseHandle(readEnd);
        SetLastError(error);
        return {nullptr, nullptr};
    }
    CloseHandle(info.hThread);
    return {info.hProcess, readEnd};
}

// Reads what the process writes until it has ended and all of it has been read. It does not wait
// for the pipe to close: a process that the program started (Wine starts some) may have inherited
// the write end and outlive it.
void readToEnd(HANDLE readEnd, HANDLE process, std::mutex& lock, std::string& text)
{
    char buffer[4096];
    for (;;)
    {
        // Taken before the pipe is looked at: once the process has ended, all it wrote is there.
        const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        DWORD waiting = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr))
            return; // closed by every writer, and read to its end
        if (waiting == 0)
        {
            if (ended)
                return;
            Sleep(5);
            continue;
        }
        DWORD n = 0;
        if (!ReadFile(readEnd, buffer, juce::jmin<DWORD>(waiting, sizeof buffer), &n, nullptr) ||
            n == 0)
            return;
        std::lock_guard<std::mutex> guard(lock);
        text.append(buffer, n);
    }
}
} // namespace

juce::StringArray& finishedRuns()
{
    static juce::StringArray runs;
    return runs;
}

namespace
{
std::mutex liveRunsLock;
std::vector<HostRun*> liveRuns;
} // namespace

juce::StringArray endLiveRuns()
{
    std::lock_guard<std::mutex> guard(liveRunsLock);
    juce::StringArray transcripts;
    for (HostRun* run : liveRuns)
    {
        TerminateProcess(static_cast<HANDLE>(run->process), 99);
        transcripts.add("a host still running had printed:\n" + run->output());
    }
    return transcripts;
}

juce::File artifactDirectory()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

int runProgram(const juce::String& commandLine, juce::String& output, int timeoutMs,
               const juce::File& folder)
{
    const auto [process, readEnd] = startWithOutputPipe(commandLine, folder);
    if (process == nullptr)
        return -1;

    // Read to the end of the output, which comes only once the program has exited.
    std::mutex lock;
    std::string text;
    std::thread reader([&, pipe = readEnd, program = process]
                       { readToEnd(pipe, program, lock, text); });
    if (WaitForSingleObject(process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
        TerminateProcess(process, 99);
    WaitForSingleObject(process, INFINITE);
    reader.join();
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    CloseHandle(readEnd);
    output = juce::String::fromUTF8(text.c_str()).replace("\r\n", "\n");
    return static_cast<int>(code);
}

void HostRun::makeFiles()
{
    // Each run has files of its own, also beside another run of this process: a name that is
    // free now is not taken until its file exists, and a stop file is made only at the stop.
    static std::atomic<int> runs{0};
    const juce::String id =
        juce::String(static_cast<int>(GetCurrentProcessId())) + "-" + juce::String(++runs);
    const juce::File temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    scenarioFile = temp.getChildFile("scenario-" + id + ".json");
    stateFile = temp.getChildFile("state-" + id + ".json");
    stopFile = temp.getChildFile("stop-" + id + ".flag");
    stateFile.deleteFile();
    stopFile.deleteFile();
}

HostRun::HostRun(const juce::String& scenarioJson)
{
    makeFiles();
    scenarioFile.replaceWithText(scenarioJson);
    launch("\"" + artifactDirectory().getChildFile("hostsim.exe").getFullPathName() + "\"" +
           " --extension \"" +
           artifactDirectory().getChildFile("reaper_vantorel_extension.dll").getFullPathName() +
           "\" --scenario \"" + scenarioFile.getFullPathName() + "\" --state-out \"" +
           stateFile.getFullPathName() + "\" --stop-file \"" + stopFile.getFullPathName() + "\"");
}

HostRun::HostRun(const juce::File& program, const juce::String& arguments)
{
    makeFiles();
    launch("\"" + program.getFullPathName() + "\" " + arguments + " --stop-file \"" +
           stopFile.getFullPathName() + "\"");
}

void HostRun::launch(const juce::String& command)
{
    std::tie(process, stdoutRead) = startWithOutputPipe(command);
    if (process == nullptr)
        captured = "(the rig could not start it: error " + std::to_string(GetLastError()) + ")\n";
    if (process != nullptr)
    {
        std::lock_guard<std::mutex> guard(liveRunsLock);
        liveRuns.push_back(this);
    }
    if (stdoutRead != nullptr)
        reader = std::thread([this] { readToEnd(stdoutRead, process, lock, captured); });
}

HostRun::~HostRun()
{
    {
        std::lock_guard<std::mutex> guard(liveRunsLock);
        liveRuns.erase(std::remove(liveRuns.begin(), liveRuns.end(), this), liveRuns.end());
    }
    if (!stopped)
        stop();
    finishReading();
    finishedRuns().add("hostsim exited with code " + juce::String(exitCode) +
                       ", having printed:\n" + output());
    CloseHandle(static_cast<HANDLE>(stdoutRead));
    if (process != nullptr)
        CloseHandle(static_cast<HANDLE>(process));
    scenarioFile.deleteFile();
    stateFile.deleteFile();
    stopFile.deleteFile();
}

juce::String HostRun::output()
{
    std::lock_guard<std::mutex> guard(lock);
    return juce::String::fromUTF8(captured.c_str()).replace("\r\n", "\n");
}

bool HostRun::waitForOutput(const juce::String& text, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (output().contains(text))
            return true;
        if (process == nullptr ||
            WaitForSingleObject(static_cast<HANDLE>(process), 0) == WAIT_OBJECT_0)
        {
            // The process has ended, but what it printed last may still be in the pipe.
            finishReading();
            return output().contains(text);
        }
        Sleep(10);
    }
    return false;
}

void HostRun::finishReading()
{
    if (reader.joinable())
        reader.join();
}

int HostRun::stop(int timeoutMs)
{
    stopped = true;
    if (process == nullptr)
        return -1;
    stopFile.create();
    if (WaitForSingleObject(static_cast<HANDLE>(process), static_cast<DWORD>(timeoutMs)) !=
        WAIT_OBJECT_0)
    {
        TerminateProcess(static_cast<HANDLE>(process), 99);
        WaitForSingleObject(static_cast<HANDLE>(process), INFINITE);
    }
    finishReading();
    DWORD code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(process), &code);
    exitCode = static_cast<int>(code);
    finalState = juce::JSON::parse(stateFile);
    return exitCode;
}
