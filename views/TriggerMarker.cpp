/*
 * Places, draws and drags the marker of a trigger record: a diamond at its time and level, joined
 * for the kinds other than the plain edge by a beam of bars and caps that shows hysteresis or a
 * level window. The holder reads the record from the store in UpdateGeometry, picks a marker for
 * its kind and forwards pointer calls while the marker is shown. UpdateGeometry must come first,
 * then HitTest on a press, Drag on moves and Release at the end. Drag changes the drawn shapes and
 * not the record; Release returns the edited record for the caller to store.
 */
#include "views/TriggerMarker.h"

#include "core/NumericConversions.h"
#include "core/ScopeStateStore.h"
#include "files/ViewLayoutCheck.h"

#include <algorithm>
#include <cmath>

namespace Tessaryn::UI {

namespace {

// The right and bottom edges are excluded, so a point on the border of two touching rectangles
// belongs to one of them.
bool Contains(RectF r, float px, float py) { return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h; }

Polygon4 DiamondAt(float x, float y) { return {PointF{x + 5, y}, PointF{x, y - 5}, PointF{x - 5, y}, PointF{x, y + 5}}; }

std::vector<PointF> Points(const Polygon4& p) { return {p.begin(), p.end()}; }

// The common placement: axes, ranges and the diamond's centre. False when the axes do not
// allow a placement (the previous shapes stay).
bool PlaceCommon(const TriggerRecord& rec, RectF plot, std::span<CXAxis* const> xs, std::span<CYAxis* const> ys,
                 const ScopeStateStore& store, bool needChannelRange, CXAxis*& xAxis, CYAxis*& yAxis,
                 TrigPlacement& place, float& mx, float& my)
{
    if (xs.empty() || ys.empty() || !xs.front()) {
        return false;
    }
    CYAxis* y = nullptr;
    for (CYAxis* a : ys) {
        if (a && a->sourceId == rec.source + CH_A) {
            y = a;
            break;
        }
    }
    if (!y) {
        return false;
    }
    xAxis = xs.front();
    yAxis = y;
    // A scratch axis refreshed from the store supplies the full time range, which the record's
    // position is a fraction of; the axis on screen may show a part of it.
    CXAxis time;
    time.sourceId = CH_TIME;
    time.RefreshScale(store);
    place.fullTime = time.GetVisibleRange();
    if (needChannelRange) {
        CYAxis full(y->sourceId);
        full.viewKind = VIEW_KIND_SCOPE;
        full.RefreshScale(store);
        place.fullChannel = full.GetVisibleRange();
    }
    place.visibleTime = xAxis->GetVisibleRange();
    const FloatRange vr = yAxis->GetVisibleRange();
    place.visibleSpan = std::fabs(vr.hi - vr.lo);
    place.mapping = yAxis->Mapping(plot.h);
    // The window kinds are placed by two levels, so the diamond sits midway: levels 6 and 2 give
    // 4.
    const float level = (rec.kind == TRIG_WINDOW || rec.kind == TRIG_WINDOW_PULSE_WIDTH ||
                         rec.kind == TRIG_WINDOW_DROPOUT || rec.kind == TRIG_SHORT_PULSE)
                            ? (rec.windowLevel1 + rec.windowLevel2) / 2.0f
                            : rec.level;
    const float T = std::fabs(place.fullTime.hi - place.fullTime.lo);
    const float xs_ = std::fabs(place.visibleTime.hi - place.visibleTime.lo);
    // The position becomes a time, then a pixel offset from the left of the plot. With a full
    // range of 0 to 10, a visible range of 2 to 7, position 0.5 and width 500, this is (5 + 0 - 2)
    // * 500 / 5 = 300.
    mx = (rec.position * T + place.fullTime.lo - place.visibleTime.lo) * plot.w / xs_;
    my = place.mapping.ValueToPixel(level);
    // An empty visible span makes mx infinite or NaN, which ends up here as valid = false. The
    // function still returns true, so callers must check valid before using the coordinates.
    place.valid = std::isfinite(mx) && std::isfinite(my) && place.mapping.valid && plot.w > 0.0f && plot.h > 0.0f;
    return true;
}

// Turns a pixel offset back into a position. With visible times 2 to 7, width 500 and a full span
// of 10, offset 300 gives (2 + 3) / 10 = 0.5. A full span near zero returns 1 instead of being
// divided by.
float CommitPosition(const TrigPlacement& p, float rx, float width)
{
    const float T = std::fabs(p.fullTime.hi - p.fullTime.lo);
    if (T < 1e-6f) {
        return 1.0f;
    }
    return (p.visibleTime.lo + rx * std::fabs(p.visibleTime.hi - p.visibleTime.lo) / width) / T;
}

} // namespace

// ---- holder

CTrig::CTrig() = default;
CTrig::~CTrig() { DeleteMarker(); }

void CTrig::CreateMarker(const TriggerRecord& settings)
{
    // The old marker goes first, so a kind without a case leaves none, and the holder then draws
    // nothing and ignores the pointer.
    DeleteMarker();
    switch (settings.kind) {
    case TRIG_EDGE: marker_ = std::make_unique<CSimpleEdgeTrig>(); break;
    case TRIG_ADVANCED_EDGE: marker_ = std::make_unique<CAdvanceEdgeTrig>(); break;
    case TRIG_WINDOW: marker_ = std::make_unique<CWindowTrig>(); break;
    case TRIG_PULSE_WIDTH: marker_ = std::make_unique<CPulseWidthTrig>(); break;
    case TRIG_INTERVAL: marker_ = std::make_unique<CIntervalTrig>(); break;
    case TRIG_WINDOW_PULSE_WIDTH: marker_ = std::make_unique<CWindowPulseWidthTrig>(); break;
    case TRIG_LEVEL_DROPOUT: marker_ = std::make_unique<CLevelDropoutTrig>(); break;
    case TRIG_WINDOW_DROPOUT: marker_ = std::make_unique<CWindowDropoutTrig>(); break;
    case TRIG_SHORT_PULSE: marker_ = std::make_unique<CShortPulseTrig>(); break;
    default: break;
    }
}

void CTrig::DeleteMarker() { marker_.reset(); }

void CTrig::UpdateGeometry(RectF rect, std::span<CXAxis* const> xs, std::span<CYAxis* const> ys,
                           const ScopeStateStore& store)
{
    const TriggerRecord fresh = store.GetSection<STORE_TRIGGER>();
    const ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    plot = rect;
    // Compares with the record of the previous update, so it must run before record_ is
    // overwritten. Keeping the marker while the kind stays the same preserves a drag in progress.
    if (!marker_ || fresh.kind != record_.kind) {
        CreateMarker(fresh);
    }
    record_ = fresh;
    if (marker_) {
        marker_->record_ = fresh;
        marker_->UpdateGeometry(rect, xs, ys, store);
    }
    // The source is range-checked before it indexes the channels. Range code 0 or 34, or a first x
    // axis that does not show time, also hides the marker.
    shown_ = fresh.source >= 0 && fresh.source <= 3;
    if (shown_) {
        const int code = channels[fresh.source].rangeCode;
        shown_ = code != 0 && code != 34 && !xs.empty() && xs.front() && xs.front()->sourceId == CH_TIME;
    }
}

CursorShape CTrig::HitTest(int px, int py)
{
    return marker_ && shown_ ? marker_->HitTest(px, py) : CursorShape::None;
}

void CTrig::Drag(int px, int py)
{
    if (marker_ && shown_) marker_->Drag(px, py);
}

std::optional<TriggerRecord> CTrig::Release(int px, int py)
{
    return marker_ && shown_ ? marker_->Release(px, py) : std::nullopt;
}

void CTrig::Draw(ICanvas* canvas)
{
    if (marker_ && shown_) marker_->Draw(canvas);
}

void CTrig::SetHighlight(bool on)
{
    if (marker_) marker_->SetHighlight(on);
}

// ---- kind 0

void CSimpleEdgeTrig::UpdateGeometry(RectF rect, std::span<CXAxis* const> xs, std::span<CYAxis* const> ys,
                                     const ScopeStateStore& store)
{
    plot = rect;
    float x = 0, y = 0;
    if (!PlaceCommon(record_, rect, xs, ys, store, false, xAxis, yAxis, place, x, y)) {
        return;
    }
    markerX = x;
    markerY = y;
    diamond = DiamondAt(x, y);
    // The grey drag outline moves with the marker (a highlighted marker shows it), except while
    // the user drags it.
    if (!moved) dragDiamond = diamond;
    // Kept in the pointer's coordinates, with the plot origin added. The beam markers do the
    // opposite: their boxes are relative to the plot and ClampPointer converts the pointer.
    hitBox = {x - 5 + rect.x, y - 5 + rect.y, 10, 10};
}

CursorShape CSimpleEdgeTrig::HitTest(int px, int py)
{
    pressed = true;
    if (!place.valid || !Contains(hitBox, static_cast<float>(px), static_cast<float>(py))) {
        return CursorShape::None;
    }
    hit = true;
    return CursorShape::Arrow;
}

void CSimpleEdgeTrig::Drag(int px, int py)
{
    if (pressed && hit) {
        moved = true;
        dragDiamond = DiamondAt(static_cast<float>(px) - plot.x, static_cast<float>(py) - plot.y);
    }
}

// Ends the gesture and clears its flags whatever the outcome. An empty result means there is
// nothing to commit: the press missed, the placement is invalid or a value is not finite. A
// release outside the plot counts at the nearest edge.
std::optional<TriggerRecord> CSimpleEdgeTrig::Release(int px, int py)
{
    std::optional<TriggerRecord> out;
    if (hit && pressed) {
        if (!moved) {
            out = record_; // a click changes nothing
        } else if (place.valid) {
            const float rx = static_cast<float>(TruncateSaturate<int>(std::clamp(static_cast<float>(px), plot.x, plot.x + plot.w))) - plot.x;
            const float ry = static_cast<float>(TruncateSaturate<int>(std::clamp(static_cast<float>(py), plot.y, plot.y + plot.h))) - plot.y;
            TriggerRecord r = record_;
            r.position = CommitPosition(place, rx, plot.w);
            r.level = place.mapping.PixelToValue(ry);
            r.levelUnit = LEVEL_UNIT_VOLT;
            if (std::isfinite(r.position) && std::isfinite(r.level)) out = r;
        }
    }
    pressed = hit = moved = false;
    return out;
}

void CSimpleEdgeTrig::Draw(ICanvas* canvas)
{
    if (!canvas || record_.kind != TRIG_EDGE || record_.sweepMode == 0 || !place.valid) return;
    // Painted first so that the solid diamond lies on top where they overlap. During a drag the
    // solid one stays at the stored position.
    if (moved || highlight) canvas->FillPolygon(kDragColour, Points(dragDiamond));
    canvas->FillPolygon(kFillColour, Points(diamond));
}

// ---- kinds 1-8

bool CBeamTrig::IsWindowKind() const
{
    return kind_ == TRIG_WINDOW || kind_ == TRIG_WINDOW_PULSE_WIDTH || kind_ == TRIG_WINDOW_DROPOUT ||
           kind_ == TRIG_SHORT_PULSE;
}

// The half of the beam a direction selects: (upper, lower) per kind; the window kinds and
// the level dropout draw both.
static bool DrawsHalf(int kind, int direction, bool upper)
{
    // For the advanced edge, direction 0 leaves out the upper half, 1 the lower, and 2 keeps both.
    // For pulse width, a direction other than 6 or 7 draws neither half.
    switch (kind) {
    case TRIG_ADVANCED_EDGE: return direction != (upper ? 0 : 1);
    case TRIG_PULSE_WIDTH: return direction == (upper ? 6 : 7);
    case TRIG_INTERVAL: return direction == (upper ? 1 : 0);
    default: return true;
    }
}

bool CBeamTrig::DrawsUpper() const { return DrawsHalf(kind_, record_.direction, true); }
bool CBeamTrig::DrawsLower() const { return DrawsHalf(kind_, record_.direction, false); }

// When true, dragging one cap makes Drag place the other at the same distance from the marker.
bool CBeamTrig::Mirrors() const
{
    return (kind_ == TRIG_ADVANCED_EDGE && record_.direction == 2) || kind_ == TRIG_LEVEL_DROPOUT;
}

float CBeamTrig::ValueAt(float ry) const { return place.mapping.PixelToValue(ry); }
float CBeamTrig::PixelOf(float v) const { return place.mapping.ValueToPixel(v); }

// Gives whole-pixel pointer coordinates relative to the plot, held to its edges: with plot.x 20
// and width 400, px 500 becomes rx 400. A press outside the plot is therefore tested at the
// nearest edge point. std::clamp needs ordered bounds, so the plot size must not be negative.
void CBeamTrig::ClampPointer(int px, int py, float& rx, float& ry) const
{
    rx = static_cast<float>(TruncateSaturate<int>(std::clamp(static_cast<float>(px), plot.x, plot.x + plot.w))) - plot.x;
    ry = static_cast<float>(TruncateSaturate<int>(std::clamp(static_cast<float>(py), plot.y, plot.y + plot.h))) - plot.y;
}

void CBeamTrig::UpdateGeometry(RectF rect, std::span<CXAxis* const> xs, std::span<CYAxis* const> ys,
                               const ScopeStateStore& store)
{
    plot = rect;
    float x = 0, y = 0;
    if (!PlaceCommon(record_, rect, xs, ys, store, true, xAxis, yAxis, place, x, y)) {
        return;
    }
    markerX = x;
    markerY = y;
    diamond = DiamondAt(x, y);
    dragDiamond = diamond;
    diamondHitBox = {x - 5, y - 5, 10, 10};
    PlaceBeam();
    // Snapshot of the beam before any drag. Moving the diamond takes the bar heights from here,
    // because the live shapes change while dragging.
    placedFirstCap = firstCap;
    placedFirstBar = firstBar;
    placedSecondBar = secondBar;
    placedSecondCap = secondCap;
}

void CBeamTrig::PlaceBeam()
{
    const float x = markerX, y = markerY;
    if (!IsWindowKind()) {
        const float F = std::fabs(place.fullChannel.hi - place.fullChannel.lo);
        // Hysteresis is a fraction of the full channel range, scaled to the visible span. With
        // plot height 400, hysteresis 0.05, full range 20 and visible span 10 the caps reach 40
        // pixels from the marker. The minimum of 4 is the cap height, so a bar of hp - 4 cannot
        // become negative.
        float hp = plot.h * record_.hysteresis * F / place.visibleSpan;
        if (!(hp > 4.0f)) hp = 4.0f; // also a NaN from an empty span
        hysteresisHeight = hp;
        firstCap = {x - 5, y - hp, 10, 4};
        firstBar = {x - 1, y - hp + 4, 2, hp - 4};
        secondBar = {x - 1, y, 2, hp - 4};
        secondCap = {x - 5, y + hp - 4, 10, 4};
        return;
    }
    // The first cap belongs to windowLevel1 and the second to windowLevel2, whichever is higher,
    // and both lie inside the window. With the levels at pixels 100 and 200 and the marker at 150,
    // the first cap covers 100 to 104, the bars 104 to 150 and 150 to 196, and the second cap 196
    // to 200.
    const float pb = PixelOf(record_.windowLevel1), pa = PixelOf(record_.windowLevel2);
    if (record_.windowLevel1 > record_.windowLevel2) {
        firstCap = {x - 5, pb, 10, 4};
        firstBar = {x - 1, pb + 4, 2, y - pb - 4};
        secondBar = {x - 1, y, 2, pa - 4 - y};
        secondCap = {x - 5, pa - 4, 10, 4};
    } else {
        firstCap = {x - 5, pb - 4, 10, 4};
        firstBar = {x - 1, y, 2, std::fabs(y - pb + 4)};
        secondCap = {x - 5, pa, 10, 4};
        secondBar = {x - 1, pa + 4, 2, std::fabs(y - pa - 4)};
    }
}

CursorShape CBeamTrig::HitTest(int px, int py)
{
    if (!place.valid) return CursorShape::None;
    float rx, ry;
    ClampPointer(px, py, rx, ry);
    int mode = DRAG_NONE;
    CursorShape shape = CursorShape::None;
    // The caps are tested before the diamond, so they win where the boxes overlap. At the smallest
    // distance of 4 pixels they cover the diamond's box except for one row at its top and one at
    // its bottom.
    if (Contains(firstCap, rx, ry)) {
        mode = DRAG_FIRST_CAP;
        shape = CursorShape::SizeNS;
    } else if (Contains(secondCap, rx, ry)) {
        mode = DRAG_SECOND_CAP;
        shape = CursorShape::SizeNS;
    } else if (Contains(diamondHitBox, rx, ry)) {
        mode = DRAG_DIAMOND;
        shape = CursorShape::Hand;
    } else {
        return CursorShape::None;
    }
    pressed = hit = true;
    dragMode = mode;
    return shape;
}

void CBeamTrig::Drag(int px, int py)
{
    if (!(hit && pressed) || !place.valid) return;
    float rx, ry;
    ClampPointer(px, py, rx, ry);
    moved = true;
    const float x = markerX, y = markerY;
    const float S = place.visibleSpan, H = plot.h;
    const float F = std::fabs(place.fullChannel.hi - place.fullChannel.lo);
    if (dragMode == DRAG_DIAMOND) {
        if (IsWindowKind()) {
            // D is half the window height. The centre is held so that the window stays within the
            // full range at its old height: with a range of -10 to 10 and D = 2, a pointer at
            // value 9 puts the centre at 8.
            const float D = std::fabs(record_.windowLevel2 - record_.windowLevel1) / 2.0f;
            float v = ValueAt(ry);
            if (ry < y && v + D > place.fullChannel.hi) v = place.fullChannel.hi - D;
            else if (ry > y && v - D < place.fullChannel.lo) v = place.fullChannel.lo + D;
            ry = static_cast<float>(TruncateSaturate<int>(PixelOf(v)));
            const float h1 = placedFirstBar.h, h2 = placedSecondBar.h;
            firstBar = {rx - 1, ry - h1, 2, h1};
            firstCap = {rx - 5, ry - h1 - 4, 10, 4};
            secondBar = {rx - 1, ry, 2, h2};
            secondCap = {rx - 5, ry + h2, 10, 4};
        } else {
            const float hp = hysteresisHeight;
            firstCap = {rx - 5, ry - hp, 10, 4};
            firstBar = {rx - 1, ry - hp + 4, 2, hp - 4};
            secondBar = {rx - 1, ry, 2, hp - 4};
            secondCap = {rx - 5, ry + hp - 4, 10, 4};
        }
        dragDiamond = DiamondAt(rx, ry);
        return;
    }
    if (!IsWindowKind()) {
        // Distance of the dragged cap from the marker, held to half the full range.
        auto distance = [&](float d) {
            // d * S / H converts pixels to channel units. With S = 10, H = 400 and F = 10, a drag
            // of 240 pixels is 6 units, more than half the range, so it is held at 200 pixels.
            if (d * S / H > F / 2.0f) d = (F / 2.0f) * H / S;
            return d <= 4.0f ? 4.0f : d;
        };
        auto setUpper = [&](bool collapsed, float d) {
            firstCap = collapsed ? RectF{x - 5, y - 4, 10, 4} : RectF{x - 5, y - d, 10, 4};
            firstBar = collapsed ? RectF{x - 1, y, 2, 0} : RectF{x - 1, y - d + 4, 2, d - 4};
        };
        auto setLower = [&](bool collapsed, float d) {
            secondBar = collapsed ? RectF{x - 1, y, 2, 0} : RectF{x - 1, y, 2, d - 4};
            secondCap = collapsed ? RectF{x - 5, y, 10, 4} : RectF{x - 5, y + d - 4, 10, 4};
        };
        if (dragMode == DRAG_FIRST_CAP) {
            // At or past the marker the cap rests against it with a bar of zero length. Commit
            // uses the same test to store a hysteresis of 0, so the two must agree.
            const bool collapsed = !(ry < y);
            const float d = collapsed ? 0.0f : distance(y - ry);
            setUpper(collapsed, d);
            if (Mirrors()) setLower(collapsed, d);
        } else if (dragMode == DRAG_SECOND_CAP) {
            const bool collapsed = !(ry > y);
            const float d = collapsed ? 0.0f : distance(ry - y);
            setLower(collapsed, d);
            if (Mirrors()) setUpper(collapsed, d);
        }
        return;
    }
    if (dragMode == DRAG_FIRST_CAP) {
        firstCap = {x - 5, ry, 10, 4};
        // With the pointer on the other cap there is no room for bars; both shrink to nothing and
        // the diamond goes to the middle of the two caps taken together.
        if (Contains(secondCap, rx, ry)) {
            firstBar = {x - 1, ry + 4, 2, 0};
            secondBar = {x - 1, secondCap.y, 2, 0};
            dragDiamond = DiamondAt(x, (ry + secondCap.y + 4) / 2.0f);
        } else {
            // The gap between the caps is split evenly, so the diamond previews the new centre.
            // With ry 100 and the second cap at 196 the gap runs from 104 to 196 and the diamond
            // sits at 150. The minimum and absolute value keep heights positive when the caps
            // cross.
            const float a = ry + 4, b = secondCap.y;
            const float top = std::min(a, b), gap = std::fabs(b - a);
            firstBar = {x - 1, top, 2, gap / 2};
            secondBar = {x - 1, top + gap / 2, 2, gap / 2};
            dragDiamond = DiamondAt(x, top + gap / 2);
        }
    } else if (dragMode == DRAG_SECOND_CAP) {
        secondCap = {x - 5, ry - 4, 10, 4};
        if (Contains(firstCap, rx, ry)) {
            firstBar = {x - 1, ry, 2, 0};
            secondBar = {x - 1, ry, 2, 0};
            dragDiamond = DiamondAt(x, (ry + firstCap.y) / 2.0f);
        } else {
            const float a = firstCap.y + 4, b = ry - 4;
            const float top = std::min(a, b), gap = std::fabs(b - a);
            firstBar = {x - 1, top, 2, gap / 2};
            secondBar = {x - 1, top + gap / 2, 2, gap / 2};
            dragDiamond = DiamondAt(x, top + gap / 2);
        }
    }
}

TriggerRecord CBeamTrig::Commit(float rx, float ry) const
{
    TriggerRecord r = record_;
    const float y = markerY, S = place.visibleSpan, H = plot.h;
    const float F = std::fabs(place.fullChannel.hi - place.fullChannel.lo);
    const float Y0 = place.fullChannel.lo, Y1 = place.fullChannel.hi;
    const float v = ValueAt(ry);
    if (!IsWindowKind()) {
        if (dragMode == DRAG_DIAMOND) {
            r.position = CommitPosition(place, rx, plot.w);
            r.levelUnit = LEVEL_UNIT_VOLT;
            r.level = F < 1e-6f ? 0.0f : v;
        } else if (dragMode == DRAG_FIRST_CAP || dragMode == DRAG_SECOND_CAP) {
            r.levelUnit = LEVEL_UNIT_VOLT;
            const bool away = dragMode == DRAG_FIRST_CAP ? ry < y : ry > y;
            if (!away) {
                r.hysteresis = 0.0f;
            } else {
                // Reverses the scaling in PlaceBeam: 40 pixels with S = 10 and H = 400 are 1 unit,
                // and over a full range of 20 that is 0.05. The result stops at 0.5, matching the
                // limit during the drag.
                const float dv = std::fabs(y - ry) * S / H;
                r.hysteresis = dv > F / 2.0f ? 0.5f : (F < 1e-6f ? 0.0f : dv / F);
            }
        }
        return r;
    }
    if (dragMode == DRAG_DIAMOND) {
        const float D = std::fabs(record_.windowLevel2 - record_.windowLevel1) / 2.0f;
        const float lo = v - D, hi = v + D;
        const bool firstUpper = record_.windowLevel1 > record_.windowLevel2;
        // The limit is applied again because Release passes the raw pointer, not the position Drag
        // adjusted. The edge that would leave the range is pinned and the other set 2 * D away:
        // with a top of 10, D = 2 and v = 9, the levels become 10 and 6.
        if (hi > Y1) {
            (firstUpper ? r.windowLevel1 : r.windowLevel2) = Y1;
            (firstUpper ? r.windowLevel2 : r.windowLevel1) = Y1 - 2 * D;
        } else if (lo < Y0) {
            (firstUpper ? r.windowLevel2 : r.windowLevel1) = Y0;
            (firstUpper ? r.windowLevel1 : r.windowLevel2) = Y0 + 2 * D;
        } else {
            r.windowLevel1 = hi;
            r.windowLevel2 = lo;
        }
        r.levelUnit = r.endLevelUnit = LEVEL_UNIT_VOLT;
        r.position = CommitPosition(place, rx, plot.w);
    } else if (dragMode == DRAG_FIRST_CAP) {
        // Drag lets a window cap follow the pointer across the plot, so the full range is enforced
        // here. Ordering the bounds first is needed because std::clamp requires the lower one
        // first.
        r.windowLevel1 = std::clamp(v, std::min(Y0, Y1), std::max(Y0, Y1));
        r.levelUnit = LEVEL_UNIT_VOLT;
    } else if (dragMode == DRAG_SECOND_CAP) {
        r.windowLevel2 = std::clamp(v, std::min(Y0, Y1), std::max(Y0, Y1));
        r.endLevelUnit = LEVEL_UNIT_VOLT;
    }
    return r;
}

std::optional<TriggerRecord> CBeamTrig::Release(int px, int py)
{
    std::optional<TriggerRecord> out;
    if (hit && pressed) {
        if (!moved) {
            out = record_; // a click changes nothing
        } else if (place.valid) {
            float rx, ry;
            ClampPointer(px, py, rx, ry);
            const TriggerRecord r = Commit(rx, ry);
            // One value that is not finite discards the whole edit, so the caller never receives a
            // partly usable record.
            if (std::isfinite(r.position) && std::isfinite(r.level) && std::isfinite(r.windowLevel1) &&
                std::isfinite(r.windowLevel2) && std::isfinite(r.hysteresis)) {
                out = r;
            }
        }
    }
    pressed = hit = moved = false;
    // Cleared after Commit, which reads dragMode to decide which fields to change.
    dragMode = DRAG_NONE;
    return out;
}

void CBeamTrig::Draw(ICanvas* canvas)
{
    if (!canvas || record_.kind != kind_ || record_.sweepMode == 0 || !place.valid) return;
    const Pen outline{kDragColour, 1.0f};
    if (DrawsUpper()) {
        canvas->DrawRectangle(outline, firstCap);
        canvas->DrawRectangle(outline, firstBar);
    }
    if (DrawsLower()) {
        canvas->DrawRectangle(outline, secondBar);
        canvas->DrawRectangle(outline, secondCap);
    }
    if (moved || highlight) canvas->FillPolygon(kDragColour, Points(dragDiamond));
    canvas->FillPolygon(kFillColour, Points(diamond));
}

} // namespace Tessaryn::UI
