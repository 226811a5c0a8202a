// Another program that takes the extension's pipe name first, as any local program can: it creates
// an instance of the name (with --instances one, the only one there may be; with unlimited, one
// that allows more), with a null access list that lets everyone in, prints "holding" and keeps it
// until its stop file appears.
#include "pipe_client.h"

#include <cstdio>
#include <windows.h>

int main(int argc, char** argv)
{
    juce::String instances = "one", stopFile;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String arg(argv[i]), value(argv[i + 1]);
        if (arg == "--instances")
            instances = value;
        else if (arg == "--stop-file")
            stopFile = value;
    }

    SECURITY_DESCRIPTOR everyone;
    InitializeSecurityDescriptor(&everyone, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&everyone, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &everyone, FALSE};
    const HANDLE pipe = CreateNamedPipeW(
        extensionPipePath().toWideCharPointer(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, 0,
        instances == "one" ? 1 : PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
    if (pipe == INVALID_HANDLE_VALUE)
    {
        std::printf("cannot create the name (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);

    const juce::File stop = juce::File::getCurrentWorkingDirectory().getChildFile(stopFile);
    while (stopFile.isEmpty() || !stop.existsAsFile())
        Sleep(20);
    CloseHandle(pipe);
    return 0;
}
