#include "reaper_bridge.h"

#include "dispatch_request.h"
#include "handle_spot_command.h"
#include "pipe_name.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

namespace
{
// How long replies may wait for a peer that reads none of them before it is disconnected.
constexpr int unreadRepliesTimeoutMs = 10000;
constexpr int disconnectTimeoutMs = 4000;
constexpr int nameRetryMs = 1000;
constexpr juce::int64 logTrimBytes = 128 * 1024;
// The log's bounds while the host runs: a peer can make lines long and many, never the log.
constexpr int logLineBytes = 1024;
constexpr juce::int64 logMaxBytes = 1024 * 1024;
static_assert(logLineBytes >= maxFailureTextBytes, "the log writes a spot's failure as replied");

// Windows reports a name that has an instance already as access denied; Wine as a busy pipe.
constexpr int errorAccessDenied = 5;
constexpr int errorPipeBusy = 231;

// A line there is no memory for is lost, not what was being done (a load, an unload).
template <typename MakeLine> void logQuietly(MakeLine&& makeLine) noexcept
{
    try
    {
        juce::Logger::writeToLog(makeLine());
    }
    catch (...)
    {
    }
}

void logQuietly(const char* line) noexcept
{
    logQuietly([line] { return juce::String(line); });
}

// What the exception being handled says.
juce::String currentFailure()
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return "out of memory";
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "an unknown failure";
    }
}

juce::String creationFailure(int error)
{
    const juce::String code = " (error " + juce::String(error) + ")";
    if (error == errorAccessDenied || error == errorPipeBusy)
        return "pipe name in use by another program" + code;
    return "pipe could not be created" + code;
}
} // namespace

juce_ImplementSingleton(ReaperBridge)

// Whatever fails here (no memory, in a 32-bit host) is thrown to the entry, which declines the load
// with nothing of the bridge left behind.
ReaperBridge::ReaperBridge()
{
    try
    {
        juce::initialiseJuce_GUI();
        logger.reset(
            juce::FileLogger::createDefaultAppLogger("Vantorel", "Reaper.txt", {}, logTrimBytes));
        logger->setBounds(logLineBytes, logMaxBytes);
        juce::Logger::setCurrentLogger(logger.get());

        // Another host, or any program, may hold the name: this one then waits its turn instead
        // of serving beside it, where peers would reach either at random.
        if (!createOwnPipe())
        {
            try
            {
                nameWaiter = std::thread([this] { waitForPipeName(); });
            }
            catch (const std::system_error&)
            {
                throw std::runtime_error(
                    "the thread waiting for the pipe's name could not be started");
            }
        }
    }
    catch (...)
    {
        // Nothing of a bridge that could not be made (no memory) stays behind in the host; the
        // log says why, if it can.
        logQuietly([] { return "not loaded: " + currentFailure(); });
        disconnect(disconnectTimeoutMs, Notify::no);
        juce::Logger::setCurrentLogger(nullptr);
        juce::shutdownJuce_GUI();
        throw;
    }
}

ReaperBridge::~ReaperBridge()
{
    stopWaiting.signal();
    if (nameWaiter.joinable())
        nameWaiter.join();

    // Always close the link here, even a broken one: once this destructor has begun, no queued
    // delivery may reach a callback of a half-destroyed bridge. Nothing is announced, since the
    // message thread is shut down below before anything could be dispatched.
    disconnect(disconnectTimeoutMs, Notify::no);

    logQuietly("~ReaperBridge");
    juce::Logger::setCurrentLogger(nullptr);
    clearSingletonInstance();
    juce::shutdownJuce_GUI();
    logger.reset();
}

bool ReaperBridge::createOwnPipe()
{
    if (createPipe(pipeName, unreadRepliesTimeoutMs, true))
    {
        logQuietly("pipe created");
        return true;
    }
    // One line per reason, not one a second.
    if (getPipeCreateError() != lastCreateError)
    {
        lastCreateError = getPipeCreateError();
        logQuietly([this] { return creationFailure(lastCreateError); });
    }
    return false;
}

// Nothing thrown here may end the host: an attempt that fails so (no memory) is made again later.
void ReaperBridge::waitForPipeName()
{
    while (!stopWaiting.wait(nameRetryMs))
    {
        try
        {
            if (createOwnPipe())
                return;
        }
        catch (...)
        {
        }
    }
}

void ReaperBridge::connectionMade() {}

void ReaperBridge::connectionLost()
{
    logQuietly("Connection Lost");
}

// Nothing thrown here may reach the host's message loop, which would end the host with the user's
// work. A request that fails so (no memory, in a 32-bit host) gets no reply, and a peer that
// pipelines would take the next reply for its answer: that peer is given up on, with one line in
// the log, and the next one is served.
void ReaperBridge::messageReceived(const juce::MemoryBlock& message)
{
    // Made without allocating, and inside the handler, while the exception's text lives.
    char why[160] = {};
    const auto failed = [&why](const char* what)
    { std::snprintf(why, sizeof why, "handling its request failed (%s)", what); };
    try
    {
        const RequestOutcome outcome = dispatchRequest(message);
        if (outcome.reply != nullptr)
            sendMessage(*outcome.reply);
        if (outcome.logLine.isNotEmpty())
            juce::Logger::writeToLog(outcome.logLine);
        return;
    }
    catch (const std::bad_alloc&)
    {
        failed("out of memory");
    }
    catch (const std::exception& e)
    {
        failed(e.what());
    }
    catch (...)
    {
        failed("unknown");
    }
    abandonCurrentPeer(why);
}
