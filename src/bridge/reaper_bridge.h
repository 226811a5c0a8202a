#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <thread>

// The process-wide link between the host and the peer: the pipe server, the diagnostic log and
// the dispatch of every request, all on the host's main thread.
class ReaperBridge : public juce::InterprocessConnection
{
public:
    ReaperBridge();
    ~ReaperBridge() override;

    void connectionMade() override;
    void connectionLost() override;
    void messageReceived(const juce::MemoryBlock& message) override;

    juce_DeclareSingleton(ReaperBridge, false)

private:
    // Creates the pipe as the only instance of its name; true once it is served.
    bool createOwnPipe();
    // Off the host's main thread: tries again about once a second until the pipe is created or
    // the bridge goes.
    void waitForPipeName();

    std::unique_ptr<juce::FileLogger> logger;
    int lastCreateError = 0;
    juce::WaitableEvent stopWaiting;
    std::thread nameWaiter;

    JUCE_DECLARE_NON_COPYABLE(ReaperBridge)
};
