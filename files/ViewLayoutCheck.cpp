/*
 * Checks a saved layout from front to back and stops at the first broken rule, leaving a short
 * text about it in `why`. The loop over the views collects ids and display numbers into sets; the
 * page, counter and free-list checks compare against those sets, so they must stay after it. The
 * layout itself is not changed.
 */
#include "files/ViewLayoutCheck.h"

#include <algorithm>
#include <set>

namespace Tessaryn {
namespace {

bool Fail(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
    return false;
}

// Sorted, unique, non-negative, below `limit` and not in use.
bool CheckFreeList(const std::vector<int32_t>& list, int32_t limit, const std::set<int32_t>& used,
                   const char* name, std::string* why)
{
    // An equal neighbour counts as unsorted, so {1, 3, 3} fails at the last entry. An empty list
    // passes.
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t value = list[i];
        if (value < 0 || value >= limit)
            return Fail(why, std::string(name) + ": entry outside 0 and the counter");
        if (i > 0 && list[i - 1] >= value)
            return Fail(why, std::string(name) + ": not sorted or not unique");
        if (used.count(value))
            return Fail(why, std::string(name) + ": entry in use");
    }
    return true;
}

} // namespace

bool CheckViewLayoutRecord(const ViewLayoutRecord& layout, std::string* why)
{
    if (layout.displayMode != MODE_SCOPE && layout.displayMode != MODE_FREQUENCY &&
        layout.displayMode != MODE_DIGITAL)
        return Fail(why, "unknown display mode");
    if (layout.strips.size() > kMaxLayoutStrips)
        return Fail(why, "more than four tab strips");

    std::set<int32_t> viewIds, scopeNumbers, spectrumNumbers, sharedNumbers;
    for (const ViewSetupRecord& view : layout.views) {
        if (view.viewKind != VIEW_KIND_SCOPE && view.viewKind != VIEW_KIND_SPECTRUM &&
            view.viewKind != VIEW_KIND_LOGIC)
            return Fail(why, "unknown view kind");
        if (view.viewId < 0 || !viewIds.insert(view.viewId).second)
            return Fail(why, "negative or repeated view id");
        if (view.displayNumber < 0)
            return Fail(why, "negative display number");
        // Scope numbers are a series of their own: scope 0 and spectrum 0 may coexist, so scope
        // numbers stay out of the shared set.
        if (view.viewKind == VIEW_KIND_SCOPE) {
            if (!scopeNumbers.insert(view.displayNumber).second)
                return Fail(why, "repeated display number");
            continue;
        }
        // Spectrum and logic views share one free list; each kind numbers from its own
        // counter, and the logic views' counter is not part of the saved layout.
        if (view.viewKind == VIEW_KIND_SPECTRUM && !spectrumNumbers.insert(view.displayNumber).second)
            return Fail(why, "repeated display number");
        // A repeat is accepted here: spectrum 1 and logic 1 may both be in use, and either one
        // keeps 1 out of the shared free list.
        sharedNumbers.insert(view.displayNumber);
    }

    std::set<int32_t> pages;
    for (const TabStripRecord& strip : layout.strips) {
        if (strip.pageIds.size() > kMaxStripPages)
            return Fail(why, "more than sixteen pages in a strip");
        for (int32_t page : strip.pageIds) {
            if (!viewIds.count(page))
                return Fail(why, "a page names no view");
            if (!pages.insert(page).second)
                return Fail(why, "a view sits on two pages");
        }
        if (strip.selectedPageId != -1 &&
            std::find(strip.pageIds.begin(), strip.pageIds.end(), strip.selectedPageId) == strip.pageIds.end())
            return Fail(why, "a strip selects a page it does not hold");
    }
    // The pages are already known to be distinct view ids, so equal sizes mean equal sets. Ids {0,
    // 1, 2} with pages {0, 2} fail, 2 against 3.
    if (pages.size() != viewIds.size())
        return Fail(why, "a view sits on no page");

    // The last element of the ordered set is the largest: with {0, 3} in use a counter of 4 passes
    // and 3 fails. With nothing in use, 0 is enough.
    auto above = [](int32_t counter, const std::set<int32_t>& used) {
        return counter >= 0 && (used.empty() || counter > *used.rbegin());
    };
    if (!above(layout.nextViewId, viewIds))
        return Fail(why, "next view id not above the ids in use");
    if (!above(layout.nextScopeNumber, scopeNumbers))
        return Fail(why, "next scope number not above the numbers in use");
    if (!above(layout.nextSpectrumNumber, spectrumNumbers))
        return Fail(why, "next spectrum number not above the numbers in use");

    // A freed logic number may lie above the spectrum counter; no mode ever held more views
    // than its strips take, so no number a logic view had lies above that.
    const int32_t sharedLimit = std::max<int32_t>(layout.nextSpectrumNumber, kMaxLayoutViews);
    // With nextSpectrumNumber 2 the shared limit is 64, so a free 63 passes and 64 fails; a
    // counter of 70 raises the limit to 70.
    return CheckFreeList(layout.freeViewIds, layout.nextViewId, viewIds, "free view ids", why) &&
           CheckFreeList(layout.freeScopeNumbers, layout.nextScopeNumber, scopeNumbers, "free scope numbers", why) &&
           CheckFreeList(layout.freeSpectrumNumbers, sharedLimit, sharedNumbers, "free spectrum and logic numbers",
                         why);
}

} // namespace Tessaryn
