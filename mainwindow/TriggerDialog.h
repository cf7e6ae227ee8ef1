#pragma once
// The trigger dialog: the whole trigger set-up (source, sweep, kind, direction, levels,
// hysteresis, time condition) edited on a copy of the trigger record. The caller fills
// `model` (channels, trigger record, user probes), calls PrepareRecord, runs the dialog
// modally and takes `model.trigger` after a result of 1. The dialog touches neither the
// store nor the hub. The page of the logic kind is never shown: a record of that kind opens
// with no kind page and keeps its logic settings.
#include "core/DuiLibXMLWnd.h"
#include "mainwindow/TriggerDialogModel.h"

namespace Tessaryn {

class CTriggerDialog : public CDuiLib_XMLWnd {
public:
    CTriggerDialog();

    TriggerDialogModel model;
    void PrepareRecord() { model.PrepareRecord(); }

    void InitWindow() override;
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    void OnBtnCancelClicked(Kit::TNotifyUI& msg) override;
    void OnBtnCloseClicked(Kit::TNotifyUI& msg) override;

    void OnLevelUpClicked(Kit::TNotifyUI& msg);
    void OnLevelDownClicked(Kit::TNotifyUI& msg);
    void OnLevelKillFocus(Kit::TNotifyUI& msg);
    void OnHysteresisUpClicked(Kit::TNotifyUI& msg);
    void OnHysteresisDownClicked(Kit::TNotifyUI& msg);
    void OnHysteresisKillFocus(Kit::TNotifyUI& msg);
    void OnTimeUpClicked(Kit::TNotifyUI& msg);
    void OnTimeDownClicked(Kit::TNotifyUI& msg);
    void OnTimeKillFocus(Kit::TNotifyUI& msg);
    void OnKindButtonClicked(Kit::TNotifyUI& msg);
    void OnComboChannelTChange(Kit::TNotifyUI& msg);
    void OnComboTriggerChange(Kit::TNotifyUI& msg);
    void OnComboDirectChange(Kit::TNotifyUI& msg);
    void OnComboTermChange(Kit::TNotifyUI& msg);
    void OnOK(Kit::TNotifyUI& msg) { OnBtnOKClicked(msg); }
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }
    void OnCloseButton(Kit::TNotifyUI& msg) { OnBtnCloseClicked(msg); }

    // The record's kind page, refilled from the record.
    void ShowRecordKind();

private:
    void InitControls();
    void ShowKindPage(int kind, bool directionFromRecord);
    void ShowKindButtons(int kind);
    void ShowLevelEdits(bool twoLevels);
    void ShowHysteresis(bool shown);
    void ShowCondition(bool shown);
    void ShowTimeEdit(bool second, bool shown);
    void ShowRowsOfEdits();
    void Show(const wchar_t* name, bool shown);
    void SetText(const wchar_t* name, const std::wstring& text);
    void SetPrompt(const wchar_t* name, int key);
    std::wstring Text(const wchar_t* name) const;
    // The texts of the edits as OK reads them.
    TriggerEditTexts EditTexts() const;
    // The level entry of a control of the level rows (nullptr for any other control).
    DialogValue* LevelEntryFor(const std::wstring& control, const wchar_t*& edit);

    DialogValue levelEntry_{0.0, L"V"};
    DialogValue levelEndEntry_{0.0, L"V"};
    DialogValue hysteresisEntry_{1.5, L"%"};
    TimeEntry timeEntry_{0.0, L"S"};

    DUI_DECLARE_MESSAGE_MAP(CTriggerDialog)
};

}  // namespace Tessaryn
