// The command-line peer: talks to the extension over its pipe as the desktop application does.
// Its arguments are read as Unicode and file names sent as UTF-8, full paths only.
#include "console_line.h"
#include "full_path.h"
#include "pipe_client.h"
#include "process_user.h"
#include "requests.h"

namespace
{
using VantorelReaper::ClientMessage;
using VantorelReaper::ServerMessage;

struct Options
{
    juce::String command;
    juce::StringArray files; // to spot, in order
    juce::String name;
    std::optional<float> in;
    std::optional<float> out;
    bool json = false;
    int timeoutMs = 5000;
};

void printUsage(Stream to)
{
    writeLine(to, "usage: peer [--json] [--timeout MS] version | project-path | info |\n"
                  "            spot FILE... [--name N] [--in S] [--out S]\n"
                  "Sends a request to the extension on " +
                      extensionPipePath() +
                      " (for spot, one per\n"
                      "FILE, each placed at the end of the one before; a relative FILE is taken\n"
                      "from the current folder) and prints each reply; --json prints one JSON\n"
                      "object per reply. --timeout bounds the wait for the pipe while another\n"
                      "program is connected to it, and the wait for each reply (default " +
                      juce::String(Options().timeoutMs) + " ms).");
}

int usage(const juce::String& problem)
{
    writeLine(Stream::error, "peer: " + problem);
    printUsage(Stream::error);
    return 2;
}

int fail(int code, const juce::String& message)
{
    writeLine(Stream::error, "peer: " + message);
    return code;
}

juce::String json(const juce::String& text)
{
    return juce::JSON::toString(juce::var(text));
}

juce::String hex(const juce::MemoryBlock& block)
{
    return juce::String::toHexString(block.getData(), static_cast<int>(block.getSize()), 0)
        .toUpperCase();
}

void print(const juce::String& line)
{
    writeLine(Stream::output, line);
}

// The request for the command; for a spot, that of one of its files.
ClientMessage buildRequest(const Options& options, const juce::String& file = {})
{
    ClientMessage message;
    if (options.command == "version")
        message.set_type(ClientMessage::VERSION_REQUEST);
    else if (options.command == "project-path")
        message.set_type(ClientMessage::SESSION_REQUEST);
    else if (options.command == "info")
        message.set_type(ClientMessage::INFO_REQUEST);
    else
        message = spotCommand({file.toStdString(),
                               options.name.isNotEmpty()
                                   ? std::optional<std::string>(options.name.toStdString())
                                   : std::nullopt,
                               options.in, options.out});
    return message;
}

// Prints one reply; for a spot, file is the file it was about. 1 for a spot that failed, 4 for
// a reply that does not decode, 0 otherwise.
int report(const Options& options, const juce::MemoryBlock& payload, const juce::String& file)
{
    ServerMessage reply;
    if (!reply.ParseFromArray(payload.getData(), static_cast<int>(payload.getSize())))
        return fail(4, "the reply does not decode (" + hex(payload) + ")");

    juce::String type, detail, field;
    switch (reply.type())
    {
    case ServerMessage::VERSION:
        type = "VERSION";
        field = "version";
        detail = juce::String::fromUTF8(reply.version().version().c_str());
        break;
    case ServerMessage::RESPONSE:
        type = "RESPONSE";
        field = "project_path";
        detail = juce::String::fromUTF8(reply.response().text().c_str());
        break;
    case ServerMessage::SPOT_DONE:
        type = "SPOT_DONE";
        if (reply.has_error())
        {
            field = "error";
            detail = juce::String::fromUTF8(reply.error().text().c_str());
        }
        break;
    case ServerMessage::ERROR:
        type = "ERROR";
        field = "error";
        detail = juce::String::fromUTF8(reply.error().text().c_str());
        break;
    }

    if (options.json)
    {
        juce::String line = "{\"reply\": " + json(type);
        if (options.command == "spot")
            line << ", \"file\": " << json(file);
        if (field.isNotEmpty())
            line << ", " << json(field) << ": " << json(detail);
        if (reply.has_error() && reply.error().has_code())
            line << ", \"code\": " << reply.error().code();
        line << ", \"bytes\": " << json(hex(payload)) << "}";
        print(line);
    }
    else if (type == "VERSION")
        print("version: " + detail);
    else if (type == "RESPONSE")
        print(detail.isEmpty()
                  ? juce::String("project path: (none; the project has not been saved)")
                  : "project path: " + detail);
    else if (type == "SPOT_DONE" && reply.has_error())
        print("spot failed: " + detail + " (code " + juce::String(reply.error().code()) + ")");
    else if (type == "SPOT_DONE")
        print("spot done: " + file);
    else
        print("error: " + detail);
    // A spot that the host could not carry out is a failure for whoever runs the peer.
    return reply.has_error() ? 1 : 0;
}
} // namespace

// wmain: the arguments as the command line holds them, in UTF-16; main's would be in the ANSI
// code page, which cannot hold most names and turns the rest into bytes that are not UTF-8.
int wmain(int argc, wchar_t** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= argc)
                return std::nullopt;
            return juce::String(argv[++i]);
        };
        if (arg == "--help")
        {
            printUsage(Stream::output);
            return 0;
        }
        if (arg == "--json")
            options.json = true;
        else if (arg == "--timeout" || arg == "--name" || arg == "--in" || arg == "--out")
        {
            const auto v = value();
            if (!v)
                return usage("missing value after " + arg);
            if (arg == "--timeout")
                options.timeoutMs = v->getIntValue();
            else if (arg == "--name")
                options.name = *v;
            else if (arg == "--in")
                options.in = v->getFloatValue();
            else
                options.out = v->getFloatValue();
        }
        else if (options.command.isEmpty())
            options.command = arg;
        else if (options.command == "spot" && !arg.startsWith("--"))
            options.files.add(fullPath(arg));
        else
            return usage("unexpected argument " + arg);
    }
    if (!juce::StringArray{"version", "project-path", "info", "spot"}.contains(options.command))
        return usage(options.command.isEmpty() ? "no command given"
                                               : "unknown command " + options.command);
    if (options.command == "spot" && options.files.isEmpty())
        return usage("spot needs a FILE");

    PipeClient client;
    if (!openPipe(client, options.timeoutMs) && pipeWasBusy(client))
        return fail(6, "the extension on " + extensionPipePath() +
                           " is busy: another program is connected to it, and did not let go "
                           "within " +
                           juce::String(options.timeoutMs) + " ms (error 231)");
    if (client.handle == nullptr)
        return fail(3, "no extension is listening on " + extensionPipePath() + " (error " +
                           juce::String(static_cast<int>(client.lastError)) + ")");
    // Any program can serve the name first: nothing is sent to one running as another user.
    const std::string refusal = serverRefusal(userServingPipe(client.handle), userOfThisProcess());
    if (!refusal.empty())
        return fail(5, "not sending to " + extensionPipePath() + ": " + refusal);

    if (options.command == "info")
    {
        const juce::MemoryBlock bytes = frame(encodeMessage(buildRequest(options)));
        if (!writeBytes(client, bytes.getData(), bytes.getSize(), options.timeoutMs))
            return fail(3, "the request could not be written to the pipe");
        print(options.json
                  ? juce::String("{\"reply\": null}")
                  : juce::String("info request sent (the extension does not reply to it)"));
        return 0;
    }

    // Several files are spotted one after another, each at the end of the one before (the
    // spot moves the edit cursor), one reply each; the first failure does not stop the rest.
    const juce::StringArray files =
        options.command == "spot" ? options.files : juce::StringArray{""};
    int result = 0;
    for (const juce::String& file : files)
    {
        const auto reply =
            request(client, encodeMessage(buildRequest(options, file)), options.timeoutMs);
        if (!reply)
            return fail(3, "no reply from the extension within " + juce::String(options.timeoutMs) +
                               " ms");
        result = juce::jmax(result, report(options, *reply, file));
    }
    return result;
}
