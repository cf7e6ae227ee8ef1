#include "app/ProgramPanels.h"

#include "analysis/DlgMeasure.h"
#include "analysis/MeasureResultCtrl.h"
#include "decode/DecodePanelAdapter.h"
#include "platform/kit/MessageDispatcher.h"
#include "views/ScopeView.h"

namespace Tessaryn {

namespace {

// The result list, owned by the view. Its window (hidden) is made as soon as the view hands
// over its own, so that the list exists when the first measurement adds its row.
class ViewMeasurePanel : public CMeasureResultCtrl {
public:
    void SetOwnerWindow(Kit::HWND owner) override
    {
        SetOwner(owner);
        if (owner && Kit::MessageDispatcher::Instance().IsGuiThread())
            CreatePanel();
    }
};

}  // namespace

void InstallProgramPanels()
{
    UI::CScopeView::SetPanelFactory(UI::ScopePanelFactory{
        [] { return std::make_unique<ViewMeasurePanel>(); },
        [] { return std::make_unique<CDecodePanelAdapter>(); },
        [](const std::wstring& channel, const std::wstring& type,
           const std::wstring& part) -> std::unique_ptr<IMeasureDialog> {
            // A new measurement starts from the dialog's own choices.
            if (channel.empty() && type.empty() && part.empty())
                return std::make_unique<CDlgMeasure>();
            return std::make_unique<CDlgMeasure>(channel, type, part);
        }});
}

}  // namespace Tessaryn
