#pragma once
// The simulated instrument's trigger unit for the level trigger kinds, as the trigger registers
// program it, fed with the raw samples of the source channel one at a time.
//
// Levels and the hysteresis are raw converter counts. A level is crossed upwards where the
// signal reaches it after having been at or below level - hysteresis since its last upward
// crossing, and downwards likewise from level + hysteresis: the hysteresis keeps noise from
// making edges, while every edge is timed where the signal reaches the level itself.
//
// Kinds, and what the mode (the low byte of REG_TRIGGER_SOURCE) selects; "condition" is
// mode & 3: 0 shorter than time 1, 1 longer than time 1, 2 between time 1 and time 2,
// 3 outside them. The event is the sample at which a capture triggers.
//   0 edge, 1 advanced edge   mode 1 rising, 0 falling, 2 either (any other: rising).
//   2 window                  levels A and B bound the window (either may be the lower one);
//                             mode 0 entering, 1 leaving, 2 either; the event is the crossing
//                             of the boundary.
//   3 pulse width             mode 0-3 positive, 4-7 negative pulses, by their width from
//                             leading to trailing edge; the event is the trailing edge.
//   4 interval                the time between two edges of one direction: mode 0-3 falling,
//                             4-7 rising; the event is the second edge.
//   5 window pulse width      a stretch inside (mode 0-3) or outside (4-7) the window, from
//                             the crossing that begins it to the one that ends it (the event).
//   6 level dropout           no crossing of the level, either way, for time 1 (counted from
//                             the last crossing, or from arming); the event is the sample at
//                             which time 1 has passed, and the count starts again there.
//   7 window dropout          the same with the crossings of the window's boundaries.
//   8 short pulse             a runt: mode 0 a positive pulse that crosses the lower level
//                             upwards and falls back below it without reaching the upper one,
//                             1 a negative pulse the other way round; the event is its
//                             trailing crossing.
#include <cstdint>

namespace Tessaryn::Simulator {

struct TriggerProgram {
    int kind = 0;
    int mode = 1;
    int levelA = 0;     // raw counts
    int levelB = 0;
    int hysteresis = 1; // raw counts, at least 1
    double time1 = 0.0; // seconds
    double time2 = 0.0;
};

class TriggerDetector {
public:
    TriggerDetector() = default;
    TriggerDetector(const TriggerProgram& program, double sampleInterval);

    // Takes the next sample; true when an event ends at it.
    bool Step(int value);

    // True for the kinds 0-8.
    static bool Handles(int kind) { return kind >= 0 && kind <= 8; }

private:
    // One level with hysteresis: +1 when crossed upwards at this sample, -1 downwards, else 0.
    struct Level {
        int level = 0;
        int hysteresis = 1;
        bool armedBelow = false;
        bool armedAbove = false;
        int Step(int value);
    };
    bool TimeMet(long long samples) const;
    // Begins the timed stretch at this sample, or ends it: true when it met the condition.
    bool EndStretch();

    TriggerProgram m_program;
    double m_interval = 1.0;
    Level m_lower; // the level of the one-level kinds
    Level m_upper;
    long long m_sample = -1;
    long long m_start = -1;    // first sample of the stretch being timed; -1 none
    bool m_otherReached = false; // short pulse: the other level was crossed
};

} // namespace Tessaryn::Simulator
