// The main window's trigger dialog command and its low-pass filter dialog launcher.
#include "mainwindow/DuiView.h"

#include "core/ScopeStateStore.h"
#include "device/DlgFilter.h"
#include "mainwindow/TriggerDialog.h"

#include <algorithm>
#include <memory>

namespace Tessaryn {

void CDuiView::OnBtnTriggerSettingClicked(Kit::TNotifyUI&)
{
    if (triggerDialogOpen_.exchange(true))
        return;
    RunTriggerDialog(true);
    triggerDialogOpen_ = false;
}

void CDuiView::RunTriggerDialog(bool modal)
{
    auto dialog = std::make_unique<CTriggerDialog>();
    TriggerDialogModel& model = dialog->model;
    {
        std::lock_guard lock(settingsMutex_);
        model.channels = channels_;
        for (std::size_t c = 0; c < model.channels.size(); ++c) {
            const int code = channels_[c].rangeCode;
            if (code == 1 || code == 35)
                model.channels[c].rangeCode = autoRanges_[c].rangeCode;
        }
        model.trigger = trigger_;
        model.kindMemory = triggerKindMemory_;
    }
    model.trigger.hysteresis = std::min(model.trigger.hysteresis, 0.5f);
    model.probes = GetScopeStateStore().ProbeLibrary();
    dialog->PrepareRecord();

    bool accepted = !modal;
    if (modal) {
        dialog->Create(GetHWND(), L"TriggerKindSelect", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        dialog->CenterWindow();
        accepted = dialog->ShowModal() == Kit::IDOK;
    }
    TriggerRecord shown;
    {
        std::lock_guard lock(settingsMutex_);
        if (accepted) {
            trigger_ = model.trigger;
            if (modal)
                triggerKindMemory_ = model.kindMemory;
        }
        shown = trigger_;
    }
    if (accepted) {
        ShowTriggerPosition();
        CommitSettings();
    }
    if (accepted && modal)
        ShowTriggerSettingImage();
    // The trigger panel follows. From a hub delivery the selections raise nothing: the record
    // is already written, and a delivery runs no window's handlers.
    if (auto* sweep = FindControlAs<Kit::CComboUI>(L"comboTrigger"))
        sweep->SelectItem(shown.sweepMode, false, modal);
    if (auto* source = FindControlAs<Kit::CComboUI>(L"comboChannelT"))
        source->SelectItem(shown.source, false, modal);
    if (modal)
        dialog->DestroyWindow();
}

FilterSettings CDuiView::Filters() const
{
    std::lock_guard lock(settingsMutex_);
    return filters_;
}

void CDuiView::OnMenuFilterClicked(Kit::TNotifyUI&)
{
    const TimeBaseRecord row = GetScopeStateStore().GetSection<STORE_TIMEBASE_ROW>();
    CDlgFilter dialog;
    dialog.Settings() = Filters();
    dialog.SetFrequencyLimits(row);
    dialog.Create(GetHWND(), L"IDD_FFT_OPTIONS", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    dialog.CenterWindow();
    const int result = dialog.ShowModal();
    dialog.DestroyWindow();
    if (result != Kit::IDOK)
        return;
    {
        std::lock_guard lock(settingsMutex_);
        filters_ = dialog.Settings();
    }
    PushSettingsBlock(STORE_FILTERS);
    CommitSettings();
}

}  // namespace Tessaryn
