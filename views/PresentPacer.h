#pragma once
// Paces a view's presenting to what a screen can show. Frames may come much faster (short
// records at fast time bases, short spectra); a frame that comes sooner than the interval after
// the last drawn one is not drawn, only noted as owed, and the newest data are drawn once at
// the next slot. Frames are dropped, never queued: however many come meanwhile, one drawing
// is owed. The stages' frames are not touched: the view acknowledges every frame either way.
#include <chrono>
#include <optional>

namespace Tessaryn::UI {

class PresentPacer {
public:
    using Clock = std::chrono::steady_clock;
    // 50 frames a second at most.
    static constexpr Clock::duration kInterval = std::chrono::milliseconds(20);

    explicit PresentPacer(Clock::duration interval = kInterval) : interval_(interval) {}

    // A frame came at `now`: true when it is to be drawn now (the slot is taken); false when
    // it came too soon: a drawing is owed at DueAt().
    bool Arrive(Clock::time_point now)
    {
        if (!last_ || now - *last_ >= interval_) {
            last_ = now;
            owed_ = false;
            return true;
        }
        owed_ = true;
        return false;
    }
    // When the owed drawing is due; nothing when none is owed.
    std::optional<Clock::time_point> DueAt() const
    {
        if (!owed_)
            return std::nullopt;
        return *last_ + interval_;
    }
    // The owed drawing, if any, is taken at `now`: true when one was owed.
    bool TakeOwed(Clock::time_point now)
    {
        if (!owed_)
            return false;
        owed_ = false;
        last_ = now;
        return true;
    }
    // A new run: the next frame is drawn at once.
    void Reset()
    {
        last_.reset();
        owed_ = false;
    }

private:
    Clock::duration interval_;
    std::optional<Clock::time_point> last_;
    bool owed_ = false;
};

} // namespace Tessaryn::UI
