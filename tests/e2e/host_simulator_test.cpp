// The host simulator as a peer developer meets it: a scenario with a mistake in it is refused
// with a line that names the mistake, instead of being played without it.
#include "host_run.h"

#include <gtest/gtest.h>

namespace
{
const juce::File temp = juce::File::getSpecialLocation(juce::File::tempDirectory);

// Runs the host simulator on the scenario file, serving nothing; its exit code and what it said.
int runHostsim(const juce::File& scenario, juce::String& said)
{
    return runProgram(
        "\"" + artifactDirectory().getChildFile("hostsim.exe").getFullPathName() +
            "\" --extension \"" +
            artifactDirectory().getChildFile("reaper_vantorel_extension.dll").getFullPathName() +
            "\" --scenario \"" + scenario.getFullPathName() + "\"",
        said);
}

TEST(HostSimulator, RefusesAScenarioWithAKeyOrValueItDoesNotKnow)
{
    const struct
    {
        const char* scenario;
        const char* said; // after the scenario's path
    } cases[] = {
        {R"({"curser": 5})", R"(: unknown key "curser")"},
        {R"({"missing_function": ["GetProjectPath"]})", R"(: unknown key "missing_function")"},
        {R"({"tracks": [{"selectd": true}]})", R"(: "tracks"[0]: unknown key "selectd")"},
        {R"({"sources": {"C:\\a.wav": {"lenght": 2}}})",
         R"(: "sources"["C:\\a.wav"]: unknown key "lenght")"},
        {R"({"cursor": "5"})", R"(: "cursor" is not a number)"},
        {R"({"items_refused": 1})", R"(: "items_refused" is not true or false)"},
        {R"({"missing_functions": ["Undo_BeginBlok2"]})",
         R"(: "missing_functions" holds "Undo_BeginBlok2", not the name of a host function)"},
        {R"({"entry_calls": ["lod"]})", R"(: "entry_calls" holds "lod", not "load" or "unload")"},
        {R"({"tracks": [})", " is not JSON: "},
        {"[]", " is not a JSON object"},
    };
    const juce::File file = temp.getChildFile("vantorel-scenario.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scenario);
        file.replaceWithText(c.scenario);
        juce::String said;
        EXPECT_EQ(runHostsim(file, said), 2);
        EXPECT_TRUE(said.startsWith("hostsim: scenario " + file.getFullPathName() + c.said))
            << said;
    }
    file.deleteFile();

    juce::String said;
    EXPECT_EQ(runHostsim(temp.getChildFile("vantorel-no-such-scenario.json"), said), 2);
    EXPECT_EQ(said.trim(),
              "hostsim: scenario " +
                  temp.getChildFile("vantorel-no-such-scenario.json").getFullPathName() +
                  ": there is no such file");
}

// Its arguments as typed: a path outside the ANSI code page reaches it unchanged.
TEST(HostSimulator, TakesAScenarioFromAFolderOfAnyName)
{
    const juce::File folder =
        temp.getChildFile(juce::String::fromUTF8("Kl\xC3\xA4nge \xE6\xB3\xA2"));
    folder.createDirectory();
    const juce::File file = folder.getChildFile("two-tracks.json");
    file.replaceWithText(R"({"tracks": [{"selected": true}, {}]})");
    juce::String said;
    EXPECT_EQ(runHostsim(file, said), 0) << said;
    EXPECT_EQ(said.trim(), "entry 1\nunload 0");
    folder.deleteRecursively();
}
} // namespace
