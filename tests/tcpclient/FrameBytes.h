#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Frame bytes as a peer puts them on the wire: a 36-byte little-endian header, then the payload.
struct FrameSpec {
    int type = 0;
    int command = 0;
    std::string payload;
    int param1 = 0;
    int param2 = 0;
    int param3 = 0;
    int checksumType = 0;
    uint16_t version = 256;
    bool overrideLength = false;
    int length = 0;  // used instead of the payload size when overrideLength is set
};

inline FrameSpec Frame(int type, int command, std::string payload, int p1 = 0, int p2 = 0, int p3 = 0)
{
    FrameSpec frameSpec;
    frameSpec.type = type;
    frameSpec.command = command;
    frameSpec.payload = std::move(payload);
    frameSpec.param1 = p1;
    frameSpec.param2 = p2;
    frameSpec.param3 = p3;
    return frameSpec;
}

inline void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

inline std::string FrameBytes(const FrameSpec& frameSpec)
{
    std::string out;
    PutLe(out, frameSpec.version, 2);
    PutLe(out, 0, 2);
    PutLe(out, static_cast<uint32_t>(frameSpec.type), 4);
    PutLe(out, static_cast<uint32_t>(frameSpec.command), 4);
    PutLe(out, static_cast<uint32_t>(frameSpec.param1), 4);
    PutLe(out, static_cast<uint32_t>(frameSpec.param2), 4);
    PutLe(out, static_cast<uint32_t>(frameSpec.checksumType), 4);
    PutLe(out, static_cast<uint32_t>(frameSpec.overrideLength ? frameSpec.length : static_cast<int>(frameSpec.payload.size())), 4);
    PutLe(out, static_cast<uint32_t>(frameSpec.param3), 4);
    PutLe(out, 0, 4);
    return out + frameSpec.payload;
}

// A bare header announcing `length` payload bytes; type and command 2, so that no 00 01 byte
// pair follows its version (the receiver resynchronises on such pairs).
inline std::string LengthOnlyHeader(int length)
{
    FrameSpec frameSpec = Frame(2, 2, "");
    frameSpec.overrideLength = true;
    frameSpec.length = length;
    return FrameBytes(frameSpec);
}

inline std::string ErrorFrameBytes(int errorValue)
{
    FrameSpec frameSpec;
    frameSpec.type = 3;
    frameSpec.command = 257;
    frameSpec.overrideLength = true;
    frameSpec.length = errorValue;
    return FrameBytes(frameSpec);
}
