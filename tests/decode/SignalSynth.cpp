/*
 * Keeps a digital line as a start level plus a time-ordered list of changes, and samples it into
 * an analogue waveform. Set appends changes, AddGlitch inserts a pulse among them, and Render
 * walks the list once, adding jitter, sloped edges and noise. Set must be called in rising time
 * order, since lookup and rendering stop at the first later change.
 */
#include "SignalSynth.h"

#include <algorithm>
#include <cmath>

namespace Tessaryn::TestKit {

void LevelTrack::Set(double t, bool level)
{
    end_ = std::max(end_, t);
    // A repeated level adds no change, but the end has already moved, so a trailing idle stretch
    // is still rendered.
    if (level == level_) {
        return;
    }
    level_ = level;
    changes_.emplace_back(t, level);
}

bool LevelTrack::LevelAt(double t) const
{
    bool level = initial_;
    for (const auto& [time, l] : changes_) {
        if (time > t) {
            break;
        }
        level = l;
    }
    return level;
}

void LevelTrack::AddGlitch(double t, double width)
{
    const bool base = LevelAt(t);
    auto it = std::upper_bound(changes_.begin(), changes_.end(), t,
                               [](double v, const std::pair<double, bool>& c) { return v < c.first; });
    // Insertion can reallocate the vector, so the returned iterator is used for the closing edge.
    // The pulse must finish before the next change, or the list loses its order.
    it = changes_.insert(it, {t, !base});
    changes_.insert(it + 1, {t + width, base});
}

std::vector<float> Render(const LevelTrack& track, const RenderOptions& opt, int64_t count)
{
    if (count <= 0) {
        count = static_cast<int64_t>(std::ceil(track.End() * opt.sampleRate));
    }
    std::vector<float> out(static_cast<std::size_t>(std::max<int64_t>(count, 0)));
    std::mt19937 rng(opt.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);

    // Change times with jitter, kept in order.
    std::vector<std::pair<double, bool>> changes = track.Changes();
    if (opt.jitterRms > 0) {
        for (auto& c : changes) {
            c.first += opt.jitterRms * gauss(rng);
        }
        std::stable_sort(changes.begin(), changes.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const double dt = 1.0 / opt.sampleRate;
    const double ramp = opt.slope / 0.8;  // 10-90 % over `slope`: full ramp is 1.25x longer
    std::size_t k = 0;
    bool level = track.Initial();
    for (int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) * dt;
        // A ramp is centred on its change: with slope 0.8 and a change at 10, it runs from 9.5 to
        // 10.5 and is halfway at 10.
        while (k < changes.size() && changes[k].first - 0.5 * ramp <= t) {
            ++k;
        }
        // Level after every change that has fully begun, then the ramp of any change
        // currently in progress.
        level = k == 0 ? track.Initial() : changes[k - 1].second;
        double v = level ? opt.high : opt.low;
        if (ramp > 0 && k > 0) {
            const double tc = changes[k - 1].first;
            if (t < tc + 0.5 * ramp) {
                // The ramp starts from the previous change's full level, even if that edge had not
                // settled.
                const bool from = k >= 2 ? changes[k - 2].second : track.Initial();
                const double frac = std::clamp((t - (tc - 0.5 * ramp)) / ramp, 0.0, 1.0);
                const double a = from ? opt.high : opt.low;
                const double b = level ? opt.high : opt.low;
                v = a + (b - a) * frac;
            }
        }
        if (opt.noiseRms > 0) {
            v += opt.noiseRms * gauss(rng);
        }
        out[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    return out;
}

}  // namespace Tessaryn::TestKit
