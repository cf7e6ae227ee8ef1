#pragma once
// The enabling rules of the main window's Tool and Measure drop-down menus, and the layout,
// images and mouse tools of the menu-bar and tool buttons. Plain C++, no window.
#include "analysis/MeasureItem.h"
#include "core/ChannelValueRecord.h"

#include <optional>
#include <string>
#include <vector>

namespace Tessaryn {

// The menu layout a menu-bar button opens ("UIXml//File.xml" ...); empty for other controls.
std::wstring MenuLayoutOfButton(const std::wstring& button);

// The Tool menu's item states for the selected view's kind; an empty filter state leaves the
// item as the layout has it.
struct ToolMenuState {
    bool fftOptions = false;
    bool decoding = false;
    bool digitOptions = false;
    bool digital = false;
    bool referWave = false;
    std::optional<bool> filter;

    friend bool operator==(const ToolMenuState&, const ToolMenuState&) = default;
};

// A channel is in the slow mode at time-base index 19 or more with a range code other than 0.
bool SomeChannelSlow(const ChannelSettings& stored);
ToolMenuState ToolMenuEnabling(int viewKind, int displayMode, const ChannelSettings& stored, int historyIndex);

// Edit and delete of the Measure menu: the selected view (its kind and id) has measurements
// of its own (time-domain list for kind 0, spectrum list for kind 2).
bool MeasureEditEnabled(int viewKind, int viewId, const std::vector<MeasureItem>& timeItems,
                        const std::vector<MeasureItem>& spectrumItems);

// The five mouse-tool buttons in tool order (1-5) with their normal and pressed images.
struct ToolButton {
    const wchar_t* control;
    const wchar_t* normalImage;   // kit image description
    const wchar_t* pressedImage;  // plain file name
};
extern const ToolButton kToolButtons[5];

}  // namespace Tessaryn
