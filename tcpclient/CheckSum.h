#pragma once

namespace wirelet {

// A checksum kind: adds its check to payloads being sent and checks received bodies.
class ICheckSum {
public:
    virtual ~ICheckSum() = default;
    // Produces the output buffer (malloc'ed) and its length.
    virtual void Output(void** buffer, int* length) = 0;
    // Frees *buffer (when given) and sets it to null; detaches.
    virtual void ReleaseOutput(void** buffer) = 0;
    // Takes a received body for checking; negative when the check fails.
    virtual int AttachReceive(const void* body, const int* length) = 0;
    virtual int AttachSend(const void* payload, const int* length) = 0;
};

// Checksum type 0: the payload travels unchanged.
class NullCheckData : public ICheckSum {
public:
    void Output(void** buffer, int* length) override;
    void ReleaseOutput(void** buffer) override;
    int AttachReceive(const void* body, const int* length) override;
    int AttachSend(const void* payload, const int* length) override;

private:
    const void* m_data = nullptr;
    int m_length = 0;
    int m_mode = 0;  // 0 none, 3 received, 4 sending
};

}  // namespace wirelet
