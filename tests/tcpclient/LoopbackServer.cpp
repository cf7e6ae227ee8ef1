/*
 * Plain blocking sockets give the tests a scripted peer on the loopback interface. The server
 * listens on a port chosen by the kernel, and Accept hands each connection to a PeerSocket, which
 * owns the descriptor and closes it on destruction; -1 stands for no connection. Accept and Read
 * wait with a time limit, while Write blocks for as long as the other side does not read.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
// Limits a single poll, so Read starts it afresh for each chunk.
constexpr int kWaitMs = 5000;
}

PeerSocket::~PeerSocket() { Close(); }

PeerSocket& PeerSocket::operator=(PeerSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool PeerSocket::Write(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string PeerSocket::Read(size_t count)
{
    std::string out;
    char buffer[8192];
    while (out.size() < count) {
        pollfd waitFor{m_fd, POLLIN, 0};
        if (poll(&waitFor, 1, kWaitMs) <= 0) {
            break;
        }
        // Never asks for more than is missing, so bytes of the next frame stay in the socket for
        // the next Read.
        const size_t want = std::min(sizeof buffer, count - out.size());
        const ssize_t n = recv(m_fd, buffer, want, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

void PeerSocket::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

void PeerSocket::Reset()
{
    if (m_fd >= 0) {
        // Lingering switched on with a time of 0 makes close drop the connection with a reset.
        const linger abortive{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        Close();
    }
}

LoopbackServer::LoopbackServer()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The backlog lets a client finish connecting before Accept is called.
    listen(m_fd, 64);
    socklen_t size = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
}

LoopbackServer::~LoopbackServer()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

PeerSocket LoopbackServer::Accept()
{
    pollfd waitFor{m_fd, POLLIN, 0};
    if (poll(&waitFor, 1, kWaitMs) <= 0) {
        return PeerSocket();
    }
    const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        const int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    }
    return PeerSocket(fd);
}
