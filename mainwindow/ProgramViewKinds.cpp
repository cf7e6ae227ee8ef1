// The program's views behind the main window's view interface, by kind.
#include "mainwindow/ViewHosting.h"
#include "views/DigitalWaveView.h"
#include "views/ScopeView.h"
#include "views/SpectrumView.h"

namespace Tessaryn {

namespace {

// Any view of the view base.
class HostedMyView : public IHostedView {
public:
    // Takes over the view, which lives as long as this wrapper; the pointers given out by
    // Subscriber and Window are borrowed and end with it.
    explicit HostedMyView(std::unique_ptr<UI::CMyView> view) : view_(std::move(view)) {}
    int GetViewId() const override { return view_->GetViewId(); }
    int GetViewKind() const override { return view_->GetViewKind(); }
    CSubscriber* Subscriber() override { return view_.get(); }
    void SetOwner(Kit::HWND mainWindow, int displayNumber) override
    {
        view_->SetMainWindow(mainWindow);
        view_->SetDisplayNumber(displayNumber);
    }
    int GetDisplayNumber() const override { return view_->GetDisplayNumber(); }
    // Can be called again for a view that already has a window: the window is then moved to the
    // new parent rather than created twice, which lets a view change its host and keep its state.
    Kit::HWND CreateViewWindow(Kit::HWND parent, Kit::RECT rc) override
    {
        if (!view_->GetHWND())
            view_->Create(parent, L"", Kit::WS_CHILD | Kit::WS_VISIBLE, 0, rc.left, rc.top, rc.Width(), rc.Height());
        else
            view_->SetParent(parent);
        // Needed on both paths, since SetParent is given no rectangle; it also sends the size
        // message after a fresh creation.
        MoveView(rc);
        return view_->GetHWND();
    }
    Kit::HWND GetHWND() const override { return view_->GetHWND(); }
    void ShowView(bool show) override { view_->ShowWindow(show, false); }
    void MoveView(Kit::RECT rc) override
    {
        view_->MoveWindow(rc);
        // Sent explicitly, so the view gets its size even when the move itself reports none. The
        // width goes in the low word and the height in the high word; the position is not part of
        // it.
        view_->SendMessage(Kit::WM_SIZE, 0, Kit::MAKELPARAM(rc.Width(), rc.Height()));
    }
    ViewStateRecord GetViewState() const override { return view_->GetViewState(); }
    void SaveViewSetup(ViewSetupRecord& out) const override { view_->SaveViewSetup(out); }
    void LoadViewSetup(const ViewSetupRecord& setup) override { view_->LoadViewSetup(setup); }
    void RestoreMeasurements(const std::vector<MeasureItem>& timeItems,
                             const std::vector<MeasureItem>& spectrumItems) override
    {
        // The concrete class decides which list is used: a scope view takes the time items, a
        // spectrum view the spectrum items. Another view, such as the logic view, ignores both.
        if (auto* scope = dynamic_cast<UI::CScopeView*>(view_.get()))
            scope->RestoreMeasurements(timeItems);
        else if (auto* spectrum = dynamic_cast<UI::CSpectrumView*>(view_.get()))
            spectrum->RestoreMeasurements(spectrumItems);
    }
    void OnWheelZoom(Kit::WPARAM wParam, Kit::LPARAM lParam) override { view_->OnWheelZoom(wParam, lParam); }
    void ZoomFull() override { view_->ZoomFull(); }
    void UndoZoom() override { view_->UndoZoom(); }
    Kit::CWindowWnd* Window() override { return view_.get(); }

private:
    std::unique_ptr<UI::CMyView> view_;
};

}  // namespace

// Must run on a factory before views of these kinds are asked of it. The registered functions
// capture nothing, so they depend on no object that could end before the factory.
void RegisterProgramViewKinds(ViewFactory& factory)
{
    factory.Register(VIEW_KIND_SCOPE, [](int viewId, int displayMode) -> std::unique_ptr<IHostedView> {
        // A negative id selects the default constructor, and displayMode is then not used. Zero is
        // a real id, because the id counter of a mode starts there, so the test must stay "less
        // than zero".
        auto view = viewId < 0 ? std::make_unique<UI::CScopeView>() : std::make_unique<UI::CScopeView>(viewId, displayMode);
        return std::make_unique<HostedMyView>(std::move(view));
    });
    factory.Register(VIEW_KIND_SPECTRUM, [](int viewId, int displayMode) -> std::unique_ptr<IHostedView> {
        auto view = viewId < 0 ? std::make_unique<UI::CSpectrumView>() : std::make_unique<UI::CSpectrumView>(viewId, displayMode);
        return std::make_unique<HostedMyView>(std::move(view));
    });
    factory.Register(VIEW_KIND_DIGITAL, [](int viewId, int displayMode) -> std::unique_ptr<IHostedView> {
        auto view = viewId < 0 ? std::make_unique<UI::CDigitalWaveView>() : std::make_unique<UI::CDigitalWaveView>(viewId, displayMode);
        return std::make_unique<HostedMyView>(std::move(view));
    });
}

}  // namespace Tessaryn
