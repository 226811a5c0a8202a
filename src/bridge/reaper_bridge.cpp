#include "reaper_bridge.h"

#include "dispatch_request.h"
#include "pipe_name.h"

#include <cstdio>

namespace
{
// How long replies may wait for a peer that reads none of them before it is disconnected.
constexpr int unreadRepliesTimeoutMs = 10000;
constexpr int disconnectTimeoutMs = 4000;
constexpr int nameRetryMs = 1000;
constexpr juce::int64 logTrimBytes = 128 * 1024;

// Windows reports a name that has an instance already as access denied; Wine as a busy pipe.
constexpr int errorAccessDenied = 5;
constexpr int errorPipeBusy = 231;

juce::String creationFailure(int error)
{
    const juce::String code = " (error " + juce::String(error) + ")";
    if (error == errorAccessDenied || error == errorPipeBusy)
        return "pipe name in use by another program" + code;
    return "pipe could not be created" + code;
}
} // namespace

juce_ImplementSingleton(ReaperBridge)

ReaperBridge::ReaperBridge()
{
    juce::initialiseJuce_GUI();
    try
    {
        logger.reset(
            juce::FileLogger::createDefaultAppLogger("Vantorel", "Reaper.txt", {}, logTrimBytes));
        juce::Logger::setCurrentLogger(logger.get());

        // Another host, or any program, may hold the name: this one then waits its turn instead
        // of serving beside it, where peers would reach either at random.
        if (!createOwnPipe())
            nameWaiter = std::thread([this] { waitForPipeName(); });
    }
    catch (...)
    {
        // Nothing of a bridge that could not be made (no memory) stays behind in the host.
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

    juce::Logger::writeToLog("~ReaperBridge");
    juce::Logger::setCurrentLogger(nullptr);
    clearSingletonInstance();
    juce::shutdownJuce_GUI();
    logger.reset();
}

bool ReaperBridge::createOwnPipe()
{
    if (createPipe(pipeName, unreadRepliesTimeoutMs, true))
    {
        juce::Logger::writeToLog("pipe created");
        return true;
    }
    // One line per reason, not one a second.
    if (getPipeCreateError() != lastCreateError)
    {
        lastCreateError = getPipeCreateError();
        juce::Logger::writeToLog(creationFailure(lastCreateError));
    }
    return false;
}

void ReaperBridge::waitForPipeName()
{
    while (!stopWaiting.wait(nameRetryMs))
        if (createOwnPipe())
            return;
}

void ReaperBridge::connectionMade() {}

void ReaperBridge::connectionLost()
{
    juce::Logger::writeToLog("Connection Lost");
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
