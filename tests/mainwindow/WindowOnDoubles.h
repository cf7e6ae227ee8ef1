#pragma once
// The real main window over the recording doubles of ViewDoubles.h, for tests that run the
// simulated instrument through the window's panels.
#include "core/ScopeStateStore.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "tests/mainwindow/ViewDoubles.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tessaryn::Testing {

// Opens the window as a user does, with channels and trigger at their defaults: OK in the
// connect dialog, a 1200x760 wave area, short records, and channel A alone on +-2V (kind 3,
// position 7). Asserts, so call it through ASSERT_NO_FATAL_FAILURE.
inline void OpenWindowOnChannelA(std::unique_ptr<CDuiView>& window, ViewFactory& factory, ScriptedDialogRunner& runner)
{
    GetScopeStateStore().SetSection<STORE_CHANNELS>(ChannelSettings{});
    GetScopeStateStore().SetSection<STORE_TRIGGER>(TriggerRecord{});
    RegisterDoubles(factory);
    runner.On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
    window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
    window->SetWaveAreaSize(1200, 760);
    window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
    ASSERT_TRUE(window->FindControlAs<Kit::CComboUI>(L"comboChannelA")->SelectItem(7));
}

}  // namespace Tessaryn::Testing
