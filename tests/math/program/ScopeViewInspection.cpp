/*
 * Routes a time-domain view's drawing to recording canvases and compares the view's sample data
 * and drawn curves with what a test expects. The constructor installs a surface factory that
 * shares one state object with the inspection, so each canvas the view asks for is also listed
 * here. The view's own lock covers its samples and axes, and the state's mutex covers the canvas
 * list. IsScopeView must be true before the other two queries are called, as they dereference the
 * view pointer.
 */
#include "tests/math/program/ScopeViewInspection.h"

#include "platform/RecordingCanvas.h"
#include "views/ScopeView.h"
#include "views/ViewSurface.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace Tessaryn::Testing {

namespace {

struct Surface : UI::IViewSurface {
    explicit Surface(std::shared_ptr<RecordingCanvas> c) : canvas(std::move(c)) {}
    ICanvas& Canvas() override { return *canvas; }
    ArgbImage TakeImage() override { return ArgbImage(canvas->Width(), canvas->Height(), 0xFFFFFFFF); }
    std::shared_ptr<RecordingCanvas> canvas;
};

}  // namespace

struct ScopeViewInspection::State {
    UI::CScopeView* view = nullptr;
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<RecordingCanvas>> canvases;
};

ScopeViewInspection::ScopeViewInspection(Kit::CWindowWnd* view) : state_(std::make_shared<State>())
{
    // Gives null for a window of another type; no factory is installed then.
    state_->view = dynamic_cast<UI::CScopeView*>(view);
    if (!state_->view)
        return;
    // The canvases stay with the view's factory for as long as either needs them.
    state_->view->SetSurfaceFactory([state = state_](int w, int h) -> std::unique_ptr<UI::IViewSurface> {
        auto canvas = std::make_shared<RecordingCanvas>(w, h);
        std::lock_guard lock(state->mutex);
        // The list shares ownership, so the recorded calls outlive the surface handed to the view.
        state->canvases.push_back(canvas);
        return std::make_unique<Surface>(canvas);
    });
}

ScopeViewInspection::~ScopeViewInspection() = default;

bool ScopeViewInspection::IsScopeView() const { return state_->view != nullptr; }

bool ScopeViewInspection::MathMatchesChannels(std::int32_t sumId, std::int32_t formulaId, std::string& failure) const
{
    UI::CScopeView& view = *state_->view;
    // Held until return, because the block pointers below point into the view's map.
    std::lock_guard lock(view.ViewLock());
    const UI::BlockMap& map = view.DisplayMap();
    auto block = [&](int id) -> const WaveBlock* {
        auto it = map.find(id);
        return it != map.end() && it->second.samples && it->second.filled > 0 ? &it->second : nullptr;
    };
    const WaveBlock *a = block(CH_A), *b = block(CH_B), *sum = block(sumId), *formula = block(formulaId);
    if (!a || !b || !sum || !formula) {
        failure = "a channel has no data";
        return false;
    }
    // The sum must be as long as A, the formula as long as the shorter of A and B.
    if (sum->filled != a->filled || formula->filled != std::min(a->filled, b->filled)) {
        failure = "lengths differ";
        return false;
    }
    float peakB = 0.0f;
    for (int i = 0; i < a->filled; ++i) {
        const float av = a->samples[i], bv = b->samples[i];
        peakB = std::max(peakB, std::fabs(bv));
        if (std::fabs(sum->samples[i] - (av + bv)) > 1e-5f) {
            failure = "A+B differs at sample " + std::to_string(i);
            return false;
        }
        // With A = 0.5 and B = -0.25 the sum must be 0.25 and the formula 1.25.
        if (std::fabs(formula->samples[i] - (2.0f * av - bv)) > 1e-4f) {
            failure = "the formula differs at sample " + std::to_string(i);
            return false;
        }
    }
    // Without a minimum peak, a silent B would pass, since A+B would then merely equal A.
    failure = peakB < 0.2f ? "no square wave on B" : "";
    return failure.empty();
}

bool ScopeViewInspection::DrewCurveOf(std::int32_t channelId, std::size_t points) const
{
    UI::CScopeView& view = *state_->view;
    ArgbColor colour = 0;
    {
        std::lock_guard lock(view.ViewLock());
        const auto& axes = view.YAxes();
        auto it = std::find_if(axes.begin(), axes.end(), [&](const auto& y) { return y->sourceId == channelId; });
        if (it == axes.end())
            return false;
        // The comparison needs full alpha: an axis colour of 0x00FF00FF is looked up as
        // 0xFFFF00FF.
        colour = (*it)->Argb() | 0xFF000000u;
    }
    std::lock_guard lock(state_->mutex);
    // Each point takes two numbers, so 100 points need a call with at least 200.
    for (const auto& canvas : state_->canvases)
        for (const CanvasCall& call : canvas->CallsOf("DrawLines"))
            if (call.color == colour && call.numbers.size() >= 2 * points)
                return true;
    return false;
}

}  // namespace Tessaryn::Testing
