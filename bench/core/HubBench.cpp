// The hub's cost: frames per second through the whole start/step barrier, and the wake
// latency of a broadcast to workers, with 1, 6 and 12 subscribers on their own threads.
// Each figure is printed beside an anchor measured in the same run:
//   frames: memcpy of one frame (4 channels x 10000 floats) - "anchor_ns" and "x_anchor";
//   wake:   one round trip of a bare condition-variable ping-pong between two threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/IThread.h"
#include "core/OscControl.h"

using namespace Tessaryn;

namespace {

constexpr std::size_t kFrameFloats = 4 * 10000;
constexpr int kFramesPerIteration = 50;
constexpr int kWakeMessage = 40;

// A stage that answers every phase from its worker. The acquiring stage publishes a frame per
// MSG_ACQUIRE; between benchmark iterations it parks in its step until asked for more frames.
class BenchStage : public CSubscriber, public CIThread {
public:
    BenchStage(COscControl& hub, int category, bool acquires) : m_hub(hub), m_category(category), m_acquires(acquires) {}
    ~BenchStage() override { EndWorker(); }

    int OnMessage(const OscMessage* message) override
    {
        if (message->category == MSG_CAT_UI) {
            if (message->type == MSG_START) {
                Wake();
            } else if (message->type == MSG_STOP) {
                SignalStop();
            } else if (message->type == MSG_ABORT) {
                m_go.Set();
            } else if (message->type == MSG_ACQUIRE && m_acquires) {
                SignalProcess();
            }
        } else if (message->category == MSG_CAT_ACQUISITION && message->type == MSG_ACQ_FRAME && !m_acquires) {
            SignalProcess();
        } else if (message->type == kWakeMessage) {
            m_wake = true;
            SignalProcess();
        }
        return 0;
    }

    // Runs `frames` more frames through the hub and waits until they are done.
    void RunFrames(int frames)
    {
        m_remaining = frames;
        m_go.Set();
        m_done.Wait();
        m_done.Reset();
    }

    std::atomic<int>* wakeCountdown = nullptr;
    Platform::Event* wakeDone = nullptr;

protected:
    void OnStart() override { m_hub.Acknowledge(*this, m_category, MSG_ACK_STARTED); }
    void OnStop() override { m_hub.Acknowledge(*this, m_category, MSG_ACK_STOPPED); }
    void OnProcess() override
    {
        if (m_wake.exchange(false)) {
            if (wakeCountdown->fetch_sub(1) == 1) {
                wakeDone->Set();
            }
            return;
        }
        if (m_acquires) {
            if (m_remaining == 0) {
                m_go.Wait();
            }
            m_go.Reset();
            const OscMessage frame = MakeMessage(MSG_CAT_ACQUISITION, MSG_ACQ_FRAME);
            m_hub.OnMessage(&frame);
        }
        m_hub.Acknowledge(*this, m_category, MSG_ACK_FRAME_DONE);
        if (m_acquires && m_remaining > 0 && --m_remaining == 0) {
            m_done.Set();
        }
    }

private:
    COscControl& m_hub;
    const int m_category;
    const bool m_acquires;
    std::atomic<int> m_remaining{0};
    std::atomic<bool> m_wake{false};
    Platform::Event m_go;
    Platform::Event m_done;
};

struct BenchHub {
    explicit BenchHub(int subscribers)
    {
        for (int i = 0; i < subscribers; ++i) {
            stages.push_back(std::make_unique<BenchStage>(hub, i == 0 ? MSG_CAT_ACQUISITION : MSG_CAT_VIEW, i == 0));
            hub.Subscribe(stages.back().get(), true);
        }
    }
    ~BenchHub()
    {
        if (!hub.IsStopped()) {
            hub.Command(OSC_CMD_STOP); // the abort releases the parked step
        }
        // Once unsubscribed no delivery reaches a stage, so its worker can end safely.
        for (auto& stage : stages) {
            hub.Unsubscribe(stage.get(), true);
        }
        stages.clear();
    }
    COscControl hub;
    std::vector<std::unique_ptr<BenchStage>> stages;
};

// Nanoseconds per memcpy of one frame, measured once per run.
double MemcpyFrameNs()
{
    static const double ns = [] {
        std::vector<float> from(kFrameFloats, 1.0f), to(kFrameFloats);
        constexpr int reps = 2000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i) {
            std::memcpy(to.data(), from.data(), kFrameFloats * sizeof(float));
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / reps;
    }();
    return ns;
}

// Nanoseconds per round trip of a condition-variable ping-pong, measured once per run.
double PingPongNs()
{
    static const double ns = [] {
        std::mutex m;
        std::condition_variable cv;
        int turn = 0;
        constexpr int reps = 20000;
        std::thread partner([&] {
            for (int i = 0; i < reps; ++i) {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return turn == 1; });
                turn = 0;
                cv.notify_all();
            }
        });
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i) {
            std::unique_lock lock(m);
            turn = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return turn == 0; });
        }
        const double total = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        partner.join();
        return total / reps;
    }();
    return ns;
}

void BM_HubFrameCycle(benchmark::State& state)
{
    const int subscribers = static_cast<int>(state.range(0));
    const double anchor = MemcpyFrameNs();
    BenchHub bench(subscribers);
    BenchStage& acquirer = *bench.stages.front();
    bench.hub.Command(OSC_CMD_START);
    acquirer.RunFrames(1); // the start barrier is behind us
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        acquirer.RunFrames(kFramesPerIteration);
    }
    const double elapsedNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double>(state.iterations()) * kFramesPerIteration;
    state.counters["frames_per_s"] = frames * 1e9 / elapsedNs;
    state.counters["ns_per_frame"] = elapsedNs / frames;
    state.counters["anchor_ns"] = anchor; // memcpy of one frame
    state.counters["x_anchor"] = elapsedNs / frames / anchor;
}
BENCHMARK(BM_HubFrameCycle)->Arg(1)->Arg(6)->Arg(12)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HubWakeLatency(benchmark::State& state)
{
    const int subscribers = static_cast<int>(state.range(0));
    const double anchor = PingPongNs();
    BenchHub bench(subscribers);
    std::atomic<int> countdown{0};
    Platform::Event done;
    for (auto& stage : bench.stages) {
        stage->wakeCountdown = &countdown;
        stage->wakeDone = &done;
    }
    const OscMessage wake = MakeMessage(MSG_CAT_VIEW, kWakeMessage);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        countdown = subscribers;
        bench.hub.OnMessage(&wake); // delivered to every subscriber, each wakes its worker
        done.Wait();
        done.Reset();
    }
    const double elapsedNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double latency = elapsedNs / static_cast<double>(state.iterations());
    state.counters["wake_ns"] = latency;
    state.counters["anchor_ns"] = anchor; // one condition-variable ping-pong round trip
    state.counters["x_anchor"] = latency / anchor;
}
BENCHMARK(BM_HubWakeLatency)->Arg(1)->Arg(6)->Arg(12)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
