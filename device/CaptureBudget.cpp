#include "device/CaptureBudget.h"

#include <algorithm>
#include <ctime>

namespace Tessaryn {

namespace {
// Each capture's own cost moves the smoothed figure by a quarter: a steady load is followed
// within a few captures, one expensive frame does not halve the rate.
constexpr double kNewWeight = 0.25;
} // namespace

void CaptureBudget::Restart()
{
    m_armedBefore = false;
    m_cpuPerCapture = 0.0;
}

void CaptureBudget::Armed(std::chrono::nanoseconds processCpu)
{
    if (m_armedBefore) {
        const double spent = std::max(std::chrono::duration<double>(processCpu - m_lastCpu).count(), 0.0);
        m_cpuPerCapture = m_cpuPerCapture > 0.0 ? m_cpuPerCapture + kNewWeight * (spent - m_cpuPerCapture) : spent;
    }
    m_armedBefore = true;
    m_lastCpu = processCpu;
}

std::chrono::microseconds CaptureBudget::Period() const
{
    const double share = m_share.load();
    if (!(share > 0.0) || m_cpuPerCapture <= 0.0) {
        return std::chrono::microseconds(0);
    }
    const double seconds = std::min(m_cpuPerCapture / share, std::chrono::duration<double>(kLongestPeriod).count());
    return std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

std::chrono::nanoseconds CaptureBudget::ProcessCpuTime()
{
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) {
        return std::chrono::nanoseconds(0);
    }
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace Tessaryn
