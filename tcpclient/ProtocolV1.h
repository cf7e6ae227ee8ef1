#pragma once

#include "tcpclient/CheckSum.h"
#include "tcpclient/PacketHeader.h"

namespace wirelet {

// One header version: frames payloads behind its header and hands received payloads out.
class IProtocol {
public:
    virtual ~IProtocol() = default;
    virtual void Output(void** buffer, int* length) = 0;
    virtual void ReleaseOutput(void** buffer) = 0;
    virtual int AttachReceive(ICheckSum* checksum, const void* body, const int* length) = 0;
    virtual int AttachSend(ICheckSum* checksum) = 0;
    // The header this protocol frames (owned by the factory).
    virtual void SetHeader(PacketHeader* header) = 0;
};

// Header version 256.
class ProtocolV_1 : public IProtocol {
public:
    // Sending: the checksum's buffer with the header copied in front, length including it.
    // Receiving: the payload copy.
    void Output(void** buffer, int* length) override;
    void ReleaseOutput(void** buffer) override;
    int AttachReceive(ICheckSum* checksum, const void* body, const int* length) override;
    int AttachSend(ICheckSum* checksum) override;
    void SetHeader(PacketHeader* header) override;

private:
    PacketHeader* m_header = nullptr;
    ICheckSum* m_checksum = nullptr;
    int m_mode = 0;
};

}  // namespace wirelet
