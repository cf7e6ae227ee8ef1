#pragma once

#include "tcpclient/ProtocolFactory.h"
#include "tcpclient/WireletSettings.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace wirelet {

// One TCP connection: a receive thread that only queues what arrives, framed sends, and the
// receive call that assembles queued bytes into frames.
class Connection {
public:
    explicit Connection(const WireletSettings& settings);
    ~Connection();  // stops the receive thread and closes the socket
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects and starts the receive thread; TCP_OK or TCP_ERR_CONNECT / TCP_ERR_SOCKET.
    int OpenSocket(const char* host, int port);
    // Ends the connection: wakes and joins the receive thread. Sends and receives then fail.
    void Stop();

    int SendFrame(int command, int type, const void* data, int length, int param1, int param2, int param3);
    // Never waits for data. The out-pointers data and length must not be null; the others may.
    int ReceiveFrame(int* command, int* type, int* param1, int* param2, void** data, int* length, int* param3);

private:
    struct Chunk {
        std::unique_ptr<unsigned char[]> data;
        int length = 0;
        int offset = 0;
    };

    void ReceiveThread();
    bool TakeChunk(Chunk& chunk);
    void ReturnChunk(Chunk&& chunk, int consumed);
    int AssembleFrame(int* command, int* type, int* param1, int* param2, void** data, int* length, int* param3);

    WireletSettings m_settings;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stop{false};
    int m_socket = -1;
    ProtocolFactory m_factory;
    std::deque<Chunk> m_chunks;
    size_t m_queuedBytes = 0;
    std::mutex m_chunkMutex;
    std::condition_variable m_spaceFreed;
    std::mutex m_sendMutex;
    std::mutex m_stopMutex;
    std::atomic<bool> m_busy{false};
    int m_receiveState = FRAME_HEADER_INCOMPLETE;
    int m_previousState = FRAME_HEADER_INCOMPLETE;
    bool m_frameReady = false;
    std::string m_host;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace wirelet
