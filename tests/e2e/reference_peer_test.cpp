// The reference peer, peer.exe, run as a person runs it: what it sends for the names on its
// command line, and what it says when it cannot get through.
#include "host_run.h"
#include "pipe_client.h"
#include "replies.h"
#include "wav_file.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
juce::String peerCommand(const juce::String& arguments)
{
    return "\"" + artifactDirectory().getChildFile("peer.exe").getFullPathName() + "\" " +
           arguments;
}

// A name no single code page holds: the peer must send it as UTF-8, and print it so.
TEST(ReferencePeer, SendsAndPrintsANonAsciiFileNameAsUtf8)
{
    const std::string path = "C:\\Kl\xC3\xA4nge\\t\xC3\xB6n\xE2\x82\xAC \xE6\xB3\xA2.wav";
    const juce::String name = juce::String::fromUTF8(path.c_str());
    HostRun host(R"({"tracks": [{"selected": true}], "sources": {)" +
                 juce::JSON::toString(juce::var(name)) + ": 2.0}}");
    ASSERT_TRUE(host.waitForOutput("entry 1"));

    juce::String said;
    EXPECT_EQ(runProgram(peerCommand("spot \"" + name + "\""), said), 0);
    EXPECT_EQ(said.trim(), "spot done: " + name);
    EXPECT_EQ(runProgram(peerCommand("--json spot \"" + name + "\""), said), 0);
    EXPECT_EQ(juce::JSON::parse(said)["file"].toString(), name) << said;
    EXPECT_EQ(host.stop(), 0);

    const juce::var items = host.state()["tracks"][0]["items"];
    ASSERT_EQ(items.size(), 2);
    for (auto& item : *items.getArray())
        EXPECT_EQ(item["takes"][0]["source"].toString().toStdString(), path);
}

// The host would take a relative name from its own current folder: the peer sends the full path
// of the file in its own.
TEST(ReferencePeer, MakesARelativePathFullAgainstItsOwnFolder)
{
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("vantorel-peer");
    writeWav(folder.getChildFile("tone.wav"), 1.5);
    const juce::String full = folder.getChildFile("tone.wav").getFullPathName();
    HostRun host(R"({"tracks": [{"selected": true}]})");
    ASSERT_TRUE(host.waitForOutput("entry 1"));

    juce::String said;
    EXPECT_EQ(runProgram(peerCommand("spot tone.wav"), said, 30000, folder), 0);
    EXPECT_EQ(said.trim(), "spot done: " + full);
    EXPECT_EQ(host.stop(), 0);
    folder.deleteRecursively();
    const juce::var item = host.state()["tracks"][0]["items"][0];
    EXPECT_EQ(item["takes"][0]["source"].toString(), full);
    EXPECT_EQ(static_cast<double>(item["length"]), 1.5);
}

// While another program is connected the extension is there, and busy: the peer waits for it
// within its time-out, and then says so.
TEST(ReferencePeer, WaitsForABusyPipeAndThenSaysItIsBusy)
{
    HostRun host;
    ASSERT_TRUE(host.waitForOutput("entry 1"));
    PipeClient other;
    ASSERT_TRUE(openPipe(other, 5000));

    juce::String said;
    EXPECT_EQ(runProgram(peerCommand("--timeout 300 version"), said), 6);
    EXPECT_TRUE(said.startsWith("peer: the extension on " + extensionPipePath() + " is busy"))
        << said;
    EXPECT_EQ(said.trim().indexOfChar('\n'), -1) << "one line";

    // Let go while a peer waits: it gets in.
    int code = -1;
    std::thread waiting([&] { code = runProgram(peerCommand("--timeout 20000 version"), said); });
    juce::Thread::sleep(500);
    closePipe(other);
    waiting.join();
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(said.trim(), "version: reaper ext 1.1");
    EXPECT_EQ(host.stop(), 0);
}
} // namespace
