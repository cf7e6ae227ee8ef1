// The time-domain view: axes from the settings, the layout of plot, label strips and panels,
// the saved set-up and the reference wave's axis.
#include "views/ScopeView.h"

#include "core/NumericConversions.h"
#include "views/ResultPanelFit.h"
#include "views/ViewMessages.h"
#include "views/ZoomOverview.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

namespace Tessaryn::UI {

namespace {

// Two range codes count as off. BuildAxes then drops the channel's Y axis or, if the channel feeds
// the X axis, puts that axis back to time.
bool ChannelOff(int rangeCode) { return rangeCode == 0 || rangeCode == 34; }
// With either of these codes the setting itself gives no scale, so BuildAxes takes the range code
// from the stored automatic-range result instead.
bool AutomaticRange(int rangeCode) { return rangeCode == 1 || rangeCode == 35; }

// Copies of the store's libraries, taken under the store's frame lock, which the reference
// and formula writers take too.
struct LibraryCopies {
    std::vector<FormulaRecord> formulas;
    // Holds at most one entry, the selected wave without its samples. It is empty when the
    // selected id is not in the store.
    std::map<int32_t, ReferenceWave> references;
    int32_t selectedReference = -1;
};

// The result owns its data, so callers go on using it after the frame lock is released.
LibraryCopies CopyLibraries(const ScopeStateStore& store)
{
    LibraryCopies copies;
    store.ReadChannelFrames([&](const ChannelFrameQueues&) {
        copies.formulas = store.FormulaLibrary();
        copies.selectedReference = store.SelectedReferenceId();
        auto it = store.ReferenceWaves().find(copies.selectedReference);
        if (it != store.ReferenceWaves().end()) {
            ReferenceWave wave = it->second;
            wave.samples.clear(); // the views need the description, not the raw bytes
            copies.references.emplace(it->first, std::move(wave));
        }
    });
    return copies;
}

// The result points into the given vector, so it is valid only while that vector lives unchanged.
// An unknown id gives nullptr, which callers must test.
const FormulaRecord* FindFormula(const std::vector<FormulaRecord>& formulas, int id)
{
    for (const auto& record : formulas) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

// A reference's ARGB colour (blue lowest) as an axis colour (red lowest).
std::uint32_t ReferenceColour(std::uint32_t argb)
{
    // Swaps the lowest and third bytes and forces the top byte to FF: 0xFF112233 becomes
    // 0xFF332211.
    return 0xFF000000u | ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu);
}

} // namespace

std::uint32_t ChannelColour(int id)
{
    static constexpr std::uint32_t table[18] = {
        0x015CF2, 0x01A950, 0xE98900, 0xCC3299, // A-D
        0x8B0000, 0x8B8B00, 0x0B86B8, 0x4FF42F, // 6-9
        0x006400, 0x6BB7BD, 0x8B008B, 0x2F6B55, 0x9900DF, 0xD1CE00, 0x00008B, 0x7A96E9, 0x595959,
        0x00A5FF, // 19: orange, as the spectrum view's
    };
    // Id 2 reads entry 0 and id 19 reads entry 17, the last one. The range test keeps every other
    // id from indexing outside the table.
    return id >= 2 && id <= 19 ? table[id - 2] : 0;
}

// Returns a borrowed pointer to the first axis with this source, or nullptr. It dangles once
// RemoveYAxisAt erases that axis, so it must not be kept beyond the view lock.
CYAxis* CScopeView::FindYAxis(int sourceId) const
{
    for (const auto& axis : yAxes_) {
        if (axis->sourceId == sourceId) {
            return axis.get();
        }
    }
    return nullptr;
}

// Keeps yRulers_ and yAxes_ in step: the ruler set at an index belongs to the axis at the same
// index. The ruler set is made before the move, while the local pointer still owns the axis;
// moving the unique_ptr does not move the axis itself.
void CScopeView::AddYAxis(std::unique_ptr<CYAxis> axis)
{
    axis->viewKind = viewKind_;
    yRulers_.push_back(MakeRulerSet(axis.get(), RULER_VALUE));
    yAxes_.push_back(std::move(axis));
    layersValid_ = false;
}

// Erases the same index from both lists to keep them paired, the ruler set first because it was
// made from the axis's pointer. Later axes move down by one, so a loop over the indexes must not
// advance after a removal.
void CScopeView::RemoveYAxisAt(std::size_t index)
{
    if (index < yRulers_.size()) {
        yRulers_.erase(yRulers_.begin() + std::ptrdiff_t(index));
    }
    if (index < yAxes_.size()) {
        yAxes_.erase(yAxes_.begin() + std::ptrdiff_t(index));
    }
    layersValid_ = false;
}

// Expects the view lock to be held and no axis with this id to exist. The channel data is ensured
// first, because the axis keeps the address of its display_ entry.
void CScopeView::AddReferenceAxis(int id, const ReferenceWave& wave, bool visible)
{
    EnsureChannelData(id);
    auto axis = std::make_unique<CYAxis>(id);
    referenceTimeBase_ = wave.timeBaseIndex;
    axis->colour = ReferenceColour(wave.colour);
    axis->dataBlock = &display_[id];
    axis->SetRangeCode(wave.rangeCode, wave.probeIndex, false, &store_);
    axis->SetSourceName(ReferenceLabel(wave));
    axis->visible = visible;
    AddYAxis(std::move(axis));
}

std::wstring CScopeView::ReferenceLabel(const ReferenceWave& wave) const
{
    // A wave named "Ref" with number 3 reads "Ref(3)"; with a number below 2 it reads just "Ref".
    if (wave.number >= 2) {
        return wave.name + L"(" + std::to_wstring(wave.number) + L")";
    }
    return wave.name;
}

// Brings the axes in line with the store without starting over: missing axes are added, stale ones
// removed and the others kept. It can therefore be called again after a settings change, but an
// analogue axis gets its range code here only when it is created.
void CScopeView::BuildAxes()
{
    std::lock_guard lock(viewLock_);
    store_.GetSection<STORE_CHANNELS>(channels_);
    store_.GetSection<STORE_AUTO_RANGE>(autoRange_);
    const LibraryCopies libraries = CopyLibraries(store_);

    // Runs on the first build, or after a loaded set-up that held no X axis. An X axis that
    // already exists does not get its time base from here.
    if (xAxes_.empty()) {
        auto x = std::make_unique<CXAxis>();
        x->sourceId = CH_TIME;
        x->viewKind = viewKind_;
        x->SetTimeBase(channels_[0].timeBaseIndex);
        xRulers_.push_back(MakeRulerSet(x.get(), RULER_TIME));
        x2Rulers_.push_back(MakeRulerSet(x.get(), RULER_PHASE));
        xAxes_.push_back(std::move(x));
    }
    CXAxis& x = *xAxes_.front();
    // Source of the X axis before the loop. If it is an analogue channel, that channel drives X
    // and gets no new Y axis below.
    const int xs = x.sourceId;

    for (int c = 0; c < 4; ++c) {
        // Channels A-D have source ids 2-5, so index 0 is id 2 and index 3 is id 5.
        const int id = c + 2;
        const int r = channels_[std::size_t(c)].rangeCode;
        if (ChannelOff(r)) {
            if (id == xs) {
                x.sourceId = CH_TIME;
                x.colour = 0x595959;
                x.dataBlock = nullptr;
            } else {
                for (std::size_t i = 0; i < yAxes_.size(); ++i) {
                    if (yAxes_[i]->sourceId == id) {
                        RemoveYAxisAt(i);
                        break;
                    }
                }
            }
        } else if (id != xs && !FindYAxis(id)) {
            auto axis = std::make_unique<CYAxis>(id);
            axis->colour = ChannelColour(id);
            axis->dataBlock = &display_[id];
            const int code = AutomaticRange(r) ? autoRange_[std::size_t(c)].rangeCode : r;
            axis->SetRangeCode(code, channels_[std::size_t(c)].probeIndex, false, &store_);
            AddYAxis(std::move(axis));
        }
    }

    // Math channels: ids from the settings and wave files are checked before they index the
    // colour table or make an axis; a repeated id gets no second axis.
    std::vector<MathChannelSelection> selections;
    store_.GetSection<STORE_MATH_CHANNELS>(selections);
    mathIds_.clear();
    for (const auto& selection : selections) {
        const int m = selection.channelId;
        if (m < 6 || m > 9999) {
            LOG(WARNING) << "Scope view " << viewId_ << ": math channel id " << m << " is out of range, skipped";
            continue;
        }
        if (std::find(mathIds_.begin(), mathIds_.end(), m) != mathIds_.end()) {
            continue;
        }
        mathIds_.push_back(m);
        // Only ids from 20 up are looked up as formulas; 6-19 are operations coloured from the
        // fixed table. The pointer refers to the local library copy, which lives to the end of
        // this method.
        const FormulaRecord* record = m >= 20 ? FindFormula(libraries.formulas, m) : nullptr;
        CYAxis* axis = FindYAxis(m);
        if (!axis) {
            auto created = std::make_unique<CYAxis>(m);
            axis = created.get();
            if (m <= 19) {
                axis->colour = ChannelColour(m);
                display_[m];
                axis->dataBlock = &display_[m];
                axis->RefreshScale(store_); // the operation's range from its sources' ranges
            }
            AddYAxis(std::move(created));
        }
        // Applies to existing axes as well as new ones, so a changed name, colour, unit or range
        // of a formula reaches an axis that is already there.
        if (record) {
            EnsureChannelData(m);
            axis->colour = record->color;
            axis->SetSourceName(record->name);
            axis->unit = record->shortUnit;
            axis->rangeMin = static_cast<float>(record->scopeMin);
            axis->rangeMax = static_cast<float>(record->scopeMax);
            axis->dataBlock = &display_[m];
        }
    }
    // Stale math axes.
    for (std::size_t i = 0; i < yAxes_.size();) {
        // Ids below 6 are analogue channels and ids from 10000 are left to the reference pass
        // below. The index advances only when nothing is removed: with axes 2, 6, 7 and only 7
        // still selected, removing 6 at index 1 moves 7 there, and it is checked next.
        const int id = yAxes_[i]->sourceId;
        if (id >= 6 && id != referenceAxisId_ && id < 10000 &&
            std::find(mathIds_.begin(), mathIds_.end(), id) == mathIds_.end()) {
            RemoveYAxisAt(i);
        } else {
            ++i;
        }
    }

    // Reference wave.
    referenceAxisId_ = libraries.selectedReference >= kFirstReferenceWaveId ? libraries.selectedReference : -1;
    // Removes every reference axis but the selected one. With no selection referenceAxisId_ is -1,
    // so all ids from 10000 go.
    for (std::size_t i = 0; i < yAxes_.size();) {
        const int id = yAxes_[i]->sourceId;
        if (id >= 10000 && id != referenceAxisId_) {
            RemoveYAxisAt(i);
        } else {
            ++i;
        }
    }
    if (referenceAxisId_ != -1 && !FindYAxis(referenceAxisId_)) {
        ReferenceWave wave;
        if (auto it = libraries.references.find(referenceAxisId_); it != libraries.references.end()) {
            wave = it->second;
        }
        // Added hidden, so it takes no label column; OnAxisChanged is what adds one visible. A
        // selected id that the library lacks gets an axis from a default wave.
        AddReferenceAxis(referenceAxisId_, wave, false);
    }
}

void CScopeView::SetTextMeasurer(TextMeasurer measurer)
{
    // Only stores the measurer; it takes effect at the next LayoutPlotArea. An empty one brings
    // back measuring on a surface.
    std::lock_guard lock(viewLock_);
    measurer_ = std::move(measurer);
}

// Divides the client area from the bottom up into measurement panel, decode panel and drawing
// area, then gives label columns to the visible Y axes and the rest to the plot. It must run again
// whenever an axis is added, removed, shown or hidden, since the column count sets the plot's
// width.
void CScopeView::LayoutPlotArea(int cw, int ch)
{
    std::lock_guard lock(viewLock_);
    clientWidth_ = cw;
    clientHeight_ = ch;
    std::wstring family = L"宋体";
    int size = 10;
    if (!yAxes_.empty()) {
        family = yAxes_.front()->fontName;
        size = yAxes_.front()->fontSize;
    } else if (!xAxes_.empty()) {
        family = xAxes_.front()->fontName;
        size = xAxes_.front()->fontSize;
    }
    const Font font = AxisLabelFont(family, size);
    // Without a measurer of its own the view measures on a surface like the ones it draws on.
    std::unique_ptr<IViewSurface> measuring = measurer_ ? nullptr : MakeSurface(1, 1);
    // Tries the injected measurer, then the surface, and finally an estimate of 0.6 pixel sizes
    // per character: "-500.00" at 10 pixels comes out as 42 by 10.
    auto measure = [&](const std::wstring& text) -> SizeF {
        if (measurer_) {
            return measurer_(text, font);
        }
        if (measuring) {
            return measuring->Canvas().MeasureText(text, font);
        }
        return SizeF{0.6f * font.pixelSize * float(text.size()), font.pixelSize};
    };
    // This sample text stands for every Y label. Its width gives the column width W, and its
    // height th is the unit of all vertical spacing below.
    const SizeF label = measure(L"-500.00");
    const float W = YLabelColumnWidth(label.w);
    const float th = label.h;
    // The panels take what they ask for as long as the plot keeps a third of the view.
    const std::vector<int> panels = FitResultPanels(ch, {decodePanelHeight_, measurePanelHeight_},
                                                    int(std::ceil(3.5f * th)), kPanelMinimisedHeight);
    // The results come in the order of the request, decode panel first. The requested heights stay
    // unchanged, so a taller view can give the panels their full size again.
    decodePanelPlaced_ = panels[0];
    measurePanelPlaced_ = panels[1];
    const float areaHeight = float(ch - decodePanelPlaced_ - measurePanelPlaced_);
    drawingArea_ = RectF{0, 0, float(cw), areaHeight};
    // Posted rather than done here, so the panels are moved on the GUI thread whichever thread
    // runs the layout. The first parameter is the panel's top: with a height of 800 and both
    // panels placed at 130, the decode panel starts at 540 and the measurement panel at 670.
    if (GetHWND()) {
        PostMessage(WM_VIEW_PLACE_DECODE_PANEL, Kit::WPARAM(TruncateSaturate<int>(areaHeight)), cw);
        PostMessage(WM_VIEW_PLACE_MEASURE_PANEL, Kit::WPARAM(ch - measurePanelPlaced_), cw);
    }
    float bw = 0.0f;
    if (!xAxes_.empty()) {
        // Without Y labels the plot keeps half the widest end label of room on each side.
        bw = XEndLabelWidth(xAxes_.front()->GetVisibleRange(),
                            [&](const std::wstring& text) { return measure(text).w; });
    }
    const float width = float(cw);
    const float sy = 0.5f * th;
    // The 3.5 text heights are half a line above the plot, half a line below it and 2.5 lines of X
    // labels. For an area 540 high and th 16 the plot runs from 8 to 492 and the X strip from 500
    // to 540.
    const float sh = areaHeight - 3.5f * th;

    int n = 0;
    bool left = true;
    for (auto& axis : yAxes_) {
        // A hidden axis takes no column, does not change sides for the next one and keeps its old
        // strip.
        if (!axis->visible) {
            continue;
        }
        float x;
        // Columns alternate, starting on the left, and the integer divisions are intended. For
        // width 1000 and W 60 the first four start at 2, 940, 62 and 880.
        if (left) {
            x = float(n / 2) * W + 2.0f;
        } else {
            x = width - float((n + 1) / 2) * W;
        }
        left = !left;
        ++n;
        axis->labelStrip = RectF{x, sy, W, sh};
    }
    // The left side holds the odd column. Three axes at width 1000 and W 60 give px 122 and pw
    // 818, so the plot ends at 940, where the right column starts.
    float px = float((n + 1) / 2) * W + 2.0f;
    float pw = width - float(n) * W - 2.0f;
    // A single axis leaves the right side without a column, so half a column is kept free there:
    // at width 1000 and W 60 the plot runs from 62 to 970.
    if (n == 1) {
        pw = width - 1.5f * W - 2.0f;
    } else if (n == 0) {
        px = 0.5f * bw;
        pw = width - bw;
    }
    if (!xAxes_.empty()) {
        xAxes_.front()->labelStrip = RectF{px, sy + sh + 0.5f * th, pw, 2.5f * th};
    }
    plot_ = RectF{px, sy, pw, sh};
    divisionHeight_ = sh / 10.0f;
    divisionWidth_ = pw / 10.0f;
    // Ruler sets keep their own plot rectangle, so each one has to be given the new one or it
    // would work with the old layout.
    for (auto* list : {&xRulers_, &x2Rulers_, &yRulers_}) {
        for (auto& set : *list) {
            set->SetPlotRect(plot_);
        }
    }
    layersValid_ = false;
}

// ---- Saved set-up -----------------------------------------------------------------------

void CScopeView::SaveViewSetup(ViewSetupRecord& out)
{
    std::lock_guard lock(viewLock_);
    out.viewKind = viewKind_;
    out.viewId = viewId_;
    out.displayNumber = displayNumber_;
    out.trigger = trigger_.Record();
    // Cleared first, so a record used before ends up with this view's axes only.
    out.xAxes.clear();
    out.yAxes.clear();
    for (const auto& axis : xAxes_) {
        out.xAxes.emplace_back();
        axis->SaveDescriptor(out.xAxes.back());
    }
    // Saved in list order, which LoadViewSetup keeps; the order decides which side and column an
    // axis gets.
    for (const auto& axis : yAxes_) {
        out.yAxes.emplace_back();
        axis->SaveDescriptor(out.yAxes.back());
    }
}

void CScopeView::LoadViewSetup(const ViewSetupRecord& in)
{
    // Copied before the view lock is taken, so the store's frame lock is not held together with it
    // here.
    const LibraryCopies libraries = CopyLibraries(store_);
    std::lock_guard lock(viewLock_);
    viewKind_ = VIEW_KIND_SCOPE; // a scope view stays one, whatever the record says
    viewId_ = in.viewId;
    displayNumber_ = in.displayNumber;
    viewRecord_.viewId = in.viewId;
    viewRecord_.displayNumber = in.displayNumber;
    trigger_.CreateMarker(in.trigger);

    // Everything is rebuilt from the record. The ruler sets go before the axes whose pointers they
    // were made from.
    xRulers_.clear();
    x2Rulers_.clear();
    yRulers_.clear();
    xAxes_.clear();
    yAxes_.clear();
    for (const auto& descriptor : in.xAxes) {
        auto x = std::make_unique<CXAxis>();
        x->LoadDescriptor(descriptor);
        x->viewKind = viewKind_;
        const int id = x->sourceId;
        // Sources 2-5 make this an X-Y view, with the channel's data behind the X axis. Any other
        // source has no block: a saved source of 7, for instance, falls back to time below.
        x->dataBlock = id >= 2 && id <= 5 ? &display_[id] : nullptr;
        if (!x->dataBlock && id != CH_TIME) {
            x->sourceId = CH_TIME; // an X source that is no analogue channel reads as time
        }
        xRulers_.push_back(MakeRulerSet(x.get(), RULER_TIME));
        x2Rulers_.push_back(MakeRulerSet(x.get(), RULER_PHASE));
        xAxes_.push_back(std::move(x));
    }
    for (const auto& descriptor : in.yAxes) {
        const int id = descriptor.sourceId;
        // A Y axis needs a channel of its own: A-D, a math channel or a reference wave.
        if (id < 2 || FindYAxis(id)) {
            LOG(WARNING) << "Scope view " << viewId_ << ": Y axis of source " << id << " skipped";
            continue;
        }
        auto axis = std::make_unique<CYAxis>(id);
        axis->LoadDescriptor(descriptor);
        axis->dataBlock = &display_[id];
        EnsureChannelData(id);
        // Names come from the current library, so a formula renamed since the save shows its new
        // name. If it is no longer in the library, the axis keeps what the descriptor gave it.
        if (id >= 20 && id <= 9999) {
            if (const FormulaRecord* record = FindFormula(libraries.formulas, id)) {
                axis->SetSourceName(record->name);
            }
        } else if (id == libraries.selectedReference) {
            auto it = libraries.references.find(id);
            axis->SetSourceName(ReferenceLabel(it != libraries.references.end() ? it->second : ReferenceWave{}));
        }
        AddYAxis(std::move(axis));
    }
    layersValid_ = false;
}

// ---- Reference wave ---------------------------------------------------------------------

void CScopeView::OnAxisChanged(int id, int selectedView)
{
    // The removal value -1 passes this test; other ids below the first reference id are ignored
    // and change nothing.
    if (id != -1 && id < kFirstReferenceWaveId) {
        return; // not a reference wave id
    }
    // Stays a default wave when the store has no such id. The samples are dropped because only the
    // description is needed for the axis.
    ReferenceWave wave;
    store_.ReadChannelFrames([&](const ChannelFrameQueues&) {
        auto it = store_.ReferenceWaves().find(id);
        if (it != store_.ReferenceWaves().end()) {
            wave = it->second;
            wave.samples.clear();
        }
    });
    std::lock_guard lock(viewLock_);
    bool add = id != -1;
    // A view has at most one reference axis, so the loop ends at the first one, either refreshed
    // or removed. That break also keeps the index from being used after a removal.
    for (std::size_t i = 0; i < yAxes_.size(); ++i) {
        if (yAxes_[i]->sourceId < 10000) {
            continue;
        }
        if (yAxes_[i]->sourceId == id) {
            // The same wave chosen again only gets its colour and label refreshed; its axis, with
            // its visibility, stays.
            yAxes_[i]->colour = ReferenceColour(wave.colour);
            yAxes_[i]->SetSourceName(ReferenceLabel(wave));
            add = false;
        } else {
            RemoveYAxisAt(i);
        }
        break;
    }
    if (add) {
        // Every view told of the wave gets the axis, but it starts visible only in the selected
        // view.
        AddReferenceAxis(id, wave, selectedView == viewId_);
    }
    referenceAxisId_ = id;
    // The order matters: the layout sets the plot for the new column count, and the layers and
    // trigger marker are then placed by it. LayoutPlotArea takes viewLock_ again on this thread,
    // so the lock has to allow that.
    LayoutPlotArea(clientWidth_, clientHeight_);
    CreateLayers();
    if (zoomShown_) {
        ApplyZoomToAxes();
    }
    PlaceTrigger();
    PrepareDisplayData();
    Redraw();
}

} // namespace Tessaryn::UI
