/*
 * Turns a stream of raw samples into trigger events. Each sample passes through one or two
 * comparators with hysteresis, and a switch on the kind combines their +1, -1 or 0 into edges,
 * boundary crossings, timed stretches, dropouts or runts. Stretches are counted in samples and
 * become seconds only when compared. State carries over between samples, so a detector follows one
 * signal, fed in order.
 */
#include "simulator/TriggerDetector.h"

#include <algorithm>

namespace Tessaryn::Simulator {

namespace {

bool TwoLevels(int kind) { return kind == 2 || kind == 5 || kind == 7 || kind == 8; }

} // namespace

int TriggerDetector::Level::Step(int value)
{
    // Both arms start false, so nothing is crossed until the signal has been beyond the hysteresis
    // on one side. With level 100 and hysteresis 5, the samples 95, 99, 100, 98, 101 give 0, 0,
    // +1, 0, 0, as 98 does not re-arm.
    int crossed = 0;
    if (armedBelow && value >= level) {
        crossed = 1;
        armedBelow = false;
    } else if (armedAbove && value <= level) {
        crossed = -1;
        armedAbove = false;
    }
    if (value <= level - hysteresis) {
        armedBelow = true;
    } else if (value >= level + hysteresis) {
        armedAbove = true;
    }
    return crossed;
}

TriggerDetector::TriggerDetector(const TriggerProgram& program, double sampleInterval)
    : m_program(program), m_interval(sampleInterval)
{
    // With a hysteresis of 0, a signal resting on the level would re-arm and cross at every
    // sample.
    const int h = std::max(program.hysteresis, 1);
    const bool two = TwoLevels(program.kind);
    m_lower.level = two ? std::min(program.levelA, program.levelB) : program.levelA;
    m_upper.level = two ? std::max(program.levelA, program.levelB) : program.levelA;
    m_lower.hysteresis = m_upper.hysteresis = h;
}

bool TriggerDetector::TimeMet(long long samples) const
{
    // The limits themselves do not count: with times of 2 and 5 s, a width of exactly 2 s fails
    // all four conditions.
    const double width = static_cast<double>(samples) * m_interval;
    const double t1 = m_program.time1, t2 = m_program.time2;
    switch (m_program.mode & 3) {
    case 0: return width < t1;
    case 1: return width > t1;
    case 2: return width > t1 && width < t2;
    default: return width < t1 || width > t2;
    }
}

bool TriggerDetector::EndStretch()
{
    // A stretch already under way at the first sample has no recorded beginning and ends without
    // an event.
    const bool met = m_start >= 0 && TimeMet(m_sample - m_start);
    m_start = -1;
    return met;
}

bool TriggerDetector::Step(int value)
{
    ++m_sample;
    const int kind = m_program.kind;
    const int mode = m_program.mode;
    const int low = m_lower.Step(value);
    const int high = TwoLevels(kind) ? m_upper.Step(value) : 0;
    // The window's boundaries crossed inwards and outwards.
    const bool enter = low > 0 || high < 0;
    const bool leave = low < 0 || high > 0;
    switch (kind) {
    case 0:
    case 1:
        return mode == 0 ? low < 0 : (mode == 2 ? low != 0 : low > 0);
    case 2:
        return mode == 0 ? enter : (mode == 1 ? leave : enter || leave);
    case 3: {
        const bool positive = mode < 4;
        if (low == (positive ? -1 : 1)) {
            return EndStretch();
        }
        if (low != 0) {
            m_start = m_sample;
        }
        return false;
    }
    case 4: {
        if (low != (mode < 4 ? -1 : 1)) {
            return false;
        }
        // One edge closes an interval and opens the next, so the start is set again after
        // EndStretch has cleared it.
        const bool met = EndStretch();
        m_start = m_sample;
        return met;
    }
    case 5: {
        const bool inside = mode < 4;
        if (enter && leave) {
            // Straight across the window between two samples: an inside stretch of no length,
            // while an outside one goes on.
            if (inside) {
                m_start = m_sample;
                return EndStretch();
            }
            return false;
        }
        if (inside ? leave : enter) {
            return EndStretch();
        }
        if (inside ? enter : leave) {
            m_start = m_sample;
        }
        return false;
    }
    case 6:
    case 7: {
        if (m_start < 0 || low != 0 || high != 0) {
            m_start = m_sample;
            return false;
        }
        // Restarting the count makes the event repeat: at 0.5 s a sample and a time 1 of 1.5 s, a
        // quiet signal triggers at samples 3, 6 and 9.
        if (static_cast<double>(m_sample - m_start) * m_interval >= m_program.time1) {
            m_start = m_sample;
            return true;
        }
        return false;
    }
    case 8: {
        const bool positive = mode != 1;
        const int begin = positive ? low : -high;   // +1: the pulse begins
        const int other = positive ? high : -low;   // +1: it reaches the other level
        // The flag is cleared before the other level is looked at, so a jump over both levels in
        // one sample counts as reaching it and is no runt.
        if (begin > 0) {
            m_start = m_sample;
            m_otherReached = false;
        }
        if (other > 0) {
            m_otherReached = true;
        }
        if (begin < 0) {
            const bool runt = m_start >= 0 && !m_otherReached;
            m_start = -1;
            return runt;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace Tessaryn::Simulator
