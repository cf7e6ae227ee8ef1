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
    FrameSpec spec;
    spec.type = type;
    spec.command = command;
    spec.payload = std::move(payload);
    spec.param1 = p1;
    spec.param2 = p2;
    spec.param3 = p3;
    return spec;
}

inline void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

inline std::string FrameBytes(const FrameSpec& spec)
{
    std::string out;
    PutLe(out, spec.version, 2);
    PutLe(out, 0, 2);
    PutLe(out, static_cast<uint32_t>(spec.type), 4);
    PutLe(out, static_cast<uint32_t>(spec.command), 4);
    PutLe(out, static_cast<uint32_t>(spec.param1), 4);
    PutLe(out, static_cast<uint32_t>(spec.param2), 4);
    PutLe(out, static_cast<uint32_t>(spec.checksumType), 4);
    PutLe(out, static_cast<uint32_t>(spec.overrideLength ? spec.length : static_cast<int>(spec.payload.size())), 4);
    PutLe(out, static_cast<uint32_t>(spec.param3), 4);
    PutLe(out, 0, 4);
    return out + spec.payload;
}

// A bare header announcing `length` payload bytes; type and command 2, so that no 00 01 byte
// pair follows its version (the receiver resynchronises on such pairs).
inline std::string LengthOnlyHeader(int length)
{
    FrameSpec spec = Frame(2, 2, "");
    spec.overrideLength = true;
    spec.length = length;
    return FrameBytes(spec);
}

inline std::string ErrorFrameBytes(int errorValue)
{
    FrameSpec spec;
    spec.type = 3;
    spec.command = 257;
    spec.overrideLength = true;
    spec.length = errorValue;
    return FrameBytes(spec);
}
