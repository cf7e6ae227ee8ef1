/*
 * Turns pointer pixels into cursor positions and back, and draws and reads out the cursors of one
 * axis. A position is a fraction from 0 to 1 of the plot's extent, so it survives a resize; the
 * pixel place is computed afresh from the plot rectangle. SetAxis and SetPlotRect hand the axis
 * and rectangle down to the cursors, and a hit in HitTest selects the one that Drag then moves. An
 * unlocked drag can also add or remove the second cursor, after which the sub-markers are spaced
 * again. FormatReadout maps the two positions onto the axis range.
 */
#include "views/RulerCursor.h"

#include "core/NumericConversions.h"
#include "views/Axis.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tessaryn::UI {

namespace {

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a box
// without width or height contains no point.
bool Contains(RectF r, float px, float py) { return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Text longer than the buffer makes to_chars fail and gives "?": 1e70 with one decimal would need
// 73 characters.
std::wstring Fixed(double value, int decimals)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc{} ? std::wstring(buf, r.ptr) : std::wstring(L"?");
}

} // namespace

std::wstring FormatReadoutNumber(double value)
{
    const double m = std::fabs(value);
    return Fixed(value, m > 99.9999 ? 1 : (m > 9.9999 ? 2 : 3));
}

// ---- RulerCursor

RulerCursor::RulerCursor(int k, int i) : kind(k), index(i) {}
RulerCursor::~RulerCursor() { ownerAxis = nullptr; }

// The inverse of MoveTo. With a plot at x 100 and 400 wide, position 0.25 is pixel 200 for a time
// cursor but pixel 400 for a phase cursor, which counts from the right edge.
float RulerCursor::PixelPlace() const
{
    switch (kind) {
    case RULER_TIME: return plot.x + position * plot.w;
    case RULER_PHASE: return plot.x + (1.0f - position) * plot.w;
    default: return plot.y + plot.h - position * plot.h;
    }
}

// Pointers outside the plot stick to the nearer edge. A plot without extent parks the cursor at 1
// instead of dividing by zero. Only the coordinate along the cursor's own axis is used.
void RulerCursor::MoveTo(int ipx, int ipy)
{
    const float px = static_cast<float>(ipx), py = static_cast<float>(ipy);
    const float x0 = plot.x, y0 = plot.y, w = plot.w, h = plot.h;
    switch (kind) {
    case RULER_TIME:
        position = (w <= 0.0f || px > x0 + w) ? 1.0f : (px < x0 ? 0.0f : (px - x0) / w);
        break;
    case RULER_PHASE:
        // A plot without width parks the cursor like the other kinds.
        position = w <= 0.0f ? 1.0f : (px < x0 ? 1.0f : (px > x0 + w ? 0.0f : (x0 + w - px) / w));
        break;
    default:
        position = h <= 0.0f ? 1.0f : (py > y0 + h ? 0.0f : (py < y0 ? 1.0f : (y0 + h - py) / h));
        break;
    }
    // Rounding in the float division could leave the fraction slightly outside 0 to 1; the other
    // code relies on that range.
    position = Clamp01(position);
}

bool RulerCursor::HitTest(int ipx, int ipy)
{
    if (!ownerAxis) {
        selected = false;
        return false;
    }
    const RectF a = ownerAxis->labelStrip;
    RectF zone;
    if (kind == RULER_VALUE) {
        // A value cursor is grabbed on the axis's label strip, where its handle is drawn, not
        // along its line across the plot.
        zone = {a.x, PixelPlace() - 2.5f, a.w, 8.0f};
    } else {
        // A vertical cursor is grabbed anywhere along its line and on through the height of the
        // label strip, which takes in the handle at the bottom edge.
        zone = {PixelPlace() - 2.5f, plot.y, 5.0f, plot.h + a.h};
    }
    selected = Contains(zone, static_cast<float>(ipx), static_cast<float>(ipy));
    return selected;
}

void RulerCursor::Draw(ICanvas* canvas, bool main)
{
    if (!canvas || !ownerAxis) {
        return;
    }
    const ArgbColor colour = ownerAxis->Argb();
    Pen pen{colour, 1.0f, Pen::Style::Dash};
    const float x0 = plot.x, y0 = plot.y, w = plot.w, h = plot.h;
    // A cursor at exactly 0 or 1 is parked on the plot's edge: its line is left out and only the
    // handle of a main cursor shows where to grab it.
    const bool inside = position > 0.0f && position < 1.0f;
    if (kind == RULER_TIME) {
        const float x = PixelPlace();
        if (inside) canvas->DrawLine(pen, {x, y0 + h}, {x, y0});
        canvas->FillRectangle(colour, {x - 3, y0 + h - 4, 7, 7});
    } else if (kind == RULER_PHASE) {
        const float x = PixelPlace();
        // Emptied first, so that a parked cursor does not keep the number box of its last place
        // inside the plot.
        labelBox = {-1, -1, 0, 0};
        if (inside) {
            // The line stops above the bottom edge to leave room for the degree number; a main
            // cursor needs more, as its number is framed.
            const float d = main ? 22.0f : 16.0f;
            canvas->DrawLine(pen, {x, y0}, {x, y0 + h - d});
            Font font;
            font.pixelSize = 11.0f;
            const std::wstring digits = std::to_wstring(number);
            const SizeF size = canvas->MeasureText(digits, font);
            canvas->DrawText(digits + L"°", font, 0xFF000000,
                             RectF{x - size.w / 2.0f, y0 + h - (main ? 21.0f : 16.0f), 4 * size.w + 20, 2 * size.h});
            labelBox = {x - 15, y0 + h - 20, 30, 16};
            if (main) {
                canvas->DrawRectangle(Pen{colour, 1.0f, Pen::Style::Solid}, labelBox);
            }
        }
        if (main) canvas->FillEllipse(colour, {x - 5, y0 + h - 7, 10, 10});
    } else {
        const RectF a = ownerAxis->labelStrip;
        const float y = PixelPlace();
        // Hidden when it lies more than 7 pixels below the plot's bottom edge.
        if (y > y0 + h + 7.0f) {
            return;
        }
        // The strip's right edge lying left of the plot's right edge means an axis on the left:
        // the line runs from the strip to the plot's right edge. Otherwise the axis is on the
        // right and the line runs from the strip back to the plot's left edge. The handle sits on
        // the strip's inner edge either way.
        if (a.x + a.w < x0 + w) {
            if (inside) canvas->DrawLine(pen, {a.x + a.w, y}, {x0 + w, y});
            canvas->FillRectangle(colour, {a.x + a.w - 4, y - 3, 7, 7});
        } else {
            if (inside) canvas->DrawLine(pen, {a.x, y}, {x0, y});
            canvas->FillRectangle(colour, {a.x - 4, y - 3, 7, 7});
        }
    }
}

// ---- CRulerSet

CRulerSet::CRulerSet() = default;
CRulerSet::~CRulerSet() = default;

void CRulerSet::SetAxis(CAxis* axis)
{
    ownerAxis = axis;
    for (auto& c : cursors) c->ownerAxis = axis;
}

// A null cursor is refused because the loops over the list dereference its entries unchecked. The
// new cursor takes the axis here, but its plot rectangle only with the next SetPlotRect.
void CRulerSet::AddCursor(std::unique_ptr<RulerCursor> cursor)
{
    if (!cursor) return;
    cursors.push_back(std::move(cursor));
    for (auto& c : cursors) c->ownerAxis = ownerAxis;
}

std::unique_ptr<CRulerSet> MakeRulerSet(CAxis* axis, int kind)
{
    auto set = std::make_unique<CRulerSet>();
    set->SetAxis(axis);
    set->AddCursor(std::make_unique<RulerCursor>(kind, 0));
    return set;
}

void CRulerSet::SetPlotRect(RectF rect)
{
    plot = rect;
    for (auto& c : cursors) c->plot = rect;
    for (auto& c : subMarkers) c->plot = rect;
}

void CRulerSet::SetSelected(bool flag)
{
    selected = flag;
    for (auto& c : cursors) c->selected = flag;
}

// All flags are cleared first and the search stops at the first hit, so at most one main cursor is
// selected afterwards. Where two overlap, the earlier in the list wins.
bool CRulerSet::HitTest(int px, int py)
{
    selected = false;
    for (auto& c : cursors) c->selected = false;
    if (!ownerAxis) {
        return false;
    }
    for (auto& c : cursors) {
        if (c->HitTest(px, py)) {
            selected = true;
            break;
        }
    }
    return selected;
}

// Does nothing until HitTest or SetSelected has selected the set.
void CRulerSet::Drag(int px, int py)
{
    if (!selected || cursors.empty()) return;
    if (locked) DragLocked(px, py);
    else DragUnlocked(px, py);
}

// Moves all main cursors by the same amount, so their distance stays. The amount is the pointer's
// fraction less the position of the grabbed cursor.
void CRulerSet::DragLocked(int ipx, int ipy)
{
    // With one cursor, front and back are the same object. With two, the back one is the reference
    // unless the front one is selected.
    const RulerCursor& ref = cursors.front()->selected ? *cursors.front() : *cursors.back();
    const RectF r = ref.plot;
    const double px = ipx, py = ipy;
    // A plot without area gives no fraction: the locked pair stays where it is.
    if ((ref.kind == RULER_VALUE && !(r.h > 0.0f)) || (ref.kind != RULER_VALUE && !(r.w > 0.0f))) return;
    double f;
    if (ref.kind == RULER_TIME) f = (px - r.x) / r.w;
    else if (ref.kind == RULER_PHASE) f = (r.x + r.w - px) / r.w;
    else f = (r.y + r.h - py) / r.h;
    double delta = f - ref.position;
    // The shift is shortened so that the leading cursor stops at the edge; clamping each cursor
    // alone would squeeze the pair together. With positions 0.2 and 0.9 and a shift of 0.15, the
    // upper one would reach 1.05, so the shift becomes 0.1 and they end at 0.3 and 1.0. A pair
    // already within 0.001 of that edge does not move.
    if (cursors.size() == 2) {
        const double lo = std::min(cursors[0]->position, cursors[1]->position);
        const double hi = std::max(cursors[0]->position, cursors[1]->position);
        if (delta < 0) {
            if (lo < 0.001) return;
            if (lo + delta < 0.001) delta = -lo;
        } else {
            if (hi > 0.999) return;
            if (hi + delta > 0.999) delta = 1.0 - hi;
        }
    }
    for (auto& c : cursors) c->position = Clamp01(static_cast<float>(c->position + delta));
    RespaceSubMarkers();
}

// Moves the selected cursor, then adjusts the number of cursors. A lone cursor pulled off its
// parking edge gets a partner parked at 1; when both are back above 0.999, the one not being
// dragged is removed.
void CRulerSet::DragUnlocked(int px, int py)
{
    RulerCursor* moved = nullptr;
    for (auto& c : cursors) {
        if (c->selected) {
            moved = c.get();
            break;
        }
    }
    if (moved) moved->MoveTo(px, py);
    if (cursors.size() == 1 && cursors.front()->selected) {
        const RulerCursor& first = *cursors.front();
        const RectF r = first.plot;
        // Tells whether the pointer has left the edge where position is 1: the right edge for
        // time, the left one for phase, the top for a value cursor.
        const bool left = first.kind == RULER_TIME    ? static_cast<float>(px) < r.x + r.w
                          : first.kind == RULER_PHASE ? static_cast<float>(px) > r.x
                                                      : static_cast<float>(py) > r.y;
        if (left) {
            auto second = std::make_unique<RulerCursor>(first.kind, 1);
            second->position = 1.0f;
            second->plot = r;
            second->ownerAxis = ownerAxis;
            if (first.kind == RULER_PHASE) {
                // The new phase cursor stands for a full turn, and sub-markers are added until
                // they split the span into subDivisions parts.
                second->number = 360;
                while (static_cast<int>(subMarkers.size()) < subDivisions - 1) subMarkers.push_back(MakeSubMarker());
            }
            cursors.push_back(std::move(second));
        }
    } else if (cursors.size() == 2 && cursors[0]->position > 0.999f && cursors[1]->position > 0.999f) {
        auto victim = std::find_if(cursors.begin(), cursors.end(), [](const auto& c) { return !c->selected; });
        // When both cursors are selected there is no one to remove, and the pair stays.
        if (victim != cursors.end()) {
            cursors.erase(victim);
            // The survivor may have been the second cursor, so it takes over the first one's index
            // and, for phase, its starting number 0.
            cursors.front()->index = 0;
            if (cursors.front()->kind == RULER_PHASE) {
                cursors.front()->number = 0;
                subMarkers.clear();
            }
        }
    }
    RespaceSubMarkers();
}

void CRulerSet::Draw(ICanvas* canvas)
{
    if (!ownerAxis || !ownerAxis->visible) return;
    for (auto& c : cursors) c->Draw(canvas, true);
    for (auto& c : subMarkers) c->Draw(canvas, false);
}

// Goes back to one parked, unlocked cursor. The subdivision count is kept, so the sub-markers come
// back in the same number when a drag adds a second phase cursor.
void CRulerSet::Reset()
{
    if (cursors.size() == 2) cursors.pop_back();
    if (!cursors.empty()) cursors.front()->position = 1.0f;
    locked = false;
    subMarkers.clear();
}

std::unique_ptr<RulerCursor> CRulerSet::MakeSubMarker() const
{
    // The index is the list's size before the new marker is appended, so markers are numbered from
    // 0 in list order.
    auto c = std::make_unique<RulerCursor>(RULER_PHASE, static_cast<int>(subMarkers.size()));
    c->ownerAxis = ownerAxis;
    c->plot = plot;
    return c;
}

// The argument counts the parts, not the markers: 4 gives three markers, and 1 or less gives none.
void CRulerSet::SetSubMarkerCount(int n)
{
    subDivisions = std::max(n, 1);
    while (static_cast<int>(subMarkers.size()) < subDivisions - 1) subMarkers.push_back(MakeSubMarker());
    while (static_cast<int>(subMarkers.size()) > subDivisions - 1) subMarkers.pop_back();
    RespaceSubMarkers();
}

// Places the markers from the back cursor towards the front one. With the front at 0.2 numbered 0,
// the back at 1.0 numbered 360 and 4 parts, they land at 0.8, 0.6 and 0.4 with the numbers 270,
// 180 and 90.
void CRulerSet::RespaceSubMarkers()
{
    if (cursors.empty() || subMarkers.empty()) return;
    const RulerCursor& f = *cursors.front();
    const RulerCursor& b = *cursors.back();
    const float n = static_cast<float>(std::max(subDivisions, 1));
    const float sp = (b.position - f.position) / n;
    // Numbers are spaced in double: the difference of two int numbers may exceed the int range.
    const double sn = (static_cast<double>(b.number) - static_cast<double>(f.number)) / n;
    for (std::size_t i = 0; i < subMarkers.size(); ++i) {
        const double k = static_cast<double>(i + 1);
        subMarkers[i]->position = Clamp01(b.position - static_cast<float>(k) * sp);
        subMarkers[i]->number = TruncateSaturate<int>(static_cast<double>(b.number) - k * sn);
    }
}

// Gives dashes throughout unless the axis is visible and there are exactly two cursors. With a
// range of -10 to 10, position 0.75 reads 5.000.
ReadoutTexts CRulerSet::FormatReadout() const
{
    ReadoutTexts t{L"- -", L"- -", L"- -", L"- -"};
    if (!ownerAxis || !ownerAxis->visible || cursors.size() != 2) return t;
    const std::wstring name = ownerAxis->GetSourceName();
    t.name = name.empty() ? L"- -" : name;
    FloatRange r;
    if (auto* y = dynamic_cast<const CYAxis*>(ownerAxis)) {
        r = y->DisplayedRange(plot.h);
    } else {
        r = {ownerAxis->scaledLow, ownerAxis->scaledHigh};
    }
    // A range that is not finite yields no values, but the name is still shown.
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi)) return t;
    const double span = std::fabs(static_cast<double>(r.hi) - r.lo);
    const double c1 = cursors[0]->position * span + r.lo;
    const double c2 = cursors[1]->position * span + r.lo;
    // A value and its unit are apart, as on the instrument's own labels ("10.00 ms").
    const std::wstring display = ownerAxis->GetDisplayUnit();
    const std::wstring unit = display.empty() ? display : L" " + display;
    t.first = FormatReadoutNumber(c1) + unit;
    t.second = FormatReadoutNumber(c2) + unit;
    // Taken from the unrounded values, so it may differ in the last digit from the shown ones:
    // 1.0004 and 2.0006 read 1.000 and 2.001, but their difference reads 1.000.
    t.difference = FormatReadoutNumber(std::fabs(c2 - c1)) + unit;
    return t;
}

} // namespace Tessaryn::UI
