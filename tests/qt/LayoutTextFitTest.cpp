// Every text of every layout fits its control in every language: each layout of the skin is
// built as the program builds it (texts of "prompt" numbers from the language table), the
// texts the dialogs put into named controls are added (the table below), and each text is
// measured with the font the widgets use against the room its control leaves for text.
#include "core/DuiLibXMLWnd.h"
#include "core/ResourceConfig.h"
#include "platform/kit/DialogBuilder.h"
#include "tests/qt/TempFolder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

using namespace Tessaryn;

namespace {

namespace fs = std::filesystem;
const fs::path kSkin = fs::path(TESSARYN_SOURCE_DIR) / "skin" / "ZD350Skin";

// The language texts the dialogs' code puts into named controls of their layouts (all texts a
// control may show over the dialog's life). A combo's entry lists its items.
struct CodeTexts {
    const char* layout;
    const wchar_t* control;
    std::vector<int> keys;
};
const CodeTexts kCodeTexts[] = {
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
    {"DialogCreateProbe", L"LabelTitle", {1341}},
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
    {"DialogReferWaveItemEdit", L"LabelReferenceWaves", {1342}},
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

const char* const kLanguages[] = {"CN", "EN", "ESP", "GEN", "IT"};

bool Is(const Kit::CControlUI* c, const wchar_t* cls) { return c->GetClass() == cls; }

// Room the widget of a control leaves for its text, from the toolkit's style where it tells it
// (combo edit field, check box indicator), else the dialog style's padding and border.
int TextRoom(const Kit::CControlUI* c, int width)
{
    QStyle* style = QApplication::style();
    if (Is(c, L"Combo")) {
        QStyleOptionComboBox o;
        o.rect = QRect(0, 0, width, 24);
        o.editable = false;
        // The field less the text's own margin on either side.
        return style->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField).width() - 4;
    }
    if (Is(c, L"CheckBox") || Is(c, L"Option")) {
        QStyleOptionButton o;
        return width - style->pixelMetric(QStyle::PM_IndicatorWidth, &o) -
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &o);
    }
    if (Is(c, L"Button") && (!c->GetAttribute(L"bkcolor").empty() || !c->GetAttribute(L"textcolor").empty()))
        return width - 2 * (6 + 1);  // a button in the layout's colours: "padding: 1px 6px", a 1 px border
    if (Is(c, L"Button"))
        return width - 2 * (8 + 1);  // the dialog style's "padding: 2px 8px" and a 1 px border
    if (Is(c, L"Edit"))
        return width - 2 * (2 + 2);  // frame and the line edit's text margin
    return width;
}

bool Measured(const Kit::CControlUI* c)
{
    return Is(c, L"Label") || Is(c, L"Button") || Is(c, L"CheckBox") || Is(c, L"Option") || Is(c, L"Combo") ||
           Is(c, L"Edit") || Is(c, L"Text");
}

struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Insets InsetOf(const Kit::CControlUI* c)
{
    Insets i;
    std::swscanf(c->GetAttribute(L"inset").c_str(), L"%d,%d,%d,%d", &i.left, &i.top, &i.right, &i.bottom);
    return i;
}

class Checker {
public:
    Checker(std::string language, std::string layout, const CResourceConfig& texts, const QFont& font)
        : language_(std::move(language)), layout_(std::move(layout)), texts_(texts), font_(font), bold_(font)
    {
        bold_.setBold(true);
        for (const CodeTexts& t : kCodeTexts)
            if (layout_ == t.layout)
                code_[t.control] = &t.keys;
    }

    void Run(Kit::CControlUI* root, int width)
    {
        caption_ = FirstLabel(root);
        Walk(root, width);
    }

    std::vector<std::string> faults;

private:
    // The window's caption: its first label (bold in every dialog).
    static const Kit::CControlUI* FirstLabel(const Kit::CControlUI* c)
    {
        if (Is(c, L"Label"))
            return c;
        if (Measured(c) && !Is(c, L"Text"))
            return nullptr;
        for (int i = 0; i < c->GetCount(); ++i)
            if (const Kit::CControlUI* found = FirstLabel(c->GetItemAt(i)))
                return found;
        return nullptr;
    }

    std::vector<std::wstring> TextsOf(const Kit::CControlUI* c) const
    {
        std::vector<std::wstring> out;
        if (!c->GetText().empty())
            out.push_back(c->GetText());
        if (auto it = code_.find(c->GetName()); it != code_.end())
            for (int key : *it->second)
                out.push_back(texts_.GetPromptText(key));
        return out;
    }

    // What a control's texts need across; 0 when it has none.
    int Need(const Kit::CControlUI* c, int* widest = nullptr, std::wstring* text = nullptr) const
    {
        const QFontMetrics metrics(c == caption_ ? bold_ : font_);
        int need = 0;
        std::vector<std::wstring> texts = TextsOf(c);
        if (Is(c, L"Combo"))  // the items, from the layout (named ones may be filled by code)
            for (int i = 0; i < c->GetCount(); ++i)
                for (const std::wstring& t : TextsOf(c->GetItemAt(i)))
                    texts.push_back(t);
        for (const std::wstring& t : texts) {
            const int w = metrics.horizontalAdvance(QString::fromStdWString(t));
            if (w > need) {
                need = w;
                if (text)
                    *text = t;
            }
        }
        if (widest)
            *widest = need;
        return need;
    }

    void Report(const Kit::CControlUI* c, const std::wstring& text, int need, int room, const char* what)
    {
        std::ostringstream s;
        s << language_ << " " << layout_ << " " << QString::fromStdWString(c->GetName()).toStdString() << ": \""
          << QString::fromStdWString(text).toStdString() << "\" needs " << need << " px, " << what << " " << room;
        faults.push_back(s.str());
    }

    void Check(const Kit::CControlUI* c, int width)
    {
        // A label that ends its text with an ellipsis gives way to a narrow window by design.
        if (c->GetAttribute(L"endellipsis") == L"true")
            return;
        std::wstring text;
        int need = 0;
        Need(c, &need, &text);
        if (need == 0)
            return;
        if (c->GetAttribute(L"multiline") == L"true") {
            // Wrapped at the control's width: the lines must fit its height.
            const QFontMetrics metrics(font_);
            for (const std::wstring& t : TextsOf(c)) {
                const QRect r = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap,
                                                     QString::fromStdWString(t));
                const int height = c->GetFixedHeight();
                if (height > 0 && r.height() > height)
                    Report(c, t, r.height(), height, "of height, has");
            }
            return;
        }
        // A symbol button's glyphs may reach into the padding: they only have to be inside.
        const int room = Is(c, L"Button") && text.size() <= 2 ? width - 4 : TextRoom(c, width);
        if (need > room)
            Report(c, text, need, room, "has");
    }

    // What a control asks of a row it stands in: its fixed width, else (a text control that
    // grows with its text) its text's need, else nothing (spacers and containers give way).
    int Ask(const Kit::CControlUI* c) const
    {
        if (c->GetFixedWidth() > 0)
            return c->GetFixedWidth();
        if (Measured(c) && c->GetAttribute(L"multiline") != L"true" && c->GetAttribute(L"endellipsis") != L"true") {
            const int need = Need(c);
            return need > 0 ? need + (1000 - TextRoom(c, 1000)) : 0;
        }
        return 0;
    }

    void Walk(Kit::CControlUI* c, int width)
    {
        if (c->GetAttribute(L"float") == L"true")
            return;
        if (c->GetFixedWidth() > 0)
            width = c->GetFixedWidth();
        if (Measured(c)) {
            Check(c, width);
            return;
        }
        if (!dynamic_cast<Kit::CContainerUI*>(c) || Is(c, L"List") || Is(c, L"TreeView"))
            return;
        const Insets inset = InsetOf(c);
        const int inner = width - inset.left - inset.right;
        const int padding = std::wcstol(c->GetAttribute(L"childpadding").c_str(), nullptr, 10);
        const int n = c->GetCount();
        if (!Is(c, L"HorizontalLayout")) {
            for (int i = 0; i < n; ++i)
                Walk(c->GetItemAt(i), inner);
            return;
        }
        // A row: fixed controls take their widths, text controls their texts' needs; what is
        // left goes in equal shares to the controls that stretch.
        // A control the layout hides is shown by the code in place of others (a page of a
        // panel, say): it gets the room the shown ones leave, as if alone.
        const auto hidden = [](const Kit::CControlUI* item) {
            return item->GetAttribute(L"visible") == L"false" || item->GetAttribute(L"float") == L"true";
        };
        int asked = 0, shown = 0, stretching = 0;
        for (int i = 0; i < n; ++i) {
            const Kit::CControlUI* item = c->GetItemAt(i);
            if (hidden(item))
                continue;
            ++shown;
            asked += Ask(item);
            if (item->GetFixedWidth() <= 0 && !Is(item, L"Control"))
                ++stretching;
        }
        asked += padding * std::max(0, shown - 1);
        const int left = inner - asked;

        for (int i = 0; i < n; ++i) {
            Kit::CControlUI* item = c->GetItemAt(i);
            if (item->GetAttribute(L"float") == L"true")
                continue;
            if (item->GetFixedWidth() > 0)
                Walk(item, item->GetFixedWidth());
            else if (hidden(item))
                Walk(item, Ask(item) + left - padding);
            else
                Walk(item, Ask(item) + left / std::max(1, stretching));
        }
    }

    std::string language_, layout_;
    const CResourceConfig& texts_;
    QFont font_, bold_;
    std::map<std::wstring, const std::vector<int>*> code_;
    const Kit::CControlUI* caption_ = nullptr;
};

int WindowWidth(const fs::path& file)
{
    std::ifstream in(file);
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    return std::regex_search(xml, m, std::regex(R"(<Window[^>]*\ssize="(\d+),(\d+)\")")) ? std::stoi(m[1]) : 0;
}

TEST(LayoutTextFit, EveryTextFitsItsControlInEveryLanguage)
{
    const QFont font = QApplication::font();
    std::vector<std::string> faults;
    for (int index = 0; index < 5; ++index) {
        TestSupport::TempFolder f;
        f.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\nLanguageKey=" + std::to_string(index) + "\n");
        fs::create_directory_symlink(kSkin / kLanguages[index], f.Path() / "ZD350Skin" / kLanguages[index]);
        const CResourceConfig texts(f.Path());
        Kit::SetPromptLookup([&texts](int key) { return texts.GetPromptText(key); });
        for (const auto& entry : fs::directory_iterator(kSkin / "UIXml")) {
            if (entry.path().extension() != ".xml")
                continue;
            const std::string name = entry.path().stem().string();
            auto root = Kit::CDialogBuilder().Create(entry.path());
            ASSERT_NE(root, nullptr) << name;
            Checker checker(kLanguages[index], name, texts, font);
            // A menu layout's items take their texts from the menu table.
            if (const auto* items = MenuItemsOfLayout(L"UIXml//" + entry.path().stem().wstring() + L".xml"))
                for (const MenuItemText& item : *items)
                    if (Kit::CControlUI* c = root->FindControl(item.name))
                        c->SetText(texts.GetPromptText(item.promptKey));
            checker.Run(root.get(), WindowWidth(entry.path()));
            faults.insert(faults.end(), checker.faults.begin(), checker.faults.end());
        }
        Kit::SetPromptLookup({});
    }
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts are cut (font " << font.family().toStdString() << " "
                                << font.pointSizeF() << " pt):\n"
                                << all;
}

// The check finds a cut text: a label too narrow for its German text.
TEST(LayoutTextFit, FindsATextWiderThanItsControl)
{
    TestSupport::TempFolder f;
    f.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\nLanguageKey=3\n");
    fs::create_directory_symlink(kSkin / "GEN", f.Path() / "ZD350Skin" / "GEN");
    const CResourceConfig texts(f.Path());
    Kit::SetPromptLookup([&texts](int key) { return texts.GetPromptText(key); });
    auto root = Kit::CDialogBuilder().CreateFromString(R"(<Window size="300,100"><VerticalLayout>
        <Label name="title" text="T"/>
        <HorizontalLayout><Label name="narrow" width="40" prompt="1910"/><Button name="wide" width="200" prompt="1451"/></HorizontalLayout>
        <HorizontalLayout><Combo name="combo" width="60"><ListLabelElement prompt="1926"/></Combo></HorizontalLayout>
      </VerticalLayout></Window>)");
    Kit::SetPromptLookup({});
    ASSERT_NE(root, nullptr);
    Checker checker("GEN", "test", texts, QApplication::font());
    checker.Run(root.get(), 300);
    ASSERT_EQ(checker.faults.size(), 2u);
    EXPECT_NE(checker.faults[0].find("narrow"), std::string::npos) << checker.faults[0];
    EXPECT_NE(checker.faults[1].find("combo"), std::string::npos) << checker.faults[1];
}

}  // namespace
