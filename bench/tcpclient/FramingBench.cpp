// Frame reassembly: a stream of 64 KiB frames fed in socket-sized pieces (5120 bytes) through
// the framing object, each payload copied out and freed as a host would, against memcpy of the
// same bytes (counter "x_memcpy": how many memcpys of the stream one reassembly costs).
#include "tcpclient/ProtocolFactory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace wirelet;

namespace {

// Builds a stream of whole frames once, then replays it in each benchmark iteration through a
// separate factory that is set up a single time. MakeStream wraps the payloads with its own
// builder, and Reassemble alternates between parsing a header and appending a body until the
// stream is used up. The factory keeps its state between replays, so the stream must end on a
// frame boundary for the next replay to start at a header.
constexpr int kPayload = 64 * 1024;
constexpr int kFrames = 64;

std::string MakeStream()
{
    ProtocolFactory builder(kPayload);
    builder.RegisterDefaults();
    const std::string payload(kPayload, 'p');
    std::string stream;
    for (int i = 0; i < kFrames; ++i) {
        const int typeAndCommand[2] = {1, i};
        const int params[2] = {0, 0};
        builder.BuildHeader(typeAndCommand, params, 0, payload.data(), kPayload, 0);
        void* frame = nullptr;
        int length = 0;
        builder.Protocol(kProtocolVersion1)->Output(&frame, &length);
        // Append copies the frame into the stream, so it has to come before ReleaseOutput gives
        // the buffer back.
        stream.append(static_cast<char*>(frame), static_cast<size_t>(length));
        builder.ReleaseOutput(&frame);
    }
    return stream;
}

// Returns the number of frames delivered.
int Reassemble(ProtocolFactory& factory, const std::string& stream)
{
    int delivered = 0;
    // Lives outside the piece loop because a frame spans many pieces: at 5120 bytes a piece, a
    // 65536-byte payload needs at least 13.
    bool inPayload = false;
    for (size_t start = 0; start < stream.size(); start += kPieceBytes) {
        const char* piece = stream.data() + start;
        const int size = static_cast<int>(std::min<size_t>(kPieceBytes, stream.size() - start));
        int offset = 0;
        while (offset < size) {
            int consumed = 0;
            const int available = size - offset;
            if (!inPayload) {
                int error = 0;
                const int result = factory.ParseHeader(piece + offset, &available, &consumed, &error);
                // Any other result leaves the state at the header, so the next bytes go to
                // ParseHeader again.
                inPayload = result == FRAME_COMPLETE || result == FRAME_COMPLETE_WITH_REST;
            } else {
                const int result = factory.AppendBody(piece + offset, available, &consumed);
                if (result == FRAME_COMPLETE || result == FRAME_COMPLETE_WITH_REST) {
                    void* data = nullptr;
                    int length = 0;
                    factory.Protocol(kProtocolVersion1)->Output(&data, &length);
                    // With null instead of the buffer's address, the payload stays with this
                    // function, which frees it below; MakeStream hands its frame back through the
                    // same call.
                    factory.ReleaseOutput(nullptr);
                    benchmark::DoNotOptimize(data);
                    std::free(data);
                    inPayload = false;
                    ++delivered;
                }
            }
            // One piece can hold the end of a payload and the start of the next header, so parsing
            // resumes at the first unconsumed byte.
            offset += consumed;
        }
    }
    return delivered;
}

void BM_Reassembly(benchmark::State& state)
{
    const std::string stream = MakeStream();
    std::vector<char> target(stream.size());
    ProtocolFactory factory(kPayload);
    factory.RegisterDefaults();
    double anchorSeconds = 0;
    double workSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Reassemble(factory, stream));
        workSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Keeps the memcpy out of the reported time; it runs once per replay, so both sums cover
        // the same number of rounds.
        state.PauseTiming();
        const auto begin = std::chrono::steady_clock::now();
        std::memcpy(target.data(), stream.data(), stream.size());
        benchmark::ClobberMemory();
        anchorSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["memcpy_ns"] = benchmark::Counter(anchorSeconds * 1e9 / static_cast<double>(state.iterations()));
    // The ratio of the sums equals the ratio of the averages: 6 ms of work over 2 ms of copying
    // gives 3.0.
    state.counters["x_memcpy"] = anchorSeconds > 0 ? workSeconds / anchorSeconds : 0.0;
}
BENCHMARK(BM_Reassembly)->Unit(benchmark::kMicrosecond);

}  // namespace
