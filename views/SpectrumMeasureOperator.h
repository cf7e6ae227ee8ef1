#pragma once
// A spectrum view's measurements: its MeasureItem list in order of addition, and the rules
// that keep the list, the result panel's rows and the shared store section consistent.
//
// Rows: row 0 of the result panel is its title row, measurement rows are 1..n and an item's
// number always equals its row. The store section STORE_SPECTRUM_MEASURE_LIST gathers the
// items of every shown spectrum view; a view replaces only its own items there.
#include "analysis/MeasureItem.h"

#include <vector>

namespace Tessaryn::UI {

class CSpecaMeasureOperator {
public:
    virtual ~CSpecaMeasureOperator();

    const std::vector<MeasureItem>& Items() const { return items_; }
    int Count() const { return int(items_.size()); }
    void Append(const MeasureItem& item) { items_.push_back(item); }
    void Clear() { items_.clear(); }
    // Erases the first item with the view id and number; every later item of that view
    // moves up by one number. False when there is no such item.
    bool RemoveItem(int viewId, int itemNumber);
    // The first item with the same view id and number takes the channel, type and part.
    bool UpdateItem(const MeasureItem& item);

private:
    std::vector<MeasureItem> items_;
};

// Edit and remove act only on a measurement row: 1 <= row <= counter.
constexpr bool IsMeasurementRow(int row, int counter) { return row >= 1 && row <= counter; }
// The row selected after row r was removed: row 1 when r was 1, else r - 1.
constexpr int SelectionAfterRemoval(int removedRow) { return removedRow == 1 ? 1 : removedRow - 1; }

// The section with the view's items replaced by `own` (others' items kept, in order).
std::vector<MeasureItem> ReplaceViewItems(std::vector<MeasureItem> section, int viewId,
                                          const std::vector<MeasureItem>& own);
// The section without the view's items.
std::vector<MeasureItem> WithoutViewItems(std::vector<MeasureItem> section, int viewId);

}  // namespace Tessaryn::UI
