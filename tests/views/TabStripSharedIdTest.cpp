// Two tab strips of different display modes holding pages of the same view id: a repaint hands
// the frame over once and does not recurse.
#include "views/WaveTabCtrl.h"
#include "core/ScopeStateStore.h"
#include "platform/kit/MessageDispatcher.h"

#include <gtest/gtest.h>

namespace Tessaryn::UI {
namespace {

class PageWindow : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"Page"; }
};

TEST(TabStripSharedId, SameViewIdInTwoStripsFramesOneStrip)
{
    // The backend is shared by the whole process, so the old one is kept here and put back at the
    // end for later tests.
    Kit::IWindowBackend* previous = Kit::GetWindowBackend();
    Kit::SetWindowBackend(nullptr);
    Kit::MessageDispatcher::Instance().BindGuiThread();
    ScopeStateStore store;
    PageWindow parent, scopePage, logicPage;
    parent.Create(nullptr, L"main", 0, 0);
    scopePage.Create(parent.GetHWND(), L"view", Kit::WS_CHILD, 0);
    logicPage.Create(parent.GetHWND(), L"view", Kit::WS_CHILD, 0);
    {
        // The block destroys both strips before their page windows go, so no strip is left holding
        // a destroyed page.
        CWaveTabCtrl scope, logic;
        // Each strip gets its own page window, but both pages have view id 1.
        for (auto [strip, page] : {std::pair{&scope, &scopePage}, {&logic, &logicPage}}) {
            strip->SetStore(&store);
            ASSERT_TRUE(strip->Create(parent.GetHWND(), Kit::RECT{0, 0, 300, 200}));
            ASSERT_TRUE(strip->AddPage(page, L"View", 1));
            strip->UpdateTabs();
        }
        ViewStateRecord record;
        record.viewId = 1;
        // Names view 1, which matches a page in both strips, so either could claim the frame.
        store.SetSection<STORE_VIEW_RECORD>(record);
        scope.Repaint();
        logic.Repaint();
        // The strip painted last holds the frame. Painting the first again must take it back, once
        // and without an endless exchange.
        EXPECT_EQ(CWaveTabCtrl::FramedStrip(), &logic);
        scope.Repaint();
        EXPECT_EQ(CWaveTabCtrl::FramedStrip(), &scope);
    }
    // Children go before their parent.
    scopePage.DestroyWindow();
    logicPage.DestroyWindow();
    parent.DestroyWindow();
    Kit::MessageDispatcher::Instance().ProcessPending();
    Kit::SetWindowBackend(previous);
}

} // namespace
} // namespace Tessaryn::UI
