#pragma once
// What a time-domain view needs of the measurement dialog and of its measurement result
// panel: the add-or-edit dialog with its channel list and choices, and the result list whose
// row 0 is a fixed header row and whose text of column k sits at text index 3k.
#include "analysis/MeasureItem.h"
#include "platform/kit/KitTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Tessaryn {

class IMeasureDialog {
public:
    virtual ~IMeasureDialog() = default;
    // 2 offers the spectrum measurements, any other value the time-domain ones.
    virtual void SetMode(int mode) = 0;
    virtual void SetChannelList(std::vector<int> channels) = 0;
    virtual void SetTitle(const std::wstring& title) = 0;
    // Runs the dialog modally; 1 for OK.
    virtual int ShowModal(Kit::HWND owner) = 0;
    virtual std::wstring GetChannelText() const = 0;
    virtual std::wstring GetTypeText() const = 0;
    virtual std::wstring GetPartText() const = 0;
    // View id and item number 0; the chosen channel, type (-1 none) and part.
    virtual MeasureItem GetItem() const = 0;
};

class IMeasureResultPanel {
public:
    virtual ~IMeasureResultPanel() = default;
    // The view whose child the panel's window is and which hears its messages; given once the
    // view's own window exists.
    virtual void SetOwnerWindow(Kit::HWND owner) {}
    virtual void Show(bool show) = 0;
    virtual bool IsShown() const = 0;
    virtual void Move(Kit::RECT rc) = 0;
    // The list exists (the panel's window has initialised).
    virtual bool HasList() const = 0;
    virtual int GetCurSel() const = 0;          // -1 none
    virtual int GetCount() const = 0;           // rows, the fixed row included
    virtual void SelectItem(int row) = 0;
    virtual bool RemoveAt(int row) = 0;
    virtual void AppendRow() = 0;
    virtual void SetText(int row, int textIndex, const std::wstring& text) = 0;
    virtual std::wstring GetCellText(int row, int column) const = 0;
};

} // namespace Tessaryn
