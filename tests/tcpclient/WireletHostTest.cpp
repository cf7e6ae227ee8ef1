// libwirelet.so as an outside host uses it: loaded with dlopen, driven through its nine
// functions against a scripted server on 127.0.0.1.
#include "tcpclient/Wirelet.h"

#include "FrameBytes.h"
#include "LoopbackServer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// Function pointers looked up by name at run time, so the test binary does not link against the
// library. Bind leaves a pointer null when the name is not exported.
struct WireletLibrary {
    void* handle = nullptr;
    WireletModuleTypeFn ModuleType = nullptr;
    WireletModuleVersionFn ModuleVersion = nullptr;
    WireletInitFn Init = nullptr;
    WireletSendFn Send = nullptr;
    WireletSendExFn SendEx = nullptr;
    WireletReceiveFn Receive = nullptr;
    WireletReceiveExFn ReceiveEx = nullptr;
    WireletReleaseDataFn ReleaseData = nullptr;
    WireletUnInitFn UnInit = nullptr;

    template <typename F>
    void Bind(F& target, const char* name)
    {
        target = reinterpret_cast<F>(dlsym(handle, name));
    }
};

// The static local loads the library on first use, once, even when several threads call Lib at the
// same time. It is not unloaded again. If loading fails the handle stays null and the failure is
// recorded, which is why tests check the handle before they call through the pointers.
const WireletLibrary& Lib()
{
    static const WireletLibrary library = [] {
        WireletLibrary lib;
        // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails
        // at this point and not in the middle of a test. RTLD_LOCAL keeps common names such as
        // Send and Init out of the global symbol scope.
        lib.handle = dlopen(WIRELET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib.handle == nullptr) {
            ADD_FAILURE() << dlerror();
            return lib;
        }
        lib.Bind(lib.ModuleType, "ModuleType");
        lib.Bind(lib.ModuleVersion, "ModuleVersion");
        lib.Bind(lib.Init, "Init");
        lib.Bind(lib.Send, "Send");
        lib.Bind(lib.SendEx, "SendEx");
        lib.Bind(lib.Receive, "Receive");
        lib.Bind(lib.ReceiveEx, "ReceiveEx");
        lib.Bind(lib.ReleaseData, "ReleaseData");
        lib.Bind(lib.UnInit, "UnInit");
        return lib;
    }();
    return library;
}

// The value -100 is used by no frame that the tests check field by field, so an output the library
// failed to write stands out in the comparison.
struct Message {
    int result = TCP_ERR_NO_FRAME;
    int command = -100, type = -100, param1 = -100, param2 = -100, param3 = -100;
    std::string payload;
    bool dataWasNull = false;
};

// Upper bound for the polling helpers; it is reached only when something expected does not arrive.
constexpr auto kPatience = std::chrono::seconds(10);

// Polls until the receive call gives something other than "nothing complete yet". Receiving is
// polling by design, so the test polls too; the payload is copied and released at once.
Message ReceiveNext(int handle)
{
    Message message;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (true) {
        void* data = reinterpret_cast<void*>(0x1);  // must be overwritten
        int length = -1;
        // The library passes the command before the type, the reverse of the order in Frame.
        message.result = Lib().ReceiveEx(handle, &message.command, &message.type, &message.param1, &message.param2, &data,
                                         &length, &message.param3);
        if (message.result == TCP_OK) {
            // Noted before ReleaseData, which sets the pointer to null in either case and would
            // hide the difference between an empty payload and a real one.
            message.dataWasNull = data == nullptr;
            if (data != nullptr && length > 0) {
                message.payload.assign(static_cast<char*>(data), static_cast<size_t>(length));
            }
            Lib().ReleaseData(&data);
            EXPECT_EQ(data, nullptr);
            return message;
        }
        // The clock is looked at after the call, so at least one attempt is made. On time-out the
        // caller gets the last "no frame" or "partial" result and its assertion on the result
        // fails.
        if ((message.result != TCP_ERR_NO_FRAME && message.result != TCP_ERR_PARTIAL_FRAME) ||
            std::chrono::steady_clock::now() > deadline) {
            return message;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Polls until the receive call returns `expected` (or something unexpected: returned as is).
int WaitForResult(int handle, int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (true) {
        void* data = nullptr;
        int length = 0;
        const int result = Lib().Receive(handle, nullptr, nullptr, &data, &length);
        // Releases whatever came with this call; the pointer is null when there was none, which
        // ReleaseData accepts. A complete frame met while waiting is thus dropped, and its TCP_OK
        // is returned as the unexpected result.
        Lib().ReleaseData(&data);
        if (result == expected || (result != TCP_ERR_NO_FRAME && result != TCP_ERR_PARTIAL_FRAME) ||
            std::chrono::steady_clock::now() > deadline) {
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Gives each test one connected handle and the server's end of the same connection. Init can
// succeed before Accept is called on the same thread because the kernel completes the connection
// in the listen queue.
class WireletHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Lib().handle, nullptr);
        m_handle = Lib().Init("127.0.0.1", m_server.Port());
        ASSERT_GT(m_handle, 0);
        m_peer = m_server.Accept();
        ASSERT_TRUE(m_peer.Valid());
    }
    // UnInit also answers nonzero for a handle that is already closed, so a test may close
    // m_handle itself.
    void TearDown() override { EXPECT_NE(Lib().UnInit(m_handle), 0); }

    LoopbackServer m_server;
    PeerSocket m_peer;
    int m_handle = 0;
};

// Reads the dynamic symbol table with nm. Comparing whole sets catches a missing function as well
// as an extra symbol that leaks out of the library.
TEST(WireletExportsTest, ExactlyTheNineFunctionsAreExported)
{
    FILE* pipe = popen("nm -D --defined-only " WIRELET_LIBRARY, "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], kind[8], name[256];
        // A defined symbol is printed as address, kind and name. Each width is one less than its
        // buffer, leaving room for the terminating zero.
        if (std::sscanf(line, "%63s %7s %255s", address, kind, name) == 3) {
            names.insert(name);
        }
    }
    // pclose returns the exit status of the command, so a failed or absent nm does not pass for an
    // empty list.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"Init", "ModuleType", "ModuleVersion", "Receive", "ReceiveEx", "ReleaseData",
                                            "Send", "SendEx", "UnInit"}));
}

TEST(WireletExportsTest, ModuleInfoHandlesAndConnectFailures)
{
    ASSERT_NE(Lib().handle, nullptr);
    EXPECT_EQ(Lib().ModuleType(), 1);
    EXPECT_EQ(Lib().ModuleVersion(), 25);
    // Zero, a negative number and a large number that Init has not returned here. The calls that
    // send or receive must name the bad handle, whereas UnInit still reports success with a
    // nonzero value.
    for (int handle : {0, -5, 987654}) {
        void* data = nullptr;
        int length = 0, param3 = 0;
        EXPECT_EQ(Lib().Send(handle, 1, 1, "x", 1), TCP_ERR_BAD_HANDLE);
        EXPECT_EQ(Lib().SendEx(handle, 1, 1, "x", 1, 0, 0, 0), TCP_ERR_BAD_HANDLE);
        EXPECT_EQ(Lib().Receive(handle, nullptr, nullptr, &data, &length), TCP_ERR_BAD_HANDLE);
        EXPECT_EQ(Lib().ReceiveEx(handle, nullptr, nullptr, nullptr, nullptr, &data, &length, &param3), TCP_ERR_BAD_HANDLE);
        EXPECT_NE(Lib().UnInit(handle), 0);
    }
    // Both a null argument and a pointer to null must be accepted, since callers release without
    // checking first.
    Lib().ReleaseData(nullptr);
    void* none = nullptr;
    Lib().ReleaseData(&none);

    int closedPort = 0;
    {
        // Leaving the block closes the listener, so the port is known but nobody listens on it any
        // more.
        LoopbackServer gone;
        closedPort = gone.Port();
    }
    EXPECT_EQ(Lib().Init("127.0.0.1", closedPort), TCP_ERR_CONNECT);
    // Above the 16-bit range of ports. Cut down to 16 bits it would become 70000 - 65536 = 4464
    // and the connection would go to an unrelated port.
    EXPECT_EQ(Lib().Init("127.0.0.1", 70000), TCP_ERR_CONNECT);
    EXPECT_EQ(Lib().Init(nullptr, 80), TCP_ERR_CONNECT);

    LoopbackServer server;
    const int handle = Lib().Init("localhost", server.Port());  // a name, not an address
    ASSERT_GT(handle, 0);
    EXPECT_NE(Lib().UnInit(handle), 0);
    EXPECT_NE(Lib().UnInit(handle), 0);  // already closed: nothing happens
    EXPECT_EQ(Lib().Send(handle, 1, 1, "x", 1), TCP_ERR_BAD_HANDLE);
}

// Compares the raw bytes at the peer with independently built frames. Send takes command then
// type, so Send(7, 2) matches Frame(2, 7). The read sizes are the 36 header bytes plus the
// payload: 41, 36 and 39.
TEST_F(WireletHostTest, SendWritesExactFrames)
{
    EXPECT_EQ(Lib().Send(m_handle, 7, 2, "hello", 5), TCP_OK);
    EXPECT_EQ(m_peer.Read(41), FrameBytes(Frame(2, 7, "hello")));
    EXPECT_EQ(Lib().Send(m_handle, 9, 4, nullptr, 0), TCP_OK);
    EXPECT_EQ(m_peer.Read(36), FrameBytes(Frame(4, 9, "")));
    EXPECT_EQ(Lib().SendEx(m_handle, 1, 2, "abc", 3, 10, -20, 30), TCP_OK);
    EXPECT_EQ(m_peer.Read(39), FrameBytes(Frame(2, 1, "abc", 10, -20, 30)));

    std::string big(5121, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        // Neighbouring bytes differ and the pattern repeats only after 256 bytes (0, 31, 62 and so
        // on, modulo 256), so lost or shifted bytes show up in the comparison.
        big[i] = static_cast<char>(i * 31);
    }
    EXPECT_EQ(Lib().Send(m_handle, 3, 3, big.data(), static_cast<int>(big.size())), TCP_OK);
    EXPECT_EQ(m_peer.Read(36 + 5121), FrameBytes(Frame(3, 3, big)));

    // A null pointer is valid only together with length 0, as in the empty frame above; with
    // length 5 it must be refused, and so must a negative length.
    EXPECT_EQ(Lib().SendEx(m_handle, 1, 1, nullptr, 5, 0, 0, 0), TCP_ERR_SEND);
    EXPECT_EQ(Lib().SendEx(m_handle, 1, 1, "x", -1, 0, 0, 0), TCP_ERR_SEND);
}

TEST_F(WireletHostTest, ReceivesFramesSplitAnywhere)
{
    void* data = nullptr;
    int length = 0;
    EXPECT_EQ(Lib().Receive(m_handle, nullptr, nullptr, &data, &length), TCP_ERR_NO_FRAME);

    // A header and part of the payload: partial until the rest arrives.
    const std::string first = FrameBytes(Frame(5, 6, "0123456789", 1, 2, 3));
    // The 36 header bytes and "0123"; the other six payload bytes follow only after the partial
    // state was seen.
    ASSERT_TRUE(m_peer.Write(first.substr(0, 40)));
    // The bytes need a moment to arrive, so "no frame" may come first and is polled past.
    EXPECT_EQ(WaitForResult(m_handle, TCP_ERR_PARTIAL_FRAME), TCP_ERR_PARTIAL_FRAME);
    ASSERT_TRUE(m_peer.Write(first.substr(40)));
    Message message = ReceiveNext(m_handle);
    ASSERT_EQ(message.result, TCP_OK);
    EXPECT_EQ(message.payload, "0123456789");
    EXPECT_EQ(message.type, 5);
    EXPECT_EQ(message.command, 6);
    EXPECT_EQ(message.param1, 1);
    EXPECT_EQ(message.param2, 2);
    EXPECT_EQ(message.param3, 3);

    // Two frames in one write come out of two receive calls.
    ASSERT_TRUE(m_peer.Write(FrameBytes(Frame(1, 1, "a")) + FrameBytes(Frame(2, 2, "b"))));
    EXPECT_EQ(ReceiveNext(m_handle).payload, "a");
    EXPECT_EQ(ReceiveNext(m_handle).payload, "b");

    // Many frames written in pieces of random size, some a single byte.
    std::mt19937 random(12345);
    std::vector<FrameSpec> frames;
    std::string stream;
    for (int i = 0; i < 40; ++i) {
        // Lengths run from 0 to 6999, so an empty payload is possible among them.
        std::string payload(random() % 7000, '\0');
        for (char& c : payload) {
            c = static_cast<char>(random());
        }
        frames.push_back(Frame(i, i + 1, payload, i * 2, i * 3, i * 4));
        stream += FrameBytes(frames.back());
    }
    // Writing needs its own thread: the socket buffers may not hold the whole stream, and a writer
    // on this thread would then block before anything is received. The generator is shared without
    // a lock, which works because this thread no longer uses it once the writer has started.
    std::thread writer([&] {
        size_t offset = 0;
        while (offset < stream.size()) {
            // About a third of the pieces are one byte long, the others 1 to 9000 bytes. As a
            // frame has at most 36 + 6999 = 7035 bytes, a large piece can also span several
            // frames.
            const size_t piece = std::min<size_t>(stream.size() - offset, random() % 3 == 0 ? 1 : random() % 9000 + 1);
            ASSERT_TRUE(m_peer.Write(stream.substr(offset, piece)));
            offset += piece;
        }
    });
    // Frames must come out in the order they were written; a lost or doubled one would shift the
    // remaining comparisons.
    for (const FrameSpec& expected : frames) {
        message = ReceiveNext(m_handle);
        ASSERT_EQ(message.result, TCP_OK);
        EXPECT_EQ(message.type, expected.type);
        EXPECT_EQ(message.command, expected.command);
        EXPECT_EQ(message.param3, expected.param3);
        EXPECT_EQ(message.payload, expected.payload);
    }
    writer.join();
}

TEST_F(WireletHostTest, EmptyPayloadAndRequiredOutputs)
{
    ASSERT_TRUE(m_peer.Write(FrameBytes(Frame(8, 9, ""))));
    const Message message = ReceiveNext(m_handle);
    ASSERT_EQ(message.result, TCP_OK);
    // An empty payload is reported as a null pointer, so a host must check before it reads.
    EXPECT_TRUE(message.dataWasNull);
    EXPECT_EQ(message.command, 9);

    int length = 0, param3 = 0;
    void* data = nullptr;
    // The handle is good here. A missing data, length or param3 output is reported with the same
    // code as a bad handle, and the last call shows that command, type and the first two
    // parameters may be null.
    EXPECT_EQ(Lib().Receive(m_handle, nullptr, nullptr, nullptr, &length), TCP_ERR_BAD_HANDLE);
    EXPECT_EQ(Lib().Receive(m_handle, nullptr, nullptr, &data, nullptr), TCP_ERR_BAD_HANDLE);
    EXPECT_EQ(Lib().ReceiveEx(m_handle, nullptr, nullptr, nullptr, nullptr, &data, &length, nullptr), TCP_ERR_BAD_HANDLE);
    EXPECT_EQ(Lib().ReceiveEx(m_handle, nullptr, nullptr, nullptr, nullptr, &data, &length, &param3), TCP_ERR_NO_FRAME);
}

// The whole sequence goes out in one write, and the results must keep its order. Stray bytes and
// rejected headers are passed over silently, while an error frame and a frame with an unknown
// checksum each take one receive call that returns TCP_ERR_PEER_ERROR. After each of them the next
// good frame must still be found.
TEST_F(WireletHostTest, StrayBytesRejectedHeadersAndPeerErrors)
{
    FrameSpec unknownChecksum = Frame(1, 1, "dropped");
    unknownChecksum.checksumType = 4;
    // The explicit length 3 keeps the zero byte in the middle of the string.
    ASSERT_TRUE(m_peer.Write(std::string("\x55\x00\xAA", 3) + LengthOnlyHeader(-1) + LengthOnlyHeader(0x7FFFFFF0) +
                             FrameBytes(Frame(1, 2, "after stray bytes")) + ErrorFrameBytes(-42) +
                             FrameBytes(Frame(1, 3, "after error frame")) + FrameBytes(unknownChecksum) +
                             FrameBytes(Frame(1, 4, "after unknown checksum"))));
    EXPECT_EQ(ReceiveNext(m_handle).payload, "after stray bytes");
    EXPECT_EQ(ReceiveNext(m_handle).result, TCP_ERR_PEER_ERROR);
    EXPECT_EQ(ReceiveNext(m_handle).payload, "after error frame");
    EXPECT_EQ(ReceiveNext(m_handle).result, TCP_ERR_PEER_ERROR);
    EXPECT_EQ(ReceiveNext(m_handle).payload, "after unknown checksum");
}

TEST_F(WireletHostTest, PeerThatClosesIsDetectedAfterItsFrames)
{
    const std::string last = FrameBytes(Frame(1, 1, "last words"));
    // One whole frame, then 20 of the 36 header bytes of another that will never be completed.
    ASSERT_TRUE(m_peer.Write(last + last.substr(0, 20)));
    m_peer.Close();
    const Message message = ReceiveNext(m_handle);
    ASSERT_EQ(message.result, TCP_OK);
    EXPECT_EQ(message.payload, "last words");
    // The loss of the connection has to win over the unfinished frame in the end; a lasting
    // "partial" would leave the host polling without end. The second wait checks that the state
    // persists once it was reported.
    EXPECT_EQ(WaitForResult(m_handle, TCP_ERR_DISCONNECTED), TCP_ERR_DISCONNECTED);
    EXPECT_EQ(WaitForResult(m_handle, TCP_ERR_DISCONNECTED), TCP_ERR_DISCONNECTED);
}

TEST_F(WireletHostTest, PeerThatResetsIsDetected)
{
    m_peer.Reset();
    // Waiting for the disconnect first makes the following Send certain to meet a dead connection.
    // It reports a send error and not a bad handle, because the handle stays valid until UnInit.
    EXPECT_EQ(WaitForResult(m_handle, TCP_ERR_DISCONNECTED), TCP_ERR_DISCONNECTED);
    EXPECT_EQ(Lib().Send(m_handle, 1, 1, "x", 1), TCP_ERR_SEND);
}

// Four threads send on one handle. The thread number is the command and also selects the letter
// that fills the payload, so bytes of two frames mixed on the wire show up as a foreign letter or
// a shifted header.
TEST_F(WireletHostTest, ConcurrentSendsKeepFramesWhole)
{
    constexpr int kThreads = 4;
    constexpr int kFrames = 15;
    constexpr int kPayload = 7000;  // two pieces each
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([this, t] {
            const std::string payload(kPayload, static_cast<char>('A' + t));
            for (int i = 0; i < kFrames; ++i) {
                EXPECT_EQ(Lib().Send(m_handle, t, i, payload.data(), kPayload), TCP_OK);
            }
        });
    }
    int perThread[kThreads] = {};
    for (int i = 0; i < kThreads * kFrames; ++i) {
        // All frames have the same size, so the stream can be cut without parsing as long as no
        // sender breaks into the frame of another.
        const std::string frame = m_peer.Read(36 + kPayload);
        ASSERT_EQ(frame.size(), 36u + kPayload);
        // Offset 8 holds the low byte of the command, enough for the values 0 to 3.
        const int command = static_cast<unsigned char>(frame[8]);
        ASSERT_LT(command, kThreads);
        // For command 2, for example, the payload must be 7000 times 'C'.
        EXPECT_EQ(frame.substr(36), std::string(kPayload, static_cast<char>('A' + command)));
        ++perThread[command];
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    for (int count : perThread) {
        EXPECT_EQ(count, kFrames);
    }
}

// Closes a handle while another thread calls Receive on it in a tight loop. The frame may or may
// not be received before the close, so nothing is asserted about it; what counts is that the
// poller then gets the bad-handle result within the time limit.
TEST_F(WireletHostTest, UnInitWhileAnotherThreadReceives)
{
    std::atomic<bool> sawBadHandle{false};
    std::thread poller([&] {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            void* data = nullptr;
            int length = 0;
            const int result = Lib().Receive(m_handle, nullptr, nullptr, &data, &length);
            Lib().ReleaseData(&data);
            if (result == TCP_ERR_BAD_HANDLE) {
                sawBadHandle = true;
                return;
            }
        }
    });
    ASSERT_TRUE(m_peer.Write(FrameBytes(Frame(1, 1, "in flight"))));
    EXPECT_NE(Lib().UnInit(m_handle), 0);
    // The poller uses the fixture's handle and must have ended before the test object goes away.
    poller.join();
    EXPECT_TRUE(sawBadHandle);
}

// Four clients open six connections each, one after the other, so up to four are open at a time
// and the server accepts 24 in total. Each message names its thread and round, which reveals an
// answer delivered to the wrong handle.
TEST(WireletManyTest, ManyConnectionsFromSeveralThreads)
{
    ASSERT_NE(Lib().handle, nullptr);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 6;
    LoopbackServer server;
    // The server echoes one frame back on every connection it accepts.
    std::thread echo([&] {
        std::vector<std::thread> peers;
        for (int i = 0; i < kThreads * kPerThread; ++i) {
            PeerSocket peer = server.Accept();
            ASSERT_TRUE(peer.Valid());
            // The socket is moved into the closure because PeerSocket cannot be copied; mutable is
            // needed as Read and Write change it.
            peers.emplace_back([p = std::move(peer)]() mutable {
                std::string header = p.Read(36);
                ASSERT_EQ(header.size(), 36u);
                // The payload length is stored with its lowest byte first at offset 24. Two bytes
                // are enough for these short texts: "client 0 message 0" has 18 bytes, giving 18
                // and 0.
                const int length = static_cast<unsigned char>(header[24]) | (static_cast<unsigned char>(header[25]) << 8);
                const std::string payload = p.Read(static_cast<size_t>(length));
                p.Write(header + payload);
                // The client sends nothing more, so this returns when it closes; the echoing side
                // thereby does not close first.
                p.Read(1);  // until the client closes
            });
        }
        for (std::thread& peer : peers) {
            peer.join();
        }
    });
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&server, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const int handle = Lib().Init("127.0.0.1", server.Port());
                ASSERT_GT(handle, 0);
                const std::string payload = "client " + std::to_string(t) + " message " + std::to_string(i);
                EXPECT_EQ(Lib().SendEx(handle, t, i, payload.data(), static_cast<int>(payload.size()), 1, 2, 3), TCP_OK);
                const Message message = ReceiveNext(handle);
                EXPECT_EQ(message.result, TCP_OK);
                EXPECT_EQ(message.payload, payload);
                EXPECT_EQ(message.command, t);
                EXPECT_EQ(message.param3, 3);
                EXPECT_NE(Lib().UnInit(handle), 0);
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    // Joined after the clients, since the echo threads wait for them to close their connections.
    echo.join();
}

// Each payload alone is larger than the limit of 6000 bytes, so a frame above the limit must still
// get through, and reading has to resume each time the queue is emptied. The stream is 1,203,930
// bytes long in total.
TEST(WireletManyTest, BoundedQueueLosesNothing)
{
    ASSERT_NE(Lib().handle, nullptr);
    // Set only around Init, so that connections opened later in this process do not get the small
    // limit.
    setenv("WIRELET_MAX_QUEUED_BYTES", "6000", 1);
    LoopbackServer server;
    const int handle = Lib().Init("127.0.0.1", server.Port());
    unsetenv("WIRELET_MAX_QUEUED_BYTES");
    ASSERT_GT(handle, 0);
    PeerSocket peer = server.Accept();
    std::string stream;
    std::vector<std::string> payloads;
    for (int i = 0; i < 60; ++i) {
        // Letters repeat after 26 frames, but the length grows by one each time, so no two
        // payloads are equal.
        payloads.emplace_back(20000 + i, static_cast<char>('a' + i % 26));
        stream += FrameBytes(Frame(0, i, payloads.back()));
    }
    // The writer blocks while the client stops reading; it goes on as frames are received.
    std::thread writer([&] { EXPECT_TRUE(peer.Write(stream)); });
    for (int i = 0; i < 60; ++i) {
        const Message message = ReceiveNext(handle);
        ASSERT_EQ(message.result, TCP_OK);
        EXPECT_EQ(message.command, i);
        // Command and payload must follow in the order of writing, which shows a frame lost or
        // repeated while the reader was held back.
        EXPECT_EQ(message.payload, payloads[static_cast<size_t>(i)]);
    }
    writer.join();
    EXPECT_NE(Lib().UnInit(handle), 0);
}

}  // namespace
