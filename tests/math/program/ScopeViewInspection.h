#pragma once
// What a time-domain view of the main window holds and draws, read from a test. Apart from
// the main window's own header: the two name some of the same window messages.
#include "platform/kit/Window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tessaryn::Testing {

class ScopeViewInspection {
public:
    // `view` is the main window's view window (a time-domain view); its drawing goes to
    // recording canvases from now on. The view must outlive the calls below.
    explicit ScopeViewInspection(Kit::CWindowWnd* view);
    ~ScopeViewInspection();
    bool IsScopeView() const;

    // Whether the view's newest display data holds channels A and B with B's square wave in
    // it, and the math channels `sumId` (built-in A+B) and `formulaId` (a formula computing
    // 2*A-B) equal to those sample by sample. `failure` says what differs.
    bool MathMatchesChannels(std::int32_t sumId, std::int32_t formulaId, std::string& failure) const;
    // Whether the view drew a curve with at least `points` points in the colour of the
    // channel's axis.
    bool DrewCurveOf(std::int32_t channelId, std::size_t points) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace Tessaryn::Testing
