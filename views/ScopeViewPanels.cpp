// The time-domain view's measurement and decode panels and its over-range flags. Dialogs run on
// the GUI thread after the hub's delivery that asked for them, so the run goes on meanwhile.
#include "views/ScopeView.h"

#include "analysis/DlgMeasure.h"
#include "core/ResourceConfig.h"
#include "core/TextFormat.h"
#include "views/OverRange.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tessaryn::UI {

namespace {

// Gives channel indexes from 0 in ascending order, so range codes 5, 0, 34, 7 give 0 and 3.
std::vector<int> ChannelsOn(const ChannelSettings& channels)
{
    std::vector<int> on;
    for (int c = 0; c < 4; ++c) {
        const int r = channels[std::size_t(c)].rangeCode;
        if (r != 0 && r != 34) {
            on.push_back(c);
        }
    }
    return on;
}

std::wstring Widen(const std::string& text)
{
    return AnsiToWide(text);
}

} // namespace

void CScopeView::RelayoutAndRefresh()
{
    // CreateLayers and other calls below lock viewLock_ again on this thread, so it has to stay a
    // recursive mutex.
    std::lock_guard lock(viewLock_);
    // The layout comes first because the layers take their sizes from the plot area it sets. Data
    // is prepared again only in phase 3; in any other phase Redraw shows the blocks already there.
    LayoutPlotArea(clientWidth_, clientHeight_);
    CreateLayers();
    PlaceTrigger();
    if (Phase() == 3) {
        PrepareDisplayData();
    }
    Redraw(); // the new layout is shown now, whatever the run is doing
    if (zoomShown_) {
        PlaceZoomWindow(); // in the plot as it is now
    }
}

void CScopeView::AddMeasurement()
{
    auto dialog = MakeMeasureDialog(L"", L"", L"");
    if (!dialog) {
        return;
    }
    // The settings are copied under the lock and the dialog runs without it. Holding viewLock_
    // through a modal dialog would stop every thread that draws or prepares this view until the
    // user closes it.
    ChannelSettings channels;
    {
        std::lock_guard lock(viewLock_);
        channels = channels_;
    }
    dialog->SetMode(0);
    dialog->SetChannelList(ChannelsOn(channels));
    dialog->SetTitle(GetResourceConfig().GetPromptText(1330));
    // Any result but 1 leaves the panel, the count and the pending item untouched.
    if (dialog->ShowModal(GetHWND()) != 1) {
        return;
    }
    MeasureItem item;
    {
        std::lock_guard lock(viewLock_);
        if (measurePanel_ && measurePanel_->HasList()) {
            // The selection is read before the row is appended and put back afterwards. With
            // nothing selected, row 1 is chosen, as row 0 is the fixed one.
            const int selected = measurePanel_->GetCurSel();
            AppendMeasureRow(*measurePanel_, dialog->GetChannelText(), dialog->GetTypeText(),
                             dialog->GetPartText());
            measurePanel_->SelectItem(selected >= 0 ? selected : 1);
        }
        // Counted up before the item is numbered, so the number equals the panel row: with two
        // measurements present the new one is item 3 in row 3. ShowMeasureResults relies on this
        // to find the row.
        ++measureCount_;
        measurePanelShown_ = true;
        measurePanelHeight_ = kPanelHeight;
        if (measurePanel_) {
            measurePanel_->Show(true);
        }
        RelayoutAndRefresh();
        item = dialog->GetItem();
        item.viewId = viewRecord_.viewId;
        item.itemNumber = measureCount_;
        pendingItem_ = item;
    }
    // The hub is called after viewLock_ is released, so a listener that waits for another thread
    // needing this view cannot block it.
    const OscMessage message = MakeMessage(MSG_CAT_VIEW, MSG_MEASURE_ADDED, &item);
    hub_.OnMessage(&message);
}

void CScopeView::RestoreMeasurements(std::vector<MeasureItem> items)
{
    std::lock_guard lock(viewLock_);
    // The items are stored first and shown second, because the panel may not have its list yet;
    // FillRestoredMeasurements can then be called again later.
    restoredMeasures_ = ViewMeasureItems(std::move(items), viewRecord_.viewId);
    FillRestoredMeasurements();
}

void CScopeView::FillRestoredMeasurements()
{
    std::lock_guard lock(viewLock_);
    // Without a list the items stay in restoredMeasures_ for a later call. Once shown they are
    // cleared, so a repeated call adds no second set of rows.
    if (restoredMeasures_.empty() || !measurePanel_ || !measurePanel_->HasList()) {
        return;
    }
    AppendMeasureRows(*measurePanel_, restoredMeasures_, TimeDomainMeasureChoices());
    // The count and the pending item are both taken from restoredMeasures_, so they have to be
    // read before it is cleared.
    measureCount_ += static_cast<int>(restoredMeasures_.size());
    pendingItem_ = restoredMeasures_.back();
    restoredMeasures_.clear();
    measurePanel_->SelectItem(1);
    measurePanelShown_ = true;
    measurePanelHeight_ = kPanelHeight;
    measurePanel_->Show(true);
    RelayoutAndRefresh();
}

void CScopeView::EditMeasurement()
{
    // Stays -1 when there is no panel or list, and the range check below then ends the edit before
    // a dialog is made.
    int row = -1;
    std::wstring channel, type, part;
    ChannelSettings channels;
    {
        std::lock_guard lock(viewLock_);
        channels = channels_;
        if (measurePanel_ && measurePanel_->HasList()) {
            row = measurePanel_->GetCurSel();
            channel = measurePanel_->GetCellText(row, 0);
            type = measurePanel_->GetCellText(row, 1);
            part = measurePanel_->GetCellText(row, 2);
        }
    }
    // Valid rows run from 1 to measureCount_; row 0 is the fixed row.
    if (row < 1 || row > measureCount_) {
        return; // nothing of this view's is selected
    }
    auto dialog = MakeMeasureDialog(channel, type, part);
    if (!dialog) {
        return;
    }
    dialog->SetMode(0);
    dialog->SetChannelList(ChannelsOn(channels));
    dialog->SetTitle(GetResourceConfig().GetPromptText(1331));
    if (dialog->ShowModal(GetHWND()) != 1) {
        return;
    }
    MeasureItem item;
    {
        std::lock_guard lock(viewLock_);
        if (measurePanel_ && measurePanel_->HasList()) {
            // SetText counts its index in steps of three where GetCellText counts by one: the
            // channel, type and part read above from 0, 1 and 2 are written here to 0, 3 and 6.
            measurePanel_->SetText(row, 0, dialog->GetChannelText());
            measurePanel_->SetText(row, 3, dialog->GetTypeText());
            measurePanel_->SetText(row, 6, dialog->GetPartText());
            // Indexes 9, 12, 15, 18, 21 and 24 are the six cells that ShowMeasureResults fills.
            // They are blanked because their values belong to the measurement before the edit.
            for (int index = 9; index <= 24; index += 3) {
                measurePanel_->SetText(row, index, L"- -");
            }
            measurePanel_->SelectItem(row);
        }
        item = dialog->GetItem();
        item.viewId = viewRecord_.viewId;
        item.itemNumber = row;
        pendingItem_ = item;
    }
    const OscMessage message = MakeMessage(MSG_CAT_VIEW, MSG_MEASURE_EDITED, &item);
    hub_.OnMessage(&message);
}

void CScopeView::RemoveMeasurement()
{
    MeasureItem item;
    {
        std::lock_guard lock(viewLock_);
        if (measureCount_ == 0 || !measurePanel_ || !measurePanel_->HasList()) {
            return;
        }
        const int selected = measurePanel_->GetCurSel();
        // Only a measurement row: never the fixed row 0, never "nothing selected".
        if (selected < 1 || selected > measureCount_) {
            return;
        }
        measurePanel_->RemoveAt(selected);
        // The row above the removed one is selected, so removing row 3 selects row 2. Removing row
        // 1 selects row 1 again, since row 0 must not be selected.
        measurePanel_->SelectItem(selected == 1 ? 1 : selected - 1);
        // Only viewId and itemNumber describe the removed row. The remaining fields are those of
        // the last pending item, so a listener has to go by the number.
        item = pendingItem_;
        item.viewId = viewRecord_.viewId;
        item.itemNumber = selected;
        pendingItem_ = item;
        --measureCount_;
        // With the last measurement gone the panel's height becomes 0, and the relayout gives its
        // space back to the plot.
        if (measureCount_ == 0) {
            measurePanelShown_ = false;
            measurePanelHeight_ = 0;
            measurePanel_->Show(false);
            RelayoutAndRefresh();
        }
    }
    const OscMessage message = MakeMessage(MSG_CAT_VIEW, MSG_MEASURE_REMOVED, &item);
    hub_.OnMessage(&message);
}

void CScopeView::ShowMeasureResults(const std::vector<MeasureResult>& results)
{
    std::lock_guard lock(viewLock_);
    if (!measurePanel_ || !measurePanel_->HasList()) {
        return;
    }
    // The count includes the fixed row 0, so three measurements give 4 and the numbers 1 to 3 are
    // accepted. Results for another view, or for a row that no longer exists, are skipped.
    const int rows = measurePanel_->GetCount();
    for (const auto& result : results) {
        if (result.viewId != viewRecord_.viewId || result.itemNumber < 1 || result.itemNumber >= rows) {
            continue;
        }
        const int row = result.itemNumber;
        measurePanel_->SetText(row, 24, Widen(result.countText));
        measurePanel_->SetText(row, 9, Widen(result.valueText));
        measurePanel_->SetText(row, 12, Widen(result.minText));
        measurePanel_->SetText(row, 15, Widen(result.maxText));
        measurePanel_->SetText(row, 18, Widen(result.meanText));
        measurePanel_->SetText(row, 21, Widen(result.deviationText));
    }
}

void CScopeView::ShowNewResults()
{
    // Held for the whole call, so that two threads cannot take results in one order and show them
    // in the other. newResultsMutex_ covers just the exchange, which keeps whoever delivers new
    // results from waiting for the panel.
    std::lock_guard showing(showResultsMutex_);
    std::optional<std::vector<MeasureResult>> measures;
    bool decoded = false;
    {
        std::lock_guard lock(newResultsMutex_);
        // Swapping with the empty optional takes the results and marks them as taken in one step.
        // An engaged but empty vector still counts as new.
        measures.swap(newMeasures_);
        decoded = std::exchange(newDecoded_, false);
    }
    if (measures) {
        ShowMeasureResults(*measures);
    }
    if (decoded && GetHWND()) {
        // Posted rather than called, so the decode panel is filled on the window's own thread.
        PostMessage(WM_DECODE_RESULTS_READY, 0, 0);
    }
}

void CScopeView::LoadDecodeSettings()
{
    DecodeConfigs configs;
    // Read into a local copy first, so decodeMutex_ is not held while the store is being read.
    store_.GetSection<STORE_DECODE_CONFIGS>(configs);
    std::lock_guard lock(decodeMutex_);
    for (std::size_t c = 0; c < 4; ++c) {
        decodeConfigs_[c] = configs[c];
    }
}

void CScopeView::RefreshDecodePanel()
{
    DecodeConfigs configs;
    store_.GetSection<STORE_DECODE_CONFIGS>(configs);
    std::lock_guard lock(viewLock_);
    bool any = false;
    for (const auto& config : configs) {
        any = any || config.enabled;
    }
    if (decodePanel_) {
        if (any) {
            // The height is set only when a hidden panel appears, so a panel the user has
            // minimised stays minimised when the settings change.
            if (!decodePanel_->IsShown()) {
                decodePanel_->Show(true);
                decodePanelHeight_ = kPanelHeight;
            }
            for (int c = 0; c < 4; ++c) {
                const auto& config = configs[std::size_t(c)];
                if (config.enabled) {
                    decodePanel_->SetChannelTabProtocol(config.protocolId, c);
                    // Each enabled channel is selected in turn, so the highest one ends up on
                    // show: with channels 0 and 2 enabled, it is tab 2.
                    decodePanel_->SelectChannelTab(c);
                } else {
                    decodePanel_->DisableChannelTab(c, config.protocolId);
                }
            }
        } else if (decodePanel_->IsShown()) {
            decodePanel_->Show(false);
            decodePanelHeight_ = 0;
        }
    }
    RelayoutAndRefresh();
}

void CScopeView::FollowDecodeSettings()
{
    DecodeConfigs configs;
    store_.GetSection<STORE_DECODE_CONFIGS>(configs);
    const bool any = std::any_of(configs.begin(), configs.end(), [](const auto& c) { return c.enabled != 0; });
    bool shown = false;
    {
        std::lock_guard lock(viewLock_);
        if (!decodePanel_) {
            return;
        }
        shown = decodePanel_->IsShown();
    }
    // Refreshes only when the panel's visibility disagrees with the settings. Refreshing for every
    // set of results would lay out the view each time and move the user off the chosen tab.
    if (shown != any) {
        RefreshDecodePanel();
    }
}

void CScopeView::OnDecodeResultsReady()
{
    // The results were decoded with the store's settings: take them here too, so a view that
    // never saw a start or a settings change (one rebuilt from an opened file, one added while
    // stopped) shows them, in a panel shown for them.
    LoadDecodeSettings();
    FollowDecodeSettings();
    // Taken only now because LoadDecodeSettings locks decodeMutex_ itself; taking it earlier would
    // lock it twice on one thread.
    std::lock_guard lock(decodeMutex_);
    if (!decodePanel_) {
        return;
    }
    // Only the tab on show is filled, and only if its channel is enabled and there are decoded
    // results.
    const int c = decodePanel_->CurrentChannel();
    if (c < 0 || c > 3 || !decodeConfigs_[std::size_t(c)].enabled || !decoded_) {
        return;
    }
    const auto& config = decodeConfigs_[std::size_t(c)];
    decodePanel_->FillSnapshotRows(config.protocolId, decoded_, c, config.displayFormat);
}

void CScopeView::OnPanelMinimise(int which)
{
    {
        std::lock_guard lock(viewLock_);
        lastPanelRequest_ = which;
        // 1 is the measurement panel and 2 the decode panel. Another value changes no height but
        // is still recorded and followed by a relayout.
        if (which == 1) measurePanelHeight_ = kPanelMinimisedHeight;
        else if (which == 2) decodePanelHeight_ = kPanelMinimisedHeight;
    }
    RelayoutAndRefresh();
}

void CScopeView::OnPanelRestore(int which)
{
    {
        std::lock_guard lock(viewLock_);
        lastPanelRequest_ = which;
        if (which == 1) measurePanelHeight_ = kPanelHeight;
        else if (which == 2) decodePanelHeight_ = kPanelHeight;
    }
    RelayoutAndRefresh();
}

void CScopeView::OnUpdateOverRange()
{
    ChannelSettings live;
    store_.GetSection<STORE_CHANNELS>(live);
    std::lock_guard lock(viewLock_);
    for (int i = 0; i < 4; ++i) {
        const int r = live[std::size_t(i)].rangeCode;
        if (r == 0 || r == 34) {
            // A channel that is off has its flag cleared, or the flag of its last frame would stay
            // on show.
            overRange_[std::size_t(i)] = false;
            continue;
        }
        const CYAxis* axis = FindYAxis(i + 2);
        if (!axis) {
            continue;
        }
        // With an axis from -5 to 5, extremes of -3 and 5.2 set the flag because 5 < 5.2; a
        // maximum of exactly 5 does not.
        const auto [minimum, maximum] = minMax_[std::size_t(i)];
        // A clipped frame is over its range whatever its values read (a calibrated clipped
        // sample may lie just inside the axis). A comparison with a value that is not a
        // number counts as inside.
        overRange_[std::size_t(i)] =
            clipped_[std::size_t(i)] || axis->rangeMax < maximum || axis->rangeMin > minimum;
    }
    // The flags' windows: shown beside their axis's labels (GUI thread).
    for (std::size_t i = 0; i < overRangeWnd_.size(); ++i) {
        PlaceOverRangeFlag(overRangeWnd_[i].get(), FindYAxis(int(i) + 2), overRange_[i]);
    }
}

std::array<bool, 4> CScopeView::OverRangeFlags() const
{
    // Returns a copy, so the caller can read the flags after the lock is gone.
    std::lock_guard lock(viewLock_);
    return overRange_;
}

} // namespace Tessaryn::UI
