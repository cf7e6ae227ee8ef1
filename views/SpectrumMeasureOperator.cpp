/*
 * Edits one spectrum view's measurement list and merges it into the section shared by all such
 * views. CSpectrumView changes its list first and then writes the section that ReplaceViewItems
 * returns. The two free functions work on their own copy, so the caller must store the result.
 */
#include "views/SpectrumMeasureOperator.h"

#include <algorithm>

namespace Tessaryn::UI {

CSpecaMeasureOperator::~CSpecaMeasureOperator() = default;

bool CSpecaMeasureOperator::RemoveItem(int viewId, int itemNumber)
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const MeasureItem& m) {
        return m.viewId == viewId && m.itemNumber == itemNumber;
    });
    if (it == items_.end())
        return false;
    const auto at = items_.erase(it);
    // Erasing returns the position after the gap, so only later items are renumbered: 1, 2, 3
    // without 2 becomes 1, 2.
    for (auto later = at; later != items_.end(); ++later)
        if (later->viewId == viewId)
            --later->itemNumber;
    return true;
}

bool CSpecaMeasureOperator::UpdateItem(const MeasureItem& item)
{
    for (MeasureItem& m : items_) {
        if (m.viewId == item.viewId && m.itemNumber == item.itemNumber) {
            m.channel = item.channel;
            m.type = item.type;
            m.part = item.part;
            return true;
        }
    }
    return false;
}

std::vector<MeasureItem> WithoutViewItems(std::vector<MeasureItem> section, int viewId)
{
    std::erase_if(section, [viewId](const MeasureItem& m) { return m.viewId == viewId; });
    return section;
}

std::vector<MeasureItem> ReplaceViewItems(std::vector<MeasureItem> section, int viewId,
                                          const std::vector<MeasureItem>& own)
{
    section = WithoutViewItems(std::move(section), viewId);
    // The view's items move to the end of the section; entries in `own` with another view id are
    // dropped.
    for (const MeasureItem& m : own)
        if (m.viewId == viewId)
            section.push_back(m);
    return section;
}

}  // namespace Tessaryn::UI
