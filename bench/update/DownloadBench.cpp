// A verified download of 64 MiB from a loopback server (libcurl, SHA-256 while the bytes arrive,
// size and digest check, rename, digest recorded) against the bare anchor measured in the same
// run: the same bytes read from a plain socket and written to a file. "x_socket_copy" is the
// ratio (1.0: as fast as copying the socket into a file).
#include "update/DownloadManager.h"

#include "core/Sha256.h"
#include "tour/LoopbackUpdateService.h"
#include "tests/update/UpdateTestSupport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

using namespace Tessaryn;
using namespace Tessaryn::Update;
using namespace Tessaryn::Update::Testing;

namespace {

// Times downloads through DownloadManager and, after each one, a raw socket read of the same
// resource from the same in-process server. The payload, its digest and the configuration file are
// prepared before the loop, so hashing the expected value is not part of the measured work. Two
// running sums, work and anchor, collect the seconds of the two paths and become the counters at
// the end. Everything on disk lives in one temporary folder named after the process id, which is
// removed last.
constexpr std::size_t kBytes = std::size_t(64) << 20;

std::string Payload()
{
    // A fixed seed gives the same bytes, and so the same digest, in every run; the cast keeps the
    // low 8 bits of each random number.
    std::string s(kBytes, '\0');
    std::mt19937 rng(7);
    for (char& c : s)
        c = char(rng());
    return s;
}

// GET over a plain socket, body written to the file as it arrives (no checks at all).
double SocketToFileSeconds(int port, const std::filesystem::path& file)
{
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        // A failed connect adds nothing to the anchor sum; if the sum stays at zero, the ratio is
        // reported as 0.0 instead of being divided.
        return 0;
    }
    const std::string request = "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), 0);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::vector<char> buffer(1 << 16);
    bool body = false;
    std::string head;
    // The reply's length is not parsed: the loop ends when the server closes the connection or
    // recv fails.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (body) {
            std::fwrite(buffer.data(), 1, std::size_t(n), out);
            continue;
        }
        // Header bytes are gathered across reads, since the blank line that ends them may be split
        // between two.
        head.append(buffer.data(), std::size_t(n));
        if (const auto end = head.find("\r\n\r\n"); end != std::string::npos) {
            body = true;
            // The read that completes the header may already carry body bytes. With 1000 bytes
            // gathered and the blank line found at 200, the 796 bytes from offset 204 are written.
            std::fwrite(head.data() + end + 4, 1, head.size() - end - 4, out);
        }
    }
    // Closing flushes the buffered tail, so that write is counted before the clock is read.
    std::fclose(out);
    ::close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_VerifiedDownload64MiB(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("tessaryn-bench-update-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string payload = Payload();
    LoopbackHttpServer server;
    server.Set("/big.bin", HttpReply{200, payload});
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before the manager is given the path.
    std::ofstream(folder / "NetServer.config") << "[Server]\nBaseUrl=" << server.Url("") << "\nAllowHttp=1\n";
    auto digests = std::make_shared<VerifiedDigestStore>(folder / "digests.txt");
    DownloadManager manager(folder / "NetServer.config", digests);
    const UpdateFile file{std::filesystem::path(server.Url("/big.bin")).wstring(), Sha256Hex(payload), payload.size()};
    double work = 0, anchor = 0;
    int round = 0;
    for (auto _ : state) {
        // A new sink per round keeps a completion recorded earlier from satisfying this round's
        // wait.
        auto sink = std::make_shared<RecordingSink>();
        manager.SetSink(sink);
        // Numbered names (big0.bin, big1.bin, ...) give each round a target that no earlier round
        // has used.
        const auto target = folder / ("big" + std::to_string(round++) + ".bin");
        const auto t0 = std::chrono::steady_clock::now();
        if (manager.StartDownload(file, target) != 0 || !sink->WaitFor(WM_DL_DONE, 1, std::chrono::seconds(60))) {
            state.SkipWithError("the download did not finish");
            break;
        }
        work += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        anchor += SocketToFileSeconds(server.Port(), folder / "copy.bin");
        std::filesystem::remove(target);
    }
    // Also reached after a failed round; downloads are stopped before the folder they write into
    // is deleted.
    manager.StopDownloads();
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
    state.counters["socket_copy_ms"] = anchor * 1e3 / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["x_socket_copy"] = anchor > 0 ? work / anchor : 0.0;
}
// The benchmark thread spends the download waiting on the sink, so wall time is reported rather
// than its CPU time.
BENCHMARK(BM_VerifiedDownload64MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
