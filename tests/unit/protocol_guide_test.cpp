// Every example of the protocol guide (docs/protocol.md) against the real encoder and dispatch:
// a block of the guide opened with ```example NAME holds "request:", "reply:" (or "reply: none")
// and optionally "frame:" lines of hexadecimal bytes; a line that begins with spaces goes on with
// the line before. NAME says what the host holds when the request arrives.
#include "capturing_logger.h"
#include "dispatch_request.h"
#include "hex.h"
#include "host_api.h"
#include "host_model.h"
#include "requests.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

// The guide's whole text as one C string; examplesInTheGuide splits it into lines and reads each
// example block out of it.
extern const char* const protocolGuide;

namespace
{
// One example of the guide, each field holding its key's line plus any continuation lines, joined
// by single spaces; a field the block never names stays empty.
struct Example
{
    std::string request, reply, frame;
};

// The guide's examples by name, their lines joined and their bytes as hexadecimal text.
std::map<std::string, Example> examplesInTheGuide()
{
    std::map<std::string, Example> examples;
    juce::StringArray lines = juce::StringArray::fromLines(protocolGuide);
    // Points into the map while inside an example block. std::map keeps element addresses stable
    // on insertion, so the pointer stays valid as later examples are added.
    Example* current = nullptr;
    // The field that the last key line set. A continuation line appends to it; it is null right
    // after an opening line and after an unknown key, so indented lines there are dropped.
    std::string* field = nullptr;
    for (const juce::String& line : lines)
    {
        if (line.startsWith("```example "))
        {
            // The name is the text after the first space, trimmed. operator[] returns the existing
            // entry for a repeated name, so a second block of that name overwrites the fields it
            // sets.
            current = &examples[line.fromFirstOccurrenceOf(" ", false, false).trim().toStdString()];
            field = nullptr;
        }
        else if (current != nullptr && line.startsWith("```"))
            current = nullptr;
        else if (current != nullptr && line.startsWith(" ") && field != nullptr)
            *field += " " + line.trim().toStdString();
        else if (current != nullptr)
        {
            // For "request: 0A 01" the key is "request" and the value "0A 01"; a following line "
            // 02 03" makes it "0A 01 02 03".
            const juce::String key = line.upToFirstOccurrenceOf(":", false, false).trim();
            field = key == "request" ? &current->request
                    : key == "reply" ? &current->reply
                    : key == "frame" ? &current->frame
                                     : nullptr;
            if (field != nullptr)
                *field = line.fromFirstOccurrenceOf(":", false, false).trim().toStdString();
        }
    }
    return examples;
}

// Decodes and re-encodes the guide's spaced bytes, so a comparison with toHex's output does not
// depend on how the guide spaces them.
std::string hex(const std::string& spaced)
{
    return toHex(fromHex(spaced.c_str()));
}

// What the host holds for each example, and the request a peer encodes for it, if any.
struct Setting
{
    // Changes the model after the common setup of one selected track and a 2 s kick.wav, e.g. to
    // clear the tracks or swap a host function.
    std::function<void(HostModel&)> host;
    // Present only for spot examples; the guide's request must then equal this request encoded.
    std::optional<SpotRequest> spot;
};

const char* const song = "C:\\Projects\\Song.rpp";

const std::map<std::string, Setting>& settings()
{
    // Built once. Each spot-code-N entry sets up the host so that the spot fails with the text
    // spotFailureCode maps to N. The relative kick.wav exists in the model, yet it still yields
    // code 1, because only full paths reach the host. Code 7 comes from an out point before the in
    // point.
    static const std::map<std::string, Setting> table = {
        {"version", {[](HostModel&) {}, {}}},
        {"project-path", {[](HostModel& h) { h.projectPath = song; }, {}}},
        {"project-path-unsaved", {[](HostModel&) {}, {}}},
        {"info", {[](HostModel&) {}, {}}},
        {"undecodable", {[](HostModel&) {}, {}}},
        {"spot", {[](HostModel&) {}, SpotRequest{"C:\\Audio\\kick.wav", "Kick", 0.5f, 1.5f}}},
        {"spot-code-1", {[](HostModel&) {}, SpotRequest{"C:\\Audio\\gone.wav"}}},
        {"spot-code-1-relative-path",
         {[](HostModel& h) { h.files["kick.wav"] = {2.0}; }, SpotRequest{"kick.wav"}}},
        {"spot-code-2",
         {[](HostModel& h) { h.tracks.clear(); }, SpotRequest{"C:\\Audio\\kick.wav"}}},
        {"spot-code-3",
         {[](HostModel& h)
          {
              // With no track selected and GetTrack returning null, there is no fallback track
              // either, giving code 3.
              h.tracks[0]->selected = false;
              GetTrack = [](ReaProject*, int) -> MediaTrack* { return nullptr; };
          },
          SpotRequest{"C:\\Audio\\kick.wav"}}},
        {"spot-code-4",
         {[](HostModel&)
          {
              // Replacing a host function here lasts only for this example, because each example
              // reloads the API table before its setting is applied.
              AddMediaItemToTrack = [](MediaTrack*) -> MediaItem* { return nullptr; };
          },
          SpotRequest{"C:\\Audio\\kick.wav"}}},
        {"spot-code-5",
         {[](HostModel&)
          {
              AddTakeToMediaItem = [](MediaItem*) -> MediaItem_Take* { return nullptr; };
          },
          SpotRequest{"C:\\Audio\\kick.wav"}}},
        {"spot-code-6",
         {[](HostModel& h) { h.takeSourcesRefused = true; }, SpotRequest{"C:\\Audio\\kick.wav"}}},
        {"spot-code-7", {[](HostModel&) {}, SpotRequest{"C:\\Audio\\kick.wav", {}, 1.5f, 0.5f}}},
    };
    return table;
}

// Checked both ways: every setting has exactly one example in the guide, and every example has a
// setting.
TEST(ProtocolGuide, EveryExampleIsWhatTheExtensionSendsAndReceives)
{
    const auto examples = examplesInTheGuide();
    for (const auto& [name, setting] : settings())
        EXPECT_EQ(examples.count(name), 1u) << "the guide has no example " << name;

    for (const auto& [name, example] : examples)
    {
        SCOPED_TRACE("example " + name);
        const auto found = settings().find(name);
        ASSERT_NE(found, settings().end()) << "the test knows no host for this example";
        // The model is reset and all function pointers, required and optional, are rebound to it
        // before each example, which undoes any replacement the previous example's setting made.
        resetHostModel();
        REAPERAPI_LoadAPI(hostModelFunction);
        bindOptionalHostApi(hostModelFunction);
        HostModel& host = hostModel();
        host.addTrack(true);
        host.files["C:\\Audio\\kick.wav"] = {2.0};
        // Applied after the common setup, so a setting can undo parts of it, such as clearing the
        // tracks.
        found->second.host(host);
        CapturingLogger log;

        // Every example must give a request, even one whose reply is none.
        ASSERT_FALSE(example.request.empty());
        if (found->second.spot)
        {
            EXPECT_EQ(hex(example.request), toHex(encodeSpotCommand(*found->second.spot)));
        }
        // "reply: none" means dispatch must return no reply at all, rather than an empty one.
        const RequestOutcome outcome = dispatchRequest(fromHex(example.request.c_str()));
        EXPECT_EQ(outcome.reply != nullptr ? toHex(*outcome.reply) : "none",
                  example.reply == "none" ? "none" : hex(example.reply));
        if (!example.frame.empty())
        {
            // Only examples with a frame line check how the request's bytes are framed.
            EXPECT_EQ(hex(example.frame), toHex(frame(fromHex(example.request.c_str()))));
        }
    }
}
} // namespace
