/*
 * Computes the main window's menu states from the selected view, the display mode, the channel
 * settings and the measurement lists. The functions keep no state, so a caller has to ask again
 * once one of these has changed.
 */
#include "mainwindow/CommandMenus.h"

#include "core/StoreSectionRecords.h"
#include "mainwindow/ViewHosting.h"

#include <algorithm>

namespace Tessaryn {

std::wstring MenuLayoutOfButton(const std::wstring& button)
{
    static const std::pair<const wchar_t*, const wchar_t*> kMenus[] = {
        {L"btnFile", L"UIXml//File.xml"},       {L"btnEdit", L"UIXml//Edit.xml"}, {L"btnMeasure", L"UIXml//Measure.xml"},
        {L"btnTool", L"UIXml//Tool.xml"},       {L"btnHelp", L"UIXml//Help.xml"}, {L"btnMode", L"UIXml//Mode.xml"},
    };
    for (const auto& [name, layout] : kMenus)
        if (button == name)
            return layout;
    return {};
}

bool SomeChannelSlow(const ChannelSettings& stored)
{
    // Both conditions must hold on the same channel: one at index 20 with range code 0 does not
    // count.
    return std::any_of(stored.begin(), stored.end(),
                       [](const ChannelValueRecord& c) { return c.timeBaseIndex >= 19 && c.rangeCode != 0; });
}

ToolMenuState ToolMenuEnabling(int viewKind, int displayMode, const ChannelSettings& stored, int historyIndex)
{
    // Everything starts disabled with the filter unset, and each branch sets just what differs. A
    // digital view thus leaves fftOptions, decoding and digital false.
    ToolMenuState s;
    if (viewKind == VIEW_KIND_SPECTRUM) {
        s.fftOptions = true;
        s.digital = true;
        s.filter = false;
    } else if (viewKind == VIEW_KIND_DIGITAL) {
        s.digitOptions = true;
        s.filter = false;
    } else {
        s.fftOptions = displayMode == MODE_FREQUENCY;
        // One slow channel is enough to disable decoding for the whole view.
        s.decoding = !(SomeChannelSlow(stored) || displayMode == MODE_FREQUENCY);
        s.digital = true;
        // History positions count from 1, so index 0 means there is no frame to take as a
        // reference.
        s.referWave = historyIndex != 0;
    }
    return s;
}

bool MeasureEditEnabled(int viewKind, int viewId, const std::vector<MeasureItem>& timeItems,
                        const std::vector<MeasureItem>& spectrumItems)
{
    // Counting by view id keeps measurements that belong to other views from enabling the items.
    auto owned = [viewId](const std::vector<MeasureItem>& list) {
        return std::count_if(list.begin(), list.end(), [viewId](const MeasureItem& m) { return m.viewId == viewId; });
    };
    return (viewKind == VIEW_KIND_SCOPE && owned(timeItems) > 0) ||
           (viewKind == VIEW_KIND_SPECTRUM && owned(spectrumItems) > 0);
}

const ToolButton kToolButtons[5] = {
    {L"btnSelect", L"file='images/Topbar/SelectN.png' dest='0,0,33,25' source='0,0,33,25'", L"images/Topbar/SelectP.png"},
    {L"btnHand", L"file='images/Topbar/handN.png' dest='0,0,33,25' source='0,0,33,25'", L"images/Topbar/handP.png"},
    {L"btnZoomIn", L"file='images/Topbar/zoominN.png' dest='0,0,33,25' source='0,0,33,25'", L"images/Topbar/zoominP.png"},
    {L"btnZoomOut", L"file='images/Topbar/zoomoutN.png' dest='0,0,33,25' source='0,0,33,25'", L"images/Topbar/zoomoutP.png"},
    {L"btnWindowZoomOut", L"file='images/Topbar/winzoomN.png' dest='0,0,33,25' source='0,0,33,25'",
     L"images/Topbar/winzoomP.png"},
};

}  // namespace Tessaryn
