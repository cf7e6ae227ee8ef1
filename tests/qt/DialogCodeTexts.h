/*
 * Holds two tables keyed by layout and control name, and a function that compares a dialog's live
 * controls with them. TextsNotListed builds the layout twice, once with the prompt lookup in force
 * and once with the given language texts, then walks the shown controls and reports every measured
 * text that neither a build nor a table accounts for. Names are matched exactly, so renaming a
 * control or a layout file needs the same change here. The second build swaps the shared prompt
 * lookup for a moment, so nothing else should build layouts during the call.
 */
#pragma once
// What the dialogs' code writes into the named controls of their layouts, for the checks that
// measure every text a dialog can show (LayoutTextFit), and the check that keeps this table true:
// a dialog on the screen shows in its named controls only texts its layout or this table gives.
#include "core/ResourceConfig.h"
#include "platform/kit/Controls.h"
#include "platform/kit/DialogBuilder.h"

#include <QString>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace TestSupport {

// The language texts the dialogs' code puts into named controls of their layouts (all texts a
// control may show over the dialog's life). A combo's entry lists its items.
struct CodeTexts {
    // The name of the layout file without folder and extension: "AboutUI" stands for AboutUI.xml.
    // Upper and lower case count.
    const char* layout;
    // Wide, because it is compared directly with the name the control returns. A name counts only
    // within its layout: btnOK has key 1450 in AboutUI but 2479 in DialogCreateMathFormula, so
    // each layout needs its own entry.
    const wchar_t* control;
    // Any one of these texts is accepted at any time; which of them fits the dialog's present
    // state is not checked. TextValue in TriggerKindUI, for example, may show the text of 2314 or
    // of 2334.
    std::vector<int> keys;
};
// Order does not matter, since a lookup runs through the whole table. If a layout and control
// appear twice, the keys of both entries are allowed. When a dialog starts to write another
// language text into a named label or button, its key has to be added here, or TextsNotListed
// reports the control as soon as it shows that text.
inline const CodeTexts kCodeTexts[] = {
    {"AboutUI", L"LabelInfo", {2003}},
    {"AboutUI", L"LabelInfo1", {2000}},
    {"AboutUI", L"LabelInfo2", {2001}},
    {"AboutUI", L"LabelInfo3", {2002}},
    {"AboutUI", L"LabelInfo4", {2004}},
    {"AboutUI", L"Labelabout", {1364}},
    {"AboutUI", L"btnOK", {1450}},
    {"DialogAddMeasure", L"LabelSelectChannel", {1401}},
    {"DialogAddMeasure", L"LabelSelectGraphMeasure", {1403}},
    {"DialogAddMeasure", L"LabelSelectType", {1402}},
    {"DialogAddMeasure", L"btnAddvance", {1043}},
    {"DialogAddMeasure", L"btnCancel", {1451}},
    {"DialogAddMeasure", L"btnOK", {1450}},
    {"DialogAddMeasure", L"dialogAddMeasureTitle", {1330}},
    {"DialogAdvancedSetting", L"LabProBitOrder", {1922}},
    {"DialogAdvancedSetting", L"comboAdSBitOrder", {1924, 1925}},
    {"DialogAdvancedSetting512_429", L"LabPacketStatEdge", {1938}},
    {"DialogAdvancedSetting512_429", L"LabProBitOrder", {1922}},
    {"DialogAdvancedSettingFlexray", L"LabFlexrayInvert", {1939}},
    {"DialogAdvancedSettingFlexray", L"LabProBitOrder", {1922}},
    {"DialogAdvancedSettingFlexray", L"comboAdSBitOrder", {1924, 1925}},
    {"DialogAdvancedSettingI2c_s", L"LabProBitOrder", {1922}},
    {"DialogAdvancedSettingI2c_s", L"LabClockSimpEdge", {1938}},
    {"DialogAdvancedSettingI2c_s", L"comboAdSTsBitOrder", {1924, 1925}},
    {"DialogAdvancedSettingI2c_s", L"comboAdSSimpleEdge", {1926, 1927, 1928}},
    {"DialogAdvancedSettingLin", L"LabInverPacketBits", {1929}},
    {"DialogAdvancedSettingLin", L"LabPacketStatEdge", {1938}},
    {"DialogAdvancedSettingLin", L"LabProBitOrder", {1922}},
    {"DialogAdvancedSettingLin", L"comboLinBitOrder", {1924, 1925}},
    {"DialogAdvancedSettingLin", L"comboAdSLinPacketEdge", {1926, 1927, 1928}},
    {"DialogAdvancedSettingSpi", L"LabChipSelAcState", {1931}},
    {"DialogAdvancedSettingSpi", L"LabClockSimpEdge", {1923}},
    {"DialogAdvancedSettingSpi", L"LabDataBits", {1935}},
    {"DialogAdvancedSettingSpi", L"LabProBitOrder", {1922}},
    {"DialogAdvancedSettingSpi", L"comboAdSSpiBitOrder", {1924, 1925}},
    {"DialogAdvancedSettingSpi", L"comboAdSSpiSimpleEdge", {1926, 1927, 1928}},
    {"DialogAdvancedSettingSpi", L"comboAdSSpiAcState", {1932, 1933, 1934}},
    {"DialogAdvancedSettingSpi_c", L"LabChipSelAcState", {1931}},
    {"DialogAdvancedSettingSpi_c", L"LabClockSimpEdge", {1923}},
    {"DialogAdvancedSettingSpi_c", L"LabProBitOrder", {1922}},
    {"DialogAdvancedSettingSpi_c", L"comboAdSSpicBitOrder", {1924, 1925}},
    {"DialogAdvancedSettingUart", L"LabDataBits", {1935}},
    {"DialogAdvancedSettingUart", L"LabInverPacketBits", {1929}},
    {"DialogAdvancedSettingUart", L"LabPacketStatEdge", {1938}},
    {"DialogAdvancedSettingUart", L"LabParityBits", {1936}},
    {"DialogAdvancedSettingUart", L"LabProBitOrder", {1922}},
    {"DialogAdvancedSettingUart", L"LabStopBits", {1937}},
    {"DialogAdvancedSettingUart", L"comboUartBitOrder", {1924, 1925}},
    {"DialogAdvancedSettingUart", L"comboAdSUartPacketEdge", {1926, 1927, 1928}},
    {"DialogConnect", L"LabelConnectDevice", {1310}},
    {"DialogConnect", L"LabelSelectDevice", {1600}},
    {"DialogConnect", L"btnCancel", {1451}},
    {"DialogConnect", L"btnOK", {1450}},
    {"DialogConnect", L"btnRefresh", {1601}},
    {"DialogConnect", L"richeditTip", {4046}},
    {"DialogCreateMathFormula", L"ButCustomerDefColor", {2603}},
    {"DialogCreateMathFormula", L"LabelComboColorText", {2603, 2620, 2623, 2624, 2626, 2628, 2629, 2630}},
    {"DialogCreateMathFormula", L"LabelMathsChannels", {2635}},
    {"DialogCreateMathFormula", L"LabelNameChannel", {1801}},
    {"DialogCreateMathFormula", L"LabelNameScope", {2605}},
    {"DialogCreateMathFormula", L"LabelNameUnit", {2604}},
    {"DialogCreateMathFormula", L"LabelSelAutoScope", {2606}},
    {"DialogCreateMathFormula", L"LabelSelChannelColor", {2602}},
    {"DialogCreateMathFormula", L"LabelSetMaxScope", {2611}},
    {"DialogCreateMathFormula", L"LabelSetMinScope", {2610}},
    {"DialogCreateMathFormula", L"btnCancel", {1451}},
    {"DialogCreateMathFormula", L"btnOK", {2479}},
    {"DialogCreateProbe", L"LabelDescribe", {4041}},
    {"DialogCreateProbe", L"LabelGradient", {4039}},
    {"DialogCreateProbe", L"LabelName", {1801}},
    {"DialogCreateProbe", L"LabelOffset", {4040}},
    {"DialogCreateProbe", L"LabelShortUnit", {4037}},
    {"DialogCreateProbe", L"LabelTip", {4038}},
    {"DialogCreateProbe", L"LabelTitle", {4033, 4034}},
    {"DialogCreateProbe", L"LabelUnit", {4036}},
    {"DialogCreateProbe", L"btnCancel", {1451}},
    {"DialogCreateProbe", L"btnOK", {1450}},
    {"DialogDigitOptions", L"LabelChannel", {1122}},
    {"DialogDigitOptions", L"LabelDigitSetting", {3200}},
    {"DialogDigitOptions", L"btnCancel", {1451}},
    {"DialogDigitOptions", L"btnOK", {1450}},
    {"DialogFFTOptions", L"LabelMathsChannels", {2201}},
    {"DialogFFTOptions", L"btnCancel", {1451}},
    {"DialogFFTOptions", L"btnOK", {1450}},
    {"DialogFFTOptions", L"staticFFTBins", {2204}},
    {"DialogFFTOptions", L"staticFFTText", {2201}},
    {"DialogFFTOptions", L"staticFFTWinMode", {2205}},
    {"DialogFFTOptions", L"staticXAxis", {2210}},
    {"DialogFFTOptions", L"staticXScale", {2211}},
    {"DialogFFTOptions", L"staticYAxis", {2206}},
    {"DialogFFTOptions", L"staticYRest", {2202}},
    {"DialogFFTOptions", L"staticYScale", {2208}},
    {"DialogFFTOptions", L"staticYShowMode", {2207}},
    {"DialogFFTOptions", L"staticYUnit", {2209}},
    {"DialogFFTOptions", L"staticYVolt", {2203}},
    {"DialogFilter", L"LabelActivate", {2520}},
    {"DialogFilter", L"LabelChannel", {1122}},
    {"DialogFilter", L"LabelFilterTitle", {1344}},
    {"DialogFilter", L"LabelFreq", {1418}},
    {"DialogFilter", L"btnCancel", {1451}},
    {"DialogFilter", L"btnOK", {1450}},
    {"DialogPreferences", L"LabelPreferences", {1345}},
    {"DialogPreferences", L"LabelSelectLanguage", {1841}},
    {"DialogPreferences", L"btnCancel", {1451}},
    {"DialogPreferences", L"btnOK", {1450}},
    {"DialogProbe", L"LabelProbeTitle", {1341}},
    {"DialogProbe", L"LabelSelect", {4035}},
    {"DialogProbe", L"btnCancel", {1451}},
    {"DialogProbe", L"btnCopy", {1710}},
    {"DialogProbe", L"btnCreate", {1707}},
    {"DialogProbe", L"btnDelete", {1709}},
    {"DialogProbe", L"btnEdit", {1708}},
    {"DialogProbe", L"btnExport", {1712}},
    {"DialogProbe", L"btnImport", {1711}},
    {"DialogProbe", L"btnOK", {1450}},
    {"DialogReferWave", L"LabelReferWaveTitle", {1342}},
    {"DialogReferWave", L"LabelSelect", {4030}},
    {"DialogReferWave", L"btnCancel", {1451}},
    {"DialogReferWave", L"btnCopy", {1710}},
    {"DialogReferWave", L"btnDelete", {1709}},
    {"DialogReferWave", L"btnEdit", {1708}},
    {"DialogReferWave", L"btnExport", {1712}},
    {"DialogReferWave", L"btnImport", {1711}},
    {"DialogReferWave", L"btnOK", {1450}},
    {"DialogReferWaveItemEdit", L"BtnDefine", {2603}},
    {"DialogReferWaveItemEdit", L"LabelColor", {2602}},
    {"DialogReferWaveItemEdit", L"LabelName", {1801}},
    {"DialogReferWaveItemEdit", L"LabelNameShow", {2603, 2620, 2623, 2624, 2626, 2628, 2629, 2630}},
    {"DialogReferWaveItemEdit", L"LabelReferenceWaves", {4048}},
    {"DialogReferWaveItemEdit", L"btnCancel", {1451}},
    {"DialogReferWaveItemEdit", L"btnOK", {1450}},
    {"DialogSelectChannel", L"LabelMathsChannels", {1340}},
    {"DialogSelectChannel", L"LabelSelect", {1713}},
    {"DialogSelectChannel", L"RA", {1701}},
    {"DialogSelectChannel", L"RB", {1702}},
    {"DialogSelectChannel", L"RC", {1703}},
    {"DialogSelectChannel", L"RD", {1704}},
    {"DialogSelectChannel", L"btnCancel", {1451}},
    {"DialogSelectChannel", L"btnCopy", {1710}},
    {"DialogSelectChannel", L"btnCreate", {1707}},
    {"DialogSelectChannel", L"btnDelete", {1709}},
    {"DialogSelectChannel", L"btnEdit", {1708}},
    {"DialogSelectChannel", L"btnExport", {1712}},
    {"DialogSelectChannel", L"btnImport", {1711}},
    {"DialogSelectChannel", L"btnOK", {1450}},
    {"DigitalSample", L"WaitText", {2100}},
    {"DownLoad", L"EditCurrHwVersion", {2005}},
    {"DownLoad", L"EditCurrSoftVersion", {2006}},
    {"DownLoad", L"LabInfo", {2408, 2415, 2463, 2487}},
    {"DownLoad", L"LabInfo1", {2443, 2457, 2508, 2512}},
    {"DownLoad", L"LabInfo2", {2445}},
    {"DownLoad", L"LabListExpUpdateVersion", {2446}},
    {"DownLoad", L"LabListExpUpdateVersionHw", {2446}},
    {"DownLoad", L"LabSelExpUpdateVersion", {2447, 4019, 4020}},
    {"DownLoad", L"LabSelExpUpdateVersionHw", {2447, 4019, 4020}},
    {"DownLoad", L"LabelSoftDownloadState", {2412, 2477, 2479, 4017, 4018, 4021}},
    {"DownLoad", L"LabelHardDownloadState", {2412, 2477, 2479, 4017, 4018, 4021}},
    {"DownLoad", L"LabelHardDownloadState2", {2412, 2477, 2479, 4017, 4018, 4021}},
    {"DownLoad", L"LabelFailTip", {2430, 4000, 4002, 4004, 4008}},
    {"DownLoad", L"LabelInstallTip", {2431, 2438, 2444, 4003, 4005, 4006, 4018}},
    {"DownLoad", L"Labelabout", {2449}},
    {"DownLoad", L"btnCancel", {1451}},
    {"DownLoad", L"btnManul", {2486}},
    {"DownLoad", L"btnOK", {2410, 2412, 2462, 2479, 2485, 4001}},
    {"MainFrameCN", L"EditAdvanced", {1044}},
    {"MainFrameCN", L"EditTrigger", {2321}},
    {"MainFrameCN", L"LABELChannelDeploySet", {3000}},
    {"MainFrameCN", L"LabelPropertyTitle", {3001}},
    {"MainFrameCN", L"TextBinWidth", {3006}},
    {"MainFrameCN", L"TextCatch", {3010}},
    {"MainFrameCN", L"TextFFTVBinsIndex", {3005}},
    {"MainFrameCN", L"TextFFTWindow", {2302}},
    {"MainFrameCN", L"TextOnTimeGate", {3007}},
    {"MainFrameCN", L"TextSampleIndex", {3004}},
    {"MainFrameCN", L"TextSampleRate", {3003}},
    {"MainFrameCN", L"TextSamplesTime", {3002}},
    {"MainFrameCN", L"btnEdit", {1011}},
    {"MainFrameCN", L"btnFile", {1010}},
    {"MainFrameCN", L"btnHelp", {1015}},
    {"MainFrameCN", L"btnMeasure", {1012}},
    {"MainFrameCN", L"btnMode", {1016}},
    {"MainFrameCN", L"btnTool", {1013}},
    {"MainFrameCN", L"comboAuto", {1101}},
    {"MainFrameCN", L"comboNo", {1100}},
    {"MainFrameCN", L"comboReiteration", {1102}},
    {"MainFrameCN", L"comboSingleness", {1103}},
    {"MeasureResultUI", L"ListAverage", {1804}},
    {"MeasureResultUI", L"ListChannel", {1122}},
    {"MeasureResultUI", L"ListDeviation", {1413}},
    {"MeasureResultUI", L"ListMax", {1410}},
    {"MeasureResultUI", L"ListMin", {1411}},
    {"MeasureResultUI", L"ListName", {1801}},
    {"MeasureResultUI", L"ListSamplingCount", {1805}},
    {"MeasureResultUI", L"ListSpan", {1802}},
    {"MeasureResultUI", L"ListValue", {1803}},
    {"MeasureResultUI", L"Result", {1409}},
    {"MessageBox", L"btnCancel", {1451, 4177}},
    {"MessageBox", L"btnOK", {1450, 4176}},
    {"NoticeUI", L"LabelNoticeTitle", {1850}},
    {"NoticeUI", L"btnCancel", {1451}},
    {"NoticeUI", L"btnOK", {1450}},
    {"ScaleWindowUI", L"LabelScaleHeadName", {1801}},
    {"SerialDecodeUI", L"LabelChannelName0", {1122}},
    {"SerialDecodeUI", L"LabelChannelName1", {1122}},
    {"SerialDecodeUI", L"LabelInfo", {1908}},
    {"SerialDecodeUI", L"LabelInfoBaudRate", {1912}},
    {"SerialDecodeUI", L"LabelInfoDisplaySettings", {1905}},
    {"SerialDecodeUI", L"LabelInfoProtocolSettings", {1904}},
    {"SerialDecodeUI", L"LabelScale1", {1901}},
    {"SerialDecodeUI", L"LabelScale2", {1902}},
    {"SerialDecodeUI", L"LabelScaleName", {1122}},
    {"SerialDecodeUI", L"LabelSerialDecodeTitle", {1343}},
    {"SerialDecodeUI", L"LabelShowInfo", {1911}},
    {"SerialDecodeUI", L"LabelTable", {1910}},
    {"SerialDecodeUI", L"LabelThreshold01", {1906}},
    {"SerialDecodeUI", L"LabelThreshold02", {1907}},
    {"SerialDecodeUI", L"LabelThreshold1", {1906}},
    {"SerialDecodeUI", L"LabelThreshold2", {1907}},
    {"SerialDecodeUI", L"btnAdvancedSettings", {1920}},
    {"SerialDecodeUI", L"btnAutoSetup", {1914}},
    {"SerialDecodeUI", L"btnCancel", {1451}},
    {"SerialDecodeUI", L"btnOK", {1450}},
    {"SerialDecodeUI", L"listBinary", {1918}},
    {"SerialDecodeUI", L"listHex", {1917}},
    {"TriggerKindUI", L"LabelAdvancedSetting", {1111}},
    {"TriggerKindUI", L"TextCizhi", {2316}},
    {"TriggerKindUI", L"TextTerm", {2318}},
    {"TriggerKindUI", L"TextValue", {2314, 2334}},
    {"TriggerKindUI", L"TextValueEnd", {2315}},
    {"TriggerKindUI", L"TxtChannel", {1122}},
    {"TriggerKindUI", L"TxtDirect", {2317}},
    {"TriggerKindUI", L"TxtTrigger", {2321}},
    {"TriggerKindUI", L"bOK", {1450}},
    {"TriggerKindUI", L"border", {2300}},
    {"TriggerKindUI", L"AdvanceBorder", {2301}},
    {"TriggerKindUI", L"Wicket", {2302}},
    {"TriggerKindUI", L"PulseWidth", {2303}},
    {"TriggerKindUI", L"Gap", {2304}},
    {"TriggerKindUI", L"WinPulseWidth", {2305}},
    {"TriggerKindUI", L"LevelDis", {2306}},
    {"TriggerKindUI", L"WickeDis", {2307}},
    {"TriggerKindUI", L"ShortPulse", {2308}},
    {"TriggerKindUI", L"btnCancel", {1451}},
    {"TriggerKindUI", L"comboAuto", {1101}},
    {"TriggerKindUI", L"comboNo", {1100}},
    {"TriggerKindUI", L"comboReiteration", {1102}},
    {"TriggerKindUI", L"comboSingleness", {1103}},
    {"WaitUI", L"WaitText", {2100}},
};

// Controls that show the caller's own words, to which the dialog sizes itself (a message box's
// title and text): no table lists them and no layout check measures them.
struct CallerText {
    const char* layout;
    const wchar_t* control;
};
// An entry here accepts whatever the control shows, so it switches the check off for that control.
// It belongs only to controls without a fixed set of texts; the buttons of the same message box
// stay in the key table and are still checked.
inline const CallerText kCallerTexts[] = {
    {"MessageBox", L"LabelBoxTitle"},
    {"MessageBox", L"LabelBoxText"},
};

// The texts the window's named controls show (labels, buttons, check boxes and options; not the
// data of lists, trees, combos and edits) that neither its layout, built with these language
// texts, nor the table gives them; each as "control: text".
inline std::vector<std::string> TextsNotListed(const char* layout, const Kit::CControlUI& shown,
                                              const Tessaryn::CResourceConfig& texts)
{
    // The layout is read from the source tree, not from the running dialog, so changes the
    // dialog's code made to its controls cannot slip into the comparison. "WaitUI" gives
    // skin/ZD350Skin/UIXml/WaitUI.xml under the source folder.
    const std::filesystem::path file =
        std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin" / "ZD350Skin" / "UIXml" / (std::string(layout) + ".xml");
    // The layout as the dialog was built (with the lookup in force) and with these texts.
    const auto asShown = Kit::CDialogBuilder().Create(file);
    // Kept so that it can be put back after the second build. The first build has to come before
    // the swap, as it needs the lookup that is in force for the caller.
    const Kit::PromptLookup inForce = Kit::GetPromptLookup();
    // The lambda holds the texts by reference, so it must not stay installed after this function
    // returns.
    Kit::SetPromptLookup([&texts](int key) { return texts.GetPromptText(key); });
    // The two builds can differ. With prompt 1451 and the text "Cancel", a lookup that lacks the
    // key leaves "Cancel", while a table that has it gives its own word. Both count as the
    // layout's text, so a dialog passes whichever of the two it was built with.
    const auto withTexts = Kit::CDialogBuilder().Create(file);
    // Restored before the results are looked at, so the early return below leaves the caller's
    // lookup in place too.
    Kit::SetPromptLookup(inForce);
    std::vector<std::string> faults;
    // A layout that cannot be built is reported as a fault of its own. Without this the code below
    // would use a null pointer, and an empty result would be wrong, since it means that every text
    // is accounted for.
    if (!asShown || !withTexts) {
        faults.push_back(std::string("the layout ") + layout + " does not load");
        return faults;
    }
    // Collects every text the control may show, from three sources: the caller's words, the two
    // builds and the key table. It goes by the control's name, so it is of use only for named
    // controls.
    const auto allowed = [&](const Kit::CControlUI& c) {
        std::set<std::wstring> out;
        // Adding the control's present text makes the later comparison succeed whatever that text
        // is. The layout name is wrapped in a string so that the characters are compared and not
        // the two pointers.
        for (const CallerText& t : kCallerTexts)
            if (layout == std::string(t.layout) && c.GetName() == t.control)
                out.insert(c.GetText());
        // A control the dialog's code added itself is not found in either build; then only the
        // tables can allow its text. The builds are separate trees, so the text found here is the
        // one from the XML and its prompt, not what the code wrote later.
        for (auto* built : {asShown.get(), withTexts.get()})
            if (const Kit::CControlUI* own = built->FindControl(c.GetName()))
                out.insert(own->GetText());
        // The keys are turned into words with the given texts, so these must be in the language
        // the dialog shows. With another language, a text the code wrote correctly would be
        // reported. A key that yields an empty text does no harm, because controls with an empty
        // text are never looked up.
        for (const CodeTexts& t : kCodeTexts)
            if (layout == std::string(t.layout) && c.GetName() == t.control)
                for (int key : t.keys)
                    out.insert(texts.GetPromptText(key));
        return out;
    };
    // Visits a control and then its children, so faults come out in tree order with a parent
    // before its children. A lambda has no name for itself inside its body, so it is handed in as
    // self for the recursion.
    const auto walk = [&](const auto& self, const Kit::CControlUI& c) -> void {
        const std::wstring cls = c.GetClass();
        // Returning here skips the whole subtree and not just the control, because what lies
        // inside is data such as rows and items. Keys listed for a control of class Combo are
        // therefore not tested by this walk.
        if (cls == L"List" || cls == L"TreeView" || cls == L"Combo" || cls == L"Edit" || cls == L"RichEdit")
            return;
        // Other classes, such as plain containers, are not compared themselves, but the walk still
        // goes on to their children. The class name must match exactly, so a new kind of control
        // that shows fixed text has to be added here to be checked.
        const bool measured = cls == L"Label" || cls == L"Button" || cls == L"Option" || cls == L"CheckBox" ||
                              cls == L"Text";
        // The cheap tests come first, since allowed builds a new set on each call. Unnamed
        // controls are left out because both tables go by name. The text must equal an allowed one
        // in full: a changed letter, an added space or a number appended by code makes it a fault.
        // Visibility is not asked, so hidden controls are checked as well.
        if (measured && !c.GetName().empty() && !c.GetText().empty() && !allowed(c).count(c.GetText()))
            faults.push_back(QString::fromStdWString(c.GetName()).toStdString() + ": " + QString::fromStdWString(c.GetText()).toStdString());
        // A container may give null for a position, which is passed over.
        for (int i = 0; i < c.GetCount(); ++i)
            if (const Kit::CControlUI* child = c.GetItemAt(i))
                self(self, *child);
    };
    // Starts with the given control itself, so a single label can be passed as well as a whole
    // window.
    walk(walk, shown);
    // Empty when every measured text is accounted for. A caller can print the entries as they are,
    // since each names its control and the text it shows.
    return faults;
}

}  // namespace TestSupport
