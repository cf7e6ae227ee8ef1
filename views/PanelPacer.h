#pragma once
// Paces the showing of a view's result panels (measurement results, decoded packets) to what
// a reader can follow. The stages make results with every frame, many times a second at fast
// time bases; laying out a table's text that often costs more than the measuring. Any thread
// notes that something new came (Note: the worker is woken, the caller returns at once); the
// worker calls `show`, which shows the newest of whatever came. Results that come sooner than
// the interval after the last showing are shown once at the next slot; the newest are always
// shown in the end (at the slot after the last, or at once at Flush). Only the showing is
// paced: the stages' statistics count every frame.
#include "core/IThread.h"
#include "views/PresentPacer.h"

#include <functional>
#include <mutex>

namespace Tessaryn::UI {

class CPanelPacer : public CIThread {
public:
    using Clock = PresentPacer::Clock;
    // Ten showings a second at most.
    static constexpr Clock::duration kInterval = std::chrono::milliseconds(100);

    explicit CPanelPacer(std::function<void()> show);
    ~CPanelPacer() override;

    // Any thread: something new is to be shown.
    void Note() { SignalProcess(); }
    // Any thread: whatever is owed is shown now, and the next new results at once (a stop).
    void Flush() { SignalStop(); }
    // The shortest time between two showings (kInterval; tests set their own).
    void SetInterval(Clock::duration interval);

private:
    void OnProcess() override;
    void OnStart() override {}
    void OnStop() override;
    void OnDue() override;

    std::function<void()> show_;
    std::mutex mutex_; // the pacer: the worker's, and SetInterval's
    PresentPacer pacer_{kInterval};
};

} // namespace Tessaryn::UI
