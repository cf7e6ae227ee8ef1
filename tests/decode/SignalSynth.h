#pragma once
// Test signal synthesiser: logical level sequences on a time axis (in seconds), rendered
// into float samples at a sample rate with slopes, noise, edge jitter and glitches. Every
// random choice comes from a fixed seed.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace Tessaryn::TestKit {

// One line: the level at time 0 and the changes after it, in time order.
class LevelTrack {
public:
    explicit LevelTrack(bool initial = false) : initial_(initial), level_(initial) {}

    // Sets the level from time t on (nothing when it is already there). Times must not
    // go back.
    void Set(double t, bool level);
    // Holds the current level until t (extends the track's length).
    void HoldUntil(double t) { end_ = std::max(end_, t); }
    // A short pulse of the opposite level at [t, t + width) inserted into the track.
    void AddGlitch(double t, double width);

    bool Initial() const { return initial_; }
    bool LevelNow() const { return level_; }
    double End() const { return end_; }
    const std::vector<std::pair<double, bool>>& Changes() const { return changes_; }
    bool LevelAt(double t) const;

private:
    bool initial_;
    bool level_;
    double end_ = 0.0;
    std::vector<std::pair<double, bool>> changes_;
};

struct RenderOptions {
    double sampleRate = 1e6;
    float low = 0.0f;
    float high = 3.3f;
    double slope = 0.0;       // 10-90 % transition time in seconds (linear ramp over it)
    double noiseRms = 0.0;    // gaussian noise in volts
    double jitterRms = 0.0;   // gaussian shift of each change in seconds
    uint32_t seed = 1;
};

inline RenderOptions RenderAt(double sampleRate, double slope = 0.0, double noiseRms = 0.0)
{
    RenderOptions r;
    r.sampleRate = sampleRate;
    r.slope = slope;
    r.noiseRms = noiseRms;
    return r;
}

// Renders samples 0 .. count-1 (count = ceil(duration x rate) when count is 0).
std::vector<float> Render(const LevelTrack& track, const RenderOptions& opt, int64_t count = 0);

// Midpoint between low and high: the threshold a test hands the decoder.
inline float MidThreshold(const RenderOptions& opt) { return 0.5f * (opt.low + opt.high); }

}  // namespace Tessaryn::TestKit
