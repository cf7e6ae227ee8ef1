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

// Sorted, unique, non-negative, below the counter and not in use.
bool CheckFreeList(const std::vector<int32_t>& list, int32_t counter, const std::set<int32_t>& used,
                   const char* name, std::string* why)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t value = list[i];
        if (value < 0 || value >= counter)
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

    std::set<int32_t> viewIds, scopeNumbers, otherNumbers;
    for (const ViewSetupRecord& view : layout.views) {
        if (view.viewKind != VIEW_KIND_SCOPE && view.viewKind != VIEW_KIND_SPECTRUM &&
            view.viewKind != VIEW_KIND_LOGIC)
            return Fail(why, "unknown view kind");
        if (view.viewId < 0 || !viewIds.insert(view.viewId).second)
            return Fail(why, "negative or repeated view id");
        if (view.displayNumber < 0)
            return Fail(why, "negative display number");
        // Scope and spectrum views number from their own counters; the logic views' counter
        // is not part of the saved layout.
        if (view.viewKind == VIEW_KIND_LOGIC)
            continue;
        std::set<int32_t>& numbers = view.viewKind == VIEW_KIND_SCOPE ? scopeNumbers : otherNumbers;
        if (!numbers.insert(view.displayNumber).second)
            return Fail(why, "repeated display number");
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
    if (pages.size() != viewIds.size())
        return Fail(why, "a view sits on no page");

    auto above = [](int32_t counter, const std::set<int32_t>& used) {
        return counter >= 0 && (used.empty() || counter > *used.rbegin());
    };
    if (!above(layout.nextViewId, viewIds))
        return Fail(why, "next view id not above the ids in use");
    if (!above(layout.nextScopeNumber, scopeNumbers))
        return Fail(why, "next scope number not above the numbers in use");
    if (!above(layout.nextSpectrumNumber, otherNumbers))
        return Fail(why, "next spectrum number not above the numbers in use");

    return CheckFreeList(layout.freeViewIds, layout.nextViewId, viewIds, "free view ids", why) &&
           CheckFreeList(layout.freeScopeNumbers, layout.nextScopeNumber, scopeNumbers, "free scope numbers", why) &&
           CheckFreeList(layout.freeSpectrumNumbers, layout.nextSpectrumNumber, otherNumbers,
                         "free spectrum numbers", why);
}

} // namespace Tessaryn
