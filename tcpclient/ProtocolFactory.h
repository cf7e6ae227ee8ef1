#pragma once

#include "tcpclient/CheckSum.h"
#include "tcpclient/PacketHeader.h"
#include "tcpclient/ProtocolV1.h"

#include <map>
#include <memory>
#include <vector>

namespace wirelet {

// Builds frames for sending and reassembles received frames from pieces of a byte stream.
//
// A received header is accepted only with version 256 and, unless it is an error frame, a
// payload length from 0 to the limit given at construction; any other candidate costs one byte
// and the search goes on with the next byte, also when the candidate was assembled from several
// pieces (the bytes after its first stay buffered).
class ProtocolFactory {
public:
    explicit ProtocolFactory(int maxPayloadBytes);
    virtual ~ProtocolFactory();
    ProtocolFactory(const ProtocolFactory&) = delete;
    ProtocolFactory& operator=(const ProtocolFactory&) = delete;

    // Registers protocol 256 and checksum type 0; returns 0.
    int RegisterDefaults();

    int BuildHeader(const int typeAndCommand[2], const int param1AndParam2[2], uint16_t reserved, const void* data, int length,
                    int param3);
    // *available bytes at `bytes`; tells in *consumed how many were used. Results: 2 header
    // incomplete (all bytes buffered), 3 or 4 header complete, 5 error frame (*errorValue is its
    // value), 7 header rejected.
    int ParseHeader(const void* bytes, const int* available, int* consumed, int* errorValue);
    // Results: 1 payload incomplete, 3 or 4 complete (then VerifyResult tells whether it passed).
    int AppendBody(const void* bytes, int available, int* consumed);
    int VerifyBody();
    void ReleaseOutput(void** buffer);

    IProtocol* Protocol(int version) const;
    const PacketHeader& Header() const { return m_header; }
    int State() const { return m_state; }
    // Result of the last VerifyBody: 3 passed, 9 no protocol or checksum, 10 check failed.
    int VerifyResult() const { return m_verifyResult; }

private:
    bool Acceptable(const PacketHeader& candidate) const;

    PacketHeader m_header{};
    std::map<int, std::unique_ptr<IProtocol>> m_protocols;
    std::map<int, std::unique_ptr<ICheckSum>> m_checksums;
    int m_state = FRAMING_IDLE;
    std::vector<unsigned char> m_body;
    bool m_haveBody = false;
    unsigned char m_partial[kHeaderBytes] = {};
    int m_partialCount = 0;
    int m_bodyCount = 0;
    int m_maxPayloadBytes;
    int m_verifyResult = FRAME_COMPLETE;
};

}  // namespace wirelet
