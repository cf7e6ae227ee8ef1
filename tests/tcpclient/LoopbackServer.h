#pragma once

#include <string>

// A TCP server on 127.0.0.1 for the tests: it accepts connections and scripts what it writes.
class PeerSocket {
public:
    explicit PeerSocket(int fd = -1) : m_fd(fd) {}
    ~PeerSocket();
    PeerSocket(PeerSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    PeerSocket& operator=(PeerSocket&& other) noexcept;
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    bool Valid() const { return m_fd >= 0; }
    bool Write(const std::string& bytes);
    // Exactly `count` bytes, or fewer when the peer closes or 5 s pass.
    std::string Read(size_t count);
    void Close();
    // Closes with a reset (RST) instead of an orderly close.
    void Reset();

private:
    int m_fd;
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    // The next connection (waits at most 5 s); invalid on time-out.
    PeerSocket Accept();

private:
    int m_fd = -1;
    int m_port = 0;
};
