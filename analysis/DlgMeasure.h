#pragma once
// The add-measurement dialog: the user picks a channel, a measurement and the measured part,
// for a new measurement or to change an existing one. In the frequency mode it offers the
// eleven spectrum measurements, otherwise the thirty time-domain ones.
//
// The measurement type is taken from the chosen position of the type combo (through the
// display order), never from its text, so equal or missing language texts cannot change it.
#include "analysis/MeasureItem.h"
#include "analysis/MeasurePanel.h"
#include "core/DuiLibXMLWnd.h"
#include "core/StoreSectionRecords.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Tessaryn {

// The type combo's entries in display order: language text number and measurement type.
struct MeasureChoice {
    int textKey;
    MeasureType type;
};
const std::vector<MeasureChoice>& TimeDomainMeasureChoices();
const std::vector<MeasureChoice>& SpectrumMeasureChoices();
// The position of a type in a list; -1 when it is not there.
int MeasureChoicePosition(const std::vector<MeasureChoice>& list, MeasureType type);

// A view's own items of a measurement list, in item order.
std::vector<MeasureItem> ViewMeasureItems(std::vector<MeasureItem> items, int viewId);
// Appends one result row as a newly added measurement shows it: channel, measurement and part
// texts, "---" values and a count of 0.
void AppendMeasureRow(IMeasureResultPanel& panel, const std::wstring& channel, const std::wstring& type,
                      const std::wstring& part);
// Appends such a row per item: channel letter, measurement name from the list and part.
void AppendMeasureRows(IMeasureResultPanel& panel, const std::vector<MeasureItem>& items,
                       const std::vector<MeasureChoice>& choices);

class CDlgMeasure : public CDuiLib_XMLWnd, public IMeasureDialog {
public:
    // A new measurement: texts "", "最大", "".
    CDlgMeasure();
    // Changes an existing measurement: the texts preselect the combos; mode 0.
    CDlgMeasure(std::wstring channelText, std::wstring typeText, std::wstring partText);

    // The measurement's type, when the caller knows it: preselects its position whatever
    // the texts say.
    void PreselectType(MeasureType type) { preselectType_ = type; }

    // IMeasureDialog.
    void SetMode(int mode) override { this->mode = mode; }
    void SetChannelList(std::vector<int> channels) override { channels_ = std::move(channels); }
    void SetTitle(const std::wstring& title) override;
    // Creates the window as a child of the owner ("DUIDialogMeasure"), centres it and runs it.
    int ShowModal(Kit::HWND owner) override;
    std::wstring GetChannelText() const override { return channelText_; }
    std::wstring GetTypeText() const override { return typeText_; }
    std::wstring GetPartText() const override { return partText_; }
    MeasureItem GetItem() const override { return result; }

    void InitWindow() override;
    void OnBtnOKClicked(Kit::TNotifyUI& msg) override;
    virtual void OnComboChannelSelect(Kit::TNotifyUI& msg);
    virtual void OnComboTypeSelect(Kit::TNotifyUI& msg);
    virtual void OnComboPartSelect(Kit::TNotifyUI& msg);
    void OnCancel(Kit::TNotifyUI& msg) { OnBtnCancelClicked(msg); }

    MeasureItem result{0, 0, 0, MEASURE_NONE, 0};
    int mode = 0;

private:
    void FillLists(const std::vector<MeasureChoice>& choices);
    const std::vector<MeasureChoice>& Choices() const;

    std::vector<int> channels_;
    std::wstring channelText_, typeText_, partText_;
    std::optional<std::wstring> title_;
    std::optional<MeasureType> preselectType_;
    Kit::CComboUI* channelCombo_ = nullptr;
    Kit::CComboUI* typeCombo_ = nullptr;
    Kit::CComboUI* partCombo_ = nullptr;
    std::map<std::wstring, int> channelMap_;

    DUI_DECLARE_MESSAGE_MAP(CDlgMeasure)
};

}  // namespace Tessaryn
