#include "host_run.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace
{
// A failing test shows what each host it ran printed and how it exited.
class HostTranscripts : public testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (test.result()->Failed())
            for (auto& run : finishedRuns())
                std::printf("%s\n", run.toRawUTF8());
        finishedRuns().clear();
    }
};

// A test that hangs is ended here, before the test runner's own time-out kills this process
// silently: it says which test hung and what its hosts printed, and ends them too.
class HangReport : public testing::EmptyTestEventListener
{
public:
    // VANTOREL_HANG_SECONDS sets it where everything runs many times slower (an emulated machine).
    const std::chrono::seconds limit{std::getenv("VANTOREL_HANG_SECONDS") != nullptr
                                         ? std::atoi(std::getenv("VANTOREL_HANG_SECONDS"))
                                         : 100};

private:
    std::mutex lock;
    std::condition_variable changed;
    int started = 0, ended = 0;
    std::thread watchdog;

    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        {
            std::lock_guard<std::mutex> guard(lock);
            ++started;
        }
        watchdog = std::thread(
            [this, name, number = started]
            {
                std::unique_lock<std::mutex> guard(lock);
                if (changed.wait_for(guard, limit, [&] { return ended >= number; }))
                    return;
                std::printf("%s has run for %d s and is taken to hang\n", name.c_str(),
                            static_cast<int>(limit.count()));
                for (auto& run : finishedRuns())
                    std::printf("%s\n", run.toRawUTF8());
                for (auto& run : endLiveRuns())
                    std::printf("%s\n", run.toRawUTF8());
                std::fflush(stdout);
                std::_Exit(3);
            });
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++ended;
        }
        changed.notify_all();
        watchdog.join();
    }
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new HostTranscripts);
    testing::UnitTest::GetInstance()->listeners().Append(new HangReport);
    return RUN_ALL_TESTS();
}
