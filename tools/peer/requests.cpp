/*
 * Builds spot commands, serializes messages and wraps payloads in the eight-byte frame the pipe
 * carries.
 */
#include "requests.h"

VantorelReaper::ClientMessage spotCommand(const SpotRequest& spot)
{
    VantorelReaper::ClientMessage message;
    message.set_type(VantorelReaper::ClientMessage::SPOT_COMMAND);
    auto* command = message.mutable_spot_command();
    command->set_file_path(spot.path);
    // Optional fields are set only when present, so absent ones stay unset in the message.
    if (spot.name)
        command->set_name(*spot.name);
    if (spot.in)
        command->set_in_point(*spot.in);
    if (spot.out)
        command->set_out_point(*spot.out);
    return message;
}

juce::MemoryBlock encodeMessage(const VantorelReaper::ClientMessage& message)
{
    juce::MemoryBlock payload(message.ByteSizeLong());
    // The block is sized from ByteSizeLong first, so the serialized bytes fill it exactly.
    message.SerializeToArray(payload.getData(), static_cast<int>(payload.getSize()));
    return payload;
}

juce::MemoryBlock encodeSpotCommand(const SpotRequest& spot)
{
    return encodeMessage(spotCommand(spot));
}

juce::MemoryBlock frameHeader(juce::uint32 magic, juce::int32 length)
{
    juce::MemoryBlock header(8);
    const juce::uint32 words[2] = {
        juce::ByteOrder::swapIfBigEndian(magic),
        juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(length))};
    header.copyFrom(words, 0, 8);
    return header;
}

juce::MemoryBlock frame(const juce::MemoryBlock& payload)
{
    // The payload size is cast to a signed 32-bit length before it goes into the header.
    juce::MemoryBlock bytes = frameHeader(frameMagic, static_cast<juce::int32>(payload.getSize()));
    bytes.append(payload.getData(), payload.getSize());
    return bytes;
}
