/*
 * End-to-end tests of loading and unloading the extension. Each test starts a host process through
 * HostRun, often with a JSON scenario, then checks the host's printed output, its recorded state,
 * whether the pipe opens, and the shared log file. Tests that loop start a fresh host on each
 * pass. Log checks run only after the host has stopped, so every line written up to the destructor
 * is present.
 */
#include "hex.h"
#include "host_run.h"
#include "log_file.h"
#include "pipe_client.h"
#include "replies.h"

#include <gtest/gtest.h>

namespace
{
// The box text is compared whole, so any change to the extension's wording must be copied here
// exactly.
const char* const incompatibleText =
    "The version of the Vantorel extension you have installed is incompatible with your version of "
    "REAPER. You probably have a REAPER version less than v5 installed.\r\nPlease install the "
    "latest version of REAPER from https://www.reaper.fm.";

class Lifecycle : public testing::Test
{
protected:
    // Removing the log first lets "no log" assertions hold and keeps sessions from earlier tests
    // out of line counts.
    void SetUp() override { logFile().deleteFile(); }

    // Counts the lines that begin with prefix; for example, a log with two sessions gives 2 for
    // "Log started: ".
    static int count(const juce::StringArray& lines, const juce::String& prefix)
    {
        int n = 0;
        for (auto& line : lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Interface versions 525 and 527 and a null get-function must each make entry print 0, with no
// message box and no log, so the extension declines before any side effect.
TEST_F(Lifecycle, DeclinesSilentlyForOtherInterfaceVersionsOrNoGetFunc)
{
    for (const char* scenario :
         {R"({"caller_version": 525})", R"({"caller_version": 527})", R"({"get_func_null": true})"})
    {
        SCOPED_TRACE(scenario);
        HostRun host(scenario);
        ASSERT_TRUE(host.waitForOutput("entry "));
        EXPECT_EQ(host.stop(), 0);
        // The output is compared whole, so any extra line from the extension fails the test.
        EXPECT_EQ(host.output(), "entry 0\nunload 0\n");
        EXPECT_EQ(host.state()["message_boxes"].size(), 0);
        EXPECT_FALSE(logFile().exists());
    }
}

TEST_F(Lifecycle, MissingHostFunctionShowsTheIncompatibleBoxAndDeclines)
{
    // GetProjectPath is called on requests; InsertMedia is only bound, yet must be present too.
    for (const char* missing : {"GetProjectPath", "InsertMedia"})
    {
        SCOPED_TRACE(missing);
        // Builds a scenario such as {"missing_functions": ["GetProjectPath"]}.
        HostRun host(juce::String(R"({"missing_functions": [")") + missing + "\"]}");
        ASSERT_TRUE(host.waitForOutput("entry 0"));
        PipeClient peer;
        // An open attempt of 200 ms must fail, which shows the bridge never started.
        EXPECT_FALSE(openPipe(peer, 200)) << "no pipe may exist";
        EXPECT_EQ(host.stop(), 0);

        const juce::var boxes = host.state()["message_boxes"];
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0]["title"].toString(), "Incompatible");
        EXPECT_EQ(boxes[0]["text"].toString(), incompatibleText);
        EXPECT_FALSE(logFile().exists());
    }
}

TEST_F(Lifecycle, LoadUnloadLoadStartsAFreshBridge)
{
    HostRun host(R"({"entry_calls": ["load", "unload", "load"]})");
    ASSERT_TRUE(host.waitForOutput("entry 1\nunload 0\nentry 1\n"));
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    EXPECT_TRUE(request(peer, fromHex("0803"), 5000).has_value());
    closePipe(peer);
    EXPECT_EQ(host.stop(), 0);

    juce::StringArray lines = logLines();
    // Drops the separator line and the timestamps so that the two sessions compare as equal
    // sequences.
    lines.removeString("**********************************************************");
    for (auto& line : lines)
        if (line.startsWith("Log started: "))
            line = "Log started: ";
    // Each load writes its own header and creates its own pipe, and each unload destroys the
    // bridge before the next load.
    EXPECT_EQ(lines, juce::StringArray({"Log started: ", "pipe created", "~ReaperBridge",
                                        "Log started: ", "pipe created", "~ReaperBridge"}));
}

TEST_F(Lifecycle, SecondLoadKeepsTheOneBridge)
{
    HostRun host(R"({"entry_calls": ["load", "load"]})");
    ASSERT_TRUE(host.waitForOutput("entry 1\nentry 1\n"));
    PipeClient peer;
    ASSERT_TRUE(openPipe(peer, 5000));
    EXPECT_TRUE(request(peer, fromHex("0803"), 5000).has_value());
    closePipe(peer);
    EXPECT_EQ(host.stop(), 0);
    // A second load while already loaded must start neither a second log session nor a second
    // pipe.
    EXPECT_EQ(count(logLines(), "Log started: "), 1);
    EXPECT_EQ(count(logLines(), "pipe created"), 1);
}

TEST_F(Lifecycle, APipeNameHeldByAnotherProgramMakesTheExtensionWaitNotStop)
{
    // The helper takes the pipe name first, so the extension's own pipe creation finds the name in
    // use.
    HostRun holder(artifactDirectory().getChildFile("name_holder.exe"), "--instances unlimited");
    ASSERT_TRUE(holder.waitForOutput("holding"));
    {
        HostRun host;
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        juce::Thread::sleep(2500); // long enough to try the name again twice
        EXPECT_EQ(host.stop(), 0);
    }
    EXPECT_EQ(holder.stop(), 0);
    // Loaded and waiting: one line however often it tried, and a clean unload.
    juce::StringArray lines = linesOfLastSession();
    // On failure the lines are joined with "|" so that all of them are shown.
    ASSERT_EQ(lines.size(), 2) << lines.joinIntoString("|");
    EXPECT_TRUE(lines[0].startsWith("pipe name in use by another program (error ")) << lines[0];
    EXPECT_EQ(lines[1], "~ReaperBridge");
}

TEST_F(Lifecycle, LogHeaderHasTheDocumentedShape)
{
    {
        HostRun host;
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        host.stop();
    }
    const juce::String log = logFile().loadFileAsString();
    // Expected start: CRLF, 58 asterisks, CRLF, a blank line, then "Log started: " followed by a
    // timestamp.
    const juce::String header =
        "\r\n" + juce::String::repeatedString("*", 58) + "\r\n\r\nLog started: ";
    ASSERT_TRUE(log.startsWith(header)) << log;
    // Skips the timestamp line; the next lines must be exactly "pipe created" and then
    // "~ReaperBridge".
    EXPECT_TRUE(log.fromFirstOccurrenceOf("Log started: ", false, false)
                    .fromFirstOccurrenceOf("\r\n", false, false)
                    .startsWith("\r\npipe created\r\n~ReaperBridge\r\n"))
        << log;
}

TEST_F(Lifecycle, OversizedLogIsCutToItsTailAtALineBreak)
{
    juce::String old;
    // Old lines vary in length, with i % 50 x's, so the cut point usually falls inside a line.
    for (int i = 0; old.length() < 200000; ++i)
        old << "old line " << i << " " << juce::String::repeatedString("x", i % 50) << "\r\n";
    logFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(logFile().replaceWithText(old, false, false, nullptr));

    {
        HostRun host;
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        host.stop();
    }
    const juce::String log = logFile().loadFileAsString();
    const juce::String kept =
        log.upToFirstOccurrenceOf("\r\n" + juce::String::repeatedString("*", 58), false, false);
    // The kept tail is at most 131072 bytes (128 KiB) and shorter by less than one old line,
    // because the cut moves only forward to the next line break.
    EXPECT_LE(kept.getNumBytesAsUTF8(), 131072u);
    EXPECT_GT(kept.getNumBytesAsUTF8(), 131072u - 200u);
    // The kept text must be one unbroken tail of the old text.
    EXPECT_TRUE(old.endsWith(kept));
    // The tail starts with the line break found at or after the cut point.
    EXPECT_TRUE(kept.startsWith("\r\nold line ") || kept.startsWith("\nold line "))
        << kept.substring(0, 20);
}

TEST_F(Lifecycle, UnloadIsPromptWhetherOrNotAPeerIsConnected)
{
    for (bool withPeer : {false, true})
    {
        SCOPED_TRACE(withPeer ? "peer connected" : "waiting for a peer");
        // Deleted on each pass because SetUp runs only once for the whole loop.
        logFile().deleteFile();
        HostRun host;
        ASSERT_TRUE(host.waitForOutput("entry 1"));
        PipeClient peer;
        if (withPeer)
        {
            ASSERT_TRUE(openPipe(peer, 5000));
            ASSERT_TRUE(request(peer, fromHex("0803"), 5000).has_value());
        }
        EXPECT_EQ(host.stop(), 0);
        // A prompt unload never reaches the forced thread kill, and the bridge's destructor line
        // comes last.
        EXPECT_FALSE(logLines().contains("!! killing thread by force !!"));
        EXPECT_EQ(logLines()[logLines().size() - 1], "~ReaperBridge");
    }
}
} // namespace
