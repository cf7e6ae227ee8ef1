/*
 * Calls `show` on the worker: at once when the pacer grants a slot, otherwise at the due time it
 * scheduled, or on a stop.
 */
#include "views/PanelPacer.h"

namespace Tessaryn::UI {

CPanelPacer::CPanelPacer(std::function<void()> show) : show_(std::move(show)) {}

CPanelPacer::~CPanelPacer()
{
    // Comes before the members are destroyed, because the worker's handlers use them.
    EndWorker();
}

void CPanelPacer::SetInterval(Clock::duration interval)
{
    std::lock_guard lock(mutex_);
    pacer_ = PresentPacer(interval);
}

void CPanelPacer::OnProcess()
{
    bool showNow = false;
    {
        std::lock_guard lock(mutex_);
        showNow = pacer_.Arrive(Clock::now());
        if (!showNow) {
            if (const auto due = pacer_.DueAt()) {
                ScheduleDue(*due);
            }
        }
    }
    // Called with the mutex released, so a slow showing doesn't hold up SetInterval.
    if (showNow) {
        show_();
    }
}

void CPanelPacer::OnDue()
{
    bool owed = false;
    {
        std::lock_guard lock(mutex_);
        owed = pacer_.TakeOwed(Clock::now());
    }
    if (owed) {
        show_();
    }
}

void CPanelPacer::OnStop()
{
    {
        std::lock_guard lock(mutex_);
        pacer_.Reset();
    }
    // A stop drops a Note not yet taken: `show` finds what it brought.
    show_();
}

} // namespace Tessaryn::UI
