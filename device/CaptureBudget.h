#pragma once

#include <atomic>
#include <chrono>

namespace Tessaryn {

// Spaces captures so that the program's processor time stays within a share of one core: the
// time from one arm to the next is at least the processor time the whole process spent per
// capture (smoothed over a few captures) divided by the share. Small frames, whose work is
// light, are left to the capture floor; long records on several channels come less often
// instead of keeping a core busy, and every captured frame still reaches every stage.
class CaptureBudget {
public:
    // The share of one core the program may take with the instrument running.
    static constexpr double kDefaultShare = 0.22;
    // The longest spacing the budget asks for: a moment of heavy work elsewhere (an export, a
    // resized window) delays the next capture at most this long.
    static constexpr std::chrono::milliseconds kLongestPeriod{1000};

    // A new run: what earlier runs cost tells nothing of this one.
    void Restart();
    // A capture was armed, with the process's processor time at that moment.
    void Armed(std::chrono::nanoseconds processCpu);
    // The shortest time from the last arm to the next that keeps the process within its share.
    std::chrono::microseconds Period() const;

    // 0 or below: no budget (tests and benchmarks of the pipeline's own speed).
    void SetShare(double share) { m_share = share; }
    double Share() const { return m_share; }

    // The process's processor time so far, all threads.
    static std::chrono::nanoseconds ProcessCpuTime();

private:
    std::atomic<double> m_share{kDefaultShare};
    bool m_armedBefore = false;
    std::chrono::nanoseconds m_lastCpu{0};
    double m_cpuPerCapture = 0.0; // seconds, smoothed; 0 until two arms were seen
};

} // namespace Tessaryn
