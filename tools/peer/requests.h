#pragma once

#include "reaper.pb.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// A spot command as a peer asks for it: the file, and the optional take name and region.
struct SpotRequest
{
    std::string path;
    std::optional<std::string> name;
    std::optional<float> in, out;
};

VantorelReaper::ClientMessage spotCommand(const SpotRequest& spot);

// The payload of one frame: the message's encoding.
juce::MemoryBlock encodeMessage(const VantorelReaper::ClientMessage& message);

// The payload of a spot command.
juce::MemoryBlock encodeSpotCommand(const SpotRequest& spot);

// The frame around a payload: the magic number and the payload's length, each four bytes,
// little-endian, then the payload.
constexpr juce::uint32 frameMagic = 0xf2b49e2c;
juce::MemoryBlock frame(const juce::MemoryBlock& payload);
// A header alone, with any magic and announced length (the tests send wrong ones).
juce::MemoryBlock frameHeader(juce::uint32 magic, juce::int32 length);
