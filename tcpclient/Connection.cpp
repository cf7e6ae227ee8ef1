/*
 * Moves framed messages over a TCP socket. The receive thread copies raw bytes into a queue of
 * chunks and knows nothing of frames; ReceiveFrame, on the caller's thread, feeds those chunks to
 * m_factory until a header and its body are whole, keeping its place between calls. m_chunkMutex
 * guards the queue and its byte count, and a full queue pauses the thread until ReturnChunk frees
 * space. SendFrame builds each frame with a factory of its own, so it shares no framing state with
 * a receive.
 */
#include "tcpclient/Connection.h"

#include "tcpclient/Wirelet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace wirelet {
namespace {

constexpr int kSocketBufferBytes = 8195;

// Clears a flag when the receive call returns.
class BusyGuard {
public:
    explicit BusyGuard(std::atomic<bool>& flag) : m_flag(flag) {}
    ~BusyGuard() { m_flag.store(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::atomic<bool>& m_flag;
};

bool ResolveIpv4(const char* host, in_addr& address)
{
    // A dotted address is taken as it is, without a name lookup.
    if (inet_pton(AF_INET, host, &address) == 1) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    // The hints asked for AF_INET, so the cast holds; only the first address found is used.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

}  // namespace

Connection::Connection(const WireletSettings& settings) : m_settings(settings), m_factory(settings.maxPayloadBytes)
{
    m_factory.RegisterDefaults();
}

Connection::~Connection()
{
    // The thread is joined before the close, or it could read from a descriptor number the system
    // has already handed out again.
    Stop();
    if (m_socket >= 0) {
        close(m_socket);
    }
}

int Connection::OpenSocket(const char* host, int port)
{
    m_host = host;
    m_port = port;
    if (port < 0 || port > 65535) {
        return TCP_ERR_CONNECT;
    }
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        return TCP_ERR_SOCKET;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (!ResolveIpv4(host, address.sin_addr)) {
        return TCP_ERR_CONNECT;
    }
    // The receive time-out lets the thread look at m_stop about once a second on a silent line; on
    // Linux the send time-out also bounds connect.
    const timeval oneSecond{1, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &oneSecond, sizeof oneSecond);
    setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &oneSecond, sizeof oneSecond);
    const int bufferBytes = kSocketBufferBytes;
    // Set before connect, since the receive buffer size influences the window scaling agreed in
    // the handshake.
    setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    const int noDelay = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return TCP_ERR_CONNECT;
    }
    // The thread clears m_connected when it ends, so setting the flags after starting it could
    // overwrite that.
    m_stop = false;
    m_connected = true;  // before the thread starts, so that Init returns a connected handle
    try {
        m_thread = std::thread(&Connection::ReceiveThread, this);
    } catch (const std::system_error&) {
        m_connected = false;
        return TCP_ERR_SOCKET;
    }
    // Only the receive call uses these, not the thread that is already running.
    m_receiveState = m_previousState = FRAME_HEADER_INCOMPLETE;
    m_frameReady = false;
    return TCP_OK;
}

void Connection::Stop()
{
    // A second caller waits here until the first has joined, then finds the thread no longer
    // joinable.
    std::lock_guard<std::mutex> stopLock(m_stopMutex);
    m_stop = true;
    m_connected = false;
    {
        // Taking the mutex after setting m_stop closes the gap in which the thread has tested the
        // flag but is not yet waiting, when a notification would be lost.
        std::lock_guard<std::mutex> lock(m_chunkMutex);
        m_spaceFreed.notify_all();
    }
    // The descriptor itself stays open until the destructor, so calls under way on other threads
    // do not meet a reused number.
    if (m_socket >= 0) {
        shutdown(m_socket, SHUT_RDWR);  // wakes a blocked receive or send
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void Connection::ReceiveThread()
{
    unsigned char buffer[kPieceBytes];
    while (!m_stop) {
        {
            std::unique_lock<std::mutex> lock(m_chunkMutex);
            // The test precedes a read of up to 5120 bytes, so the queue can pass its limit: with
            // a limit of 10000 and 9999 queued it can reach 15119. While the thread waits, the
            // kernel's buffer fills and TCP slows the peer.
            m_spaceFreed.wait(lock, [this] { return m_stop || m_queuedBytes < m_settings.maxQueuedBytes; });
        }
        if (m_stop) {
            break;
        }
        // No lock is held here, so waiting for the network does not hold up ReceiveFrame.
        const ssize_t received = recv(m_socket, buffer, sizeof buffer, 0);
        if (received > 0) {
            Chunk chunk;
            chunk.data = std::make_unique<unsigned char[]>(static_cast<size_t>(received));
            std::memcpy(chunk.data.get(), buffer, static_cast<size_t>(received));
            chunk.length = static_cast<int>(received);
            std::lock_guard<std::mutex> lock(m_chunkMutex);
            m_queuedBytes += static_cast<size_t>(received);
            m_chunks.push_back(std::move(chunk));
            continue;
        }
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;  // the receive time-out: look at the stop flag and wait again
        }
        break;  // the peer closed (0) or the connection failed
    }
    // Cleared after the last chunk is queued, so a receive that reads false finds everything that
    // arrived already in the queue.
    m_connected = false;
}

int Connection::SendFrame(int command, int type, const void* data, int length, int param1, int param2, int param3)
{
    // The last test keeps header plus payload within the range of an int.
    if (length < 0 || (length > 0 && data == nullptr) || length > INT_MAX - kHeaderBytes) {
        return TCP_ERR_SEND;
    }
    ProtocolFactory factory(m_settings.maxPayloadBytes);
    factory.RegisterDefaults();
    const int typeAndCommand[2] = {type, command};
    const int params[2] = {param1, param2};
    if (factory.BuildHeader(typeAndCommand, params, 0, data, length, param3) != FRAME_COMPLETE) {
        return TCP_ERR_SEND;
    }
    void* frame = nullptr;
    int frameBytes = 0;
    factory.Protocol(kProtocolVersion1)->Output(&frame, &frameBytes);
    if (frame == nullptr) {
        factory.ReleaseOutput(nullptr);
        return TCP_ERR_SEND;
    }
    int result = TCP_OK;
    {
        // One frame at a time, so that frames of concurrent senders never interleave.
        std::lock_guard<std::mutex> lock(m_sendMutex);
        const auto* bytes = static_cast<const unsigned char*>(frame);
        // A frame of 12000 bytes goes out as pieces of 5120, 5120 and 1760; the inner loop repeats
        // because send may take only part of a piece.
        for (int start = 0; start < frameBytes && result == TCP_OK; start += kPieceBytes) {
            const int pieceBytes = frameBytes - start < kPieceBytes ? frameBytes - start : kPieceBytes;
            int sent = 0;
            while (sent < pieceBytes) {
                // MSG_NOSIGNAL makes a write to a closed connection return an error instead of
                // raising SIGPIPE, which by default ends the process.
                const ssize_t n = send(m_socket, bytes + start + sent, static_cast<size_t>(pieceBytes - sent), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    result = TCP_ERR_SEND;
                    break;
                }
                sent += static_cast<int>(n);
            }
        }
    }
    factory.ReleaseOutput(&frame);
    return result;
}

bool Connection::TakeChunk(Chunk& chunk)
{
    // m_queuedBytes is left alone: the bytes count as queued until ReturnChunk learns how many
    // were used, so a chunk taken has to be given back.
    std::lock_guard<std::mutex> lock(m_chunkMutex);
    if (m_chunks.empty()) {
        return false;
    }
    chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    return true;
}

void Connection::ReturnChunk(Chunk&& chunk, int consumed)
{
    std::lock_guard<std::mutex> lock(m_chunkMutex);
    chunk.offset += consumed;
    m_queuedBytes -= static_cast<size_t>(consumed);
    // Unread bytes go back to the front to keep the stream's order: if 36 of 100 bytes were
    // consumed, the next TakeChunk gets the other 64. This relies on m_busy admitting one reader
    // at a time.
    if (chunk.offset < chunk.length) {
        m_chunks.push_front(std::move(chunk));
    }
    m_spaceFreed.notify_all();
}

int Connection::ReceiveFrame(int* command, int* type, int* param1, int* param2, void** data, int* length, int* param3)
{
    // A concurrent second call is turned away, not queued. The guard is made only after this test,
    // so a refused call does not clear the running one's flag.
    if (m_busy.exchange(true)) {
        return TCP_ERR_BUSY;
    }
    BusyGuard busy(m_busy);
    // Read before draining: bytes that arrived before the connection ended are still delivered.
    const bool wasConnected = m_connected.load();
    const int result = AssembleFrame(command, type, param1, param2, data, length, param3);
    if ((result == TCP_ERR_NO_FRAME || result == TCP_ERR_PARTIAL_FRAME) && !wasConnected) {
        return TCP_ERR_DISCONNECTED;
    }
    return result;
}

int Connection::AssembleFrame(int* command, int* type, int* param1, int* param2, void** data, int* length, int* param3)
{
    while (!m_frameReady) {
        // An empty payload is completed without taking a chunk; otherwise a frame that is already
        // whole would be reported as partial until more bytes came.
        if (m_receiveState == FRAME_PAYLOAD_INCOMPLETE && m_factory.Header().payloadLength == 0) {
            int consumed = 0;
            m_factory.AppendBody(nullptr, 0, &consumed);
            m_receiveState = FRAME_HEADER_INCOMPLETE;
            m_frameReady = true;
            break;
        }
        Chunk chunk;
        if (!TakeChunk(chunk)) {
            // The framing state lives in members, so the next call goes on where the bytes ran
            // out.
            return m_receiveState == FRAME_PAYLOAD_INCOMPLETE ? TCP_ERR_PARTIAL_FRAME : TCP_ERR_NO_FRAME;
        }
        m_previousState = m_receiveState;
        const unsigned char* unread = chunk.data.get() + chunk.offset;
        const int available = chunk.length - chunk.offset;
        int consumed = 0;
        if (m_receiveState == FRAME_PAYLOAD_INCOMPLETE) {
            const int result = m_factory.AppendBody(unread, available, &consumed);
            ReturnChunk(std::move(chunk), consumed);
            if (result == FRAME_COMPLETE || result == FRAME_COMPLETE_WITH_REST) {
                m_receiveState = FRAME_HEADER_INCOMPLETE;
                m_frameReady = true;
            }
            continue;
        }
        int errorValue = 0;
        const int result = m_factory.ParseHeader(unread, &available, &consumed, &errorValue);
        ReturnChunk(std::move(chunk), consumed);
        switch (result) {
        // Complete refers to the header alone here; the body is read next, possibly from the rest
        // of the same chunk.
        case FRAME_COMPLETE:
        case FRAME_COMPLETE_WITH_REST:
            m_receiveState = FRAME_PAYLOAD_INCOMPLETE;
            break;
        case FRAME_ERROR_FRAME:
            // No body follows an error frame, so the next call expects a header again.
            m_receiveState = m_previousState;
            return TCP_ERR_PEER_ERROR;
        default:
            m_receiveState = FRAME_HEADER_INCOMPLETE;
            break;
        }
    }

    m_frameReady = false;
    // Copied because its fields are still read after ReleaseOutput.
    const PacketHeader header = m_factory.Header();
    if (m_factory.VerifyResult() != FRAME_COMPLETE) {
        // Unknown checksum type or a failed check: the frame is consumed, not delivered.
        m_factory.ReleaseOutput(nullptr);
        return TCP_ERR_PEER_ERROR;
    }
    void* payload = nullptr;
    int payloadBytes = 0;
    // An empty payload skips Output, so the caller gets TCP_OK with a null pointer and length 0.
    // The error returns leave the caller's out-parameters unwritten.
    if (header.payloadLength > 0) {
        m_factory.Protocol(header.version)->Output(&payload, &payloadBytes);
    }
    m_factory.ReleaseOutput(nullptr);
    if (header.payloadLength > 0 && payload == nullptr) {
        return TCP_ERR_PARTIAL_FRAME;  // out of memory: the frame is lost, the stream goes on
    }
    if (command != nullptr) {
        *command = header.command;
    }
    if (type != nullptr) {
        *type = header.type;
    }
    if (param1 != nullptr) {
        *param1 = header.param1;
    }
    if (param2 != nullptr) {
        *param2 = header.param2;
    }
    *data = payload;
    *length = payloadBytes;
    if (param3 != nullptr) {
        *param3 = header.param3;
    }
    return TCP_OK;
}

}  // namespace wirelet
