/*
 * Runs the formula editor window: InitWindow fills the controls from a copy of a record, the
 * handlers change the formula, colour and range edits, and OK builds a new record from what is
 * shown. The formula lives in both the edit control and entry_. A key or panel button first copies
 * the edit's text and selection into entry_, changes it there, and ShowEntry writes it back and
 * compiles it. Typed text takes the other way in, through the text-changed handler, and lastText_
 * lets that handler recognise text the dialog itself wrote. The function panel opens and collapses
 * under panelOpen_, and pageButtons_ holds what its buttons currently insert.
 */
#include "math/DialogCreateFormula.h"

#include "core/ResourceConfig.h"
#include "math/MathChannelModel.h"
#include "platform/kit/CaretEdit.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace Tessaryn {
namespace {

// The three arrays run in parallel, and a page's number is its index plus one, so
// L"OptionTrigonometric" at index 1 is page 2. Reordering one array means reordering the others
// and the page numbers.
constexpr const wchar_t* kPageOptions[] = {L"OptionMain", L"OptionTrigonometric", L"OptionBuffered", L"OptionFilters"};
constexpr const wchar_t* kPageCaptions[] = {L"TextMain", L"TextTrigonometric", L"TextBuffered", L"TextFilters"};
constexpr int kPageCaptionKeys[] = {2612, 2613, 2614, 2615};

// The number at the end of a control name ("ButADb7" gives 7), 0 when none.
int TrailingNumber(const std::wstring& name)
{
    // Walks back over the digits: for "ButADb12" it stops at index 6 and converts "12". More than
    // three digits also give 0, which keeps std::stoi far from overflow.
    std::size_t i = name.size();
    while (i > 0 && name[i - 1] >= L'0' && name[i - 1] <= L'9') {
        --i;
    }
    return i == name.size() || name.size() - i > 3 ? 0 : std::stoi(name.substr(i));
}

} // namespace

std::wstring FormatPrompt(std::wstring text, const std::vector<std::wstring>& values)
{
    std::size_t next = 0;
    std::size_t at = 0;
    while (next < values.size() && (at = text.find(L'%', at)) != std::wstring::npos) {
        // A percent sign that starts neither placeholder stays in the text and uses up no value.
        const std::size_t length = text.compare(at, 3, L"%ls") == 0 ? 3 : text.compare(at, 2, L"%d") == 0 ? 2 : 0;
        if (length == 0) {
            ++at;
            continue;
        }
        text.replace(at, length, values[next]);
        // Skipping the inserted value keeps a percent sign inside it, as in a file path, from
        // being taken for the next placeholder. Placeholders beyond the last value stay as they
        // are, and surplus values are dropped.
        at += values[next].size();
        ++next;
    }
    return text;
}

// The dialog keeps the pointer to texts and reads through it at each lookup, so a table passed in
// must outlive the dialog.
CDialogCreateFormula::CDialogCreateFormula(FormulaRecord record, const CResourceConfig* texts)
    : CDuiLib_XMLWnd(L"UIXml/DialogCreateMathFormula.xml"), record_(std::move(record)), texts_(texts)
{
}

const std::wstring& CDialogCreateFormula::Text(int key) const
{
    return (texts_ ? *texts_ : GetResourceConfig()).GetPromptText(key);
}

void CDialogCreateFormula::Message(int key, const std::wstring& extra)
{
    // The exclamation mark is added here, so the language texts come without one, and extra has to
    // bring its own line break or space.
    Kit::MessageBox(GetHWND(), Text(key) + L"!" + extra, L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
}

std::unique_ptr<Kit::CControlUI> CDialogCreateFormula::CreateControl(const std::wstring& className)
{
    // The caret edit's class is tried first; a null result passes the class name on to the base
    // class. Without this step the formula edit could not be created as the type InitWindow looks
    // for.
    if (auto edit = Kit::CreateCaretEditControl(className)) {
        return edit;
    }
    return CDuiLib_XMLWnd::CreateControl(className);
}

void CDialogCreateFormula::InitWindow()
{
    const struct {
        const wchar_t* control;
        int key;
    } texts[] = {
        {L"LabelMathsChannels", 2635}, {L"LabelNameChannel", 1801}, {L"LabelSelChannelColor", 2602},
        {L"LabelNameUnit", 2604},      {L"LabelNameScope", 2605},   {L"LabelSelAutoScope", 2606},
        {L"LabelSetMinScope", 2610},   {L"LabelSetMaxScope", 2611}, {L"ButCustomerDefColor", 2603},
        {L"btnOK", 2479},              {L"btnCancel", 1451},        {L"btnHelp", 1400},
    };
    for (const auto& t : texts) {
        if (Kit::CControlUI* c = FindControl(t.control)) {
            c->SetText(Text(t.key));
        }
    }
    if (Kit::CControlUI* close = FindControl(L"btnClose")) {
        close->SetToolTip(Text(1003));
    }
    if (Kit::CControlUI* help = FindControl(L"btnHelp")) {
        help->SetVisible(false);
    }
    HideError();
    // Kept for the life of the dialog, and set before ShowEntry below needs it. It stays null when
    // the layout has no such control, which is why its users test it.
    edit_ = FindControlAs<Kit::CCaretEditUI>(L"EditFormulaContr");
    if (auto* name = FindControlAs<Kit::CEditUI>(L"EditFormulaName")) {
        name->SetEnabled(true);
        name->SetText(record_.name);
    }
    if (auto* unit = FindControlAs<Kit::CEditUI>(L"EditLongUnit")) {
        unit->SetEnabled(true);
        unit->SetText(record_.longUnit);
    }
    if (auto* unit = FindControlAs<Kit::CEditUI>(L"EditShortUnit")) {
        unit->SetEnabled(true);
        unit->SetText(record_.shortUnit);
    }
    if (auto* box = FindControlAs<Kit::CCheckBoxUI>(L"checkBoxAutoScope")) {
        // A checked box enables the two range edits, see OnCheckBoxAutoScopeChanged, so the
        // unchecked start agrees with the disabled edits below.
        box->SetCheck(false, false);
    }
    // The texts as first shown are kept because OK hands them to ReadRangeEdit, together with the
    // edit's current text and the record's own number.
    shownMin_ = FormatRangeForEditor(record_.scopeMin, true);
    shownMax_ = FormatRangeForEditor(record_.scopeMax, false);
    for (const auto& [name, text] : {std::pair{L"EditSetMinScope", shownMin_}, std::pair{L"EditSetMaxScope", shownMax_}}) {
        if (auto* edit = FindControlAs<Kit::CEditUI>(name)) {
            // Disabled edits still hold their text, and OK reads and checks it whether or not they
            // are enabled.
            edit->SetEnabled(false);
            edit->SetAttribute(L"maxchar", L"38");
            edit->SetText(text);
        }
    }
    // The formula: shown as it is, checked at once so a stored formula that no longer
    // compiles is marked from the start.
    std::wstring formula = record_.formula;
    // The caret starts behind the last character, so the first key pressed continues the formula.
    entry_.SetText(formula, formula.size());
    ShowEntry();
    if (formula.empty()) {
        HideError();
    }

    // Presets come first and at most one custom colour follows at the end.
    // OnButCustomerDefColorClicked relies on this layout, and both vectors must be empty here
    // because the loop appends.
    for (const FormulaColorPreset& preset : FormulaColorPresets()) {
        colors_.push_back(preset.argb);
        colorNames_.push_back(Text(preset.promptKey));
    }
    // The record stores its colour in a form of its own. The dialog works in ARGB throughout, and
    // OK converts back with ArgbToRecordColor.
    const std::uint32_t argb = RecordColorToArgb(record_.color);
    const auto& presets = FormulaColorPresets();
    const auto preset = std::find_if(presets.begin(), presets.end(),
                                     [argb](const FormulaColorPreset& p) { return p.argb == argb; });
    // A colour of no preset is the user's own: it stands in the list as the custom entry.
    if (preset == presets.end()) {
        colors_.push_back(argb);
        colorNames_.push_back(Text(kCustomColorPromptKey));
    }
    FillColorCombo();
    // A custom colour is the last entry: with 5 presets and one custom colour the list holds 6 and
    // shown is 5. A preset is shown at its own index.
    const std::size_t shown = preset == presets.end() ? colors_.size() - 1 : std::size_t(preset - presets.begin());
    // The name comes from the list and not from the record, so a record saved under another
    // language gets the current language's colour name on OK.
    ShowColor(argb, colorNames_[shown]);
    // The list shows the colour the swatch shows.
    if (auto* combo = FindControlAs<Kit::CComboUI>(L"comboSelColor")) {
        combo->SelectItem(int(shown), false, false);
    }
    for (const wchar_t* label : {L"LabelComboColor", L"LabelComboColorText"}) {
        if (Kit::CControlUI* c = FindControl(label)) {
            // In DuiLib a floating control is left out of its parent's layout flow, so these two
            // labels keep a position of their own.
            c->SetAttribute(L"float", L"true");
            c->SetVisible(true);
        }
    }
    // Comes at the end because it also sets the window's size. It matches panelOpen_, which starts
    // as false.
    CollapseFunctionPanel();
}

void CDialogCreateFormula::ShowColor(std::uint32_t argb, const std::wstring& name)
{
    // Colour and name are set together here and nowhere else, and OK stores this pair. They are
    // kept even when the two labels are missing from the layout.
    shownColor_ = argb;
    shownColorName_ = name;
    if (Kit::CControlUI* swatch = FindControl(L"LabelComboColor")) {
        swatch->SetBkColor(argb);
    }
    if (Kit::CControlUI* text = FindControl(L"LabelComboColorText")) {
        text->SetText(name);
    }
}

void CDialogCreateFormula::FillColorCombo()
{
    auto* combo = FindControlAs<Kit::CComboUI>(L"comboSelColor");
    if (!combo) {
        return;
    }
    combo->Clear();
    // Colours and names are paired by index. If the counts differ, the list stays empty rather
    // than showing a colour under the wrong name.
    if (colors_.size() != colorNames_.size()) {
        return;
    }
    // Each item: a swatch and the colour's name, two floating labels in a vertical layout.
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        auto item = std::make_unique<Kit::CListContainerElementUI>();
        item->SetFixedHeight(25);
        auto layout = std::make_unique<Kit::CVerticalLayoutUI>();
        auto swatch = std::make_unique<Kit::CLabelUI>();
        swatch->SetAttribute(L"pos", L"0,0,5,5");
        swatch->SetFixedWidth(21);
        swatch->SetFixedHeight(23);
        swatch->SetBkColor(colors_[i]);
        auto name = std::make_unique<Kit::CLabelUI>();
        name->SetAttribute(L"pos", L"30,0,5,5");
        name->SetFixedWidth(160);
        name->SetFixedHeight(23);
        name->SetText(colorNames_[i]);
        name->SetAttribute(L"float", L"true");
        // The order matters: OnComboSelColorItemSelect takes the swatch from position 0 of the
        // layout and the name from position 1.
        layout->Add(std::move(swatch));
        layout->Add(std::move(name));
        item->Add(std::move(layout));
        combo->Add(std::move(item));
    }
}

void CDialogCreateFormula::OnComboSelColorItemSelect(Kit::TNotifyUI& msg)
{
    auto* combo = dynamic_cast<Kit::CComboUI*>(msg.pSender);
    // Each lookup yields null or -1 when the one before it failed, so the single test of layout
    // covers a wrong sender, no selection and an item of another shape.
    const int index = combo ? combo->GetCurSel() : -1;
    auto* item = index >= 0 ? dynamic_cast<Kit::CListContainerElementUI*>(combo->GetItemAt(index)) : nullptr;
    auto* layout = item && item->GetCount() > 0 ? dynamic_cast<Kit::CVerticalLayoutUI*>(item->GetItemAt(0)) : nullptr;
    if (!layout || layout->GetCount() < 2) {
        return;
    }
    auto* swatch = dynamic_cast<Kit::CLabelUI*>(layout->GetItemAt(0));
    auto* name = dynamic_cast<Kit::CLabelUI*>(layout->GetItemAt(1));
    if (swatch && name) {
        // Colour and name are read back from the item itself, so the handler needs no index into
        // colors_.
        ShowColor(swatch->GetBkColor(), name->GetText());
    }
}

void CDialogCreateFormula::OnButCustomerDefColorClicked(Kit::TNotifyUI&)
{
    // A chooser set from outside replaces the standard colour dialog, which would start from the
    // colour now shown.
    const std::optional<std::uint32_t> chosen =
        chooseColor_ ? chooseColor_() : Kit::ChooseColor(GetHWND(), shownColor_);
    if (!chosen) {
        return;
    }
    // The alpha byte is forced to opaque, so 0x00112233 becomes 0xFF112233.
    const std::uint32_t argb = 0xFF000000u | *chosen;
    // This is the list's size once a custom colour is in it. At that size a new choice overwrites
    // the last entry, otherwise it is appended, so repeated choices never add a second custom
    // entry.
    const std::size_t custom = FormulaColorPresets().size() + 1;
    if (colors_.size() == custom) {
        colors_.back() = argb;
    } else {
        colors_.push_back(argb);
        colorNames_.push_back(Text(kCustomColorPromptKey));
    }
    if (colors_.size() != colorNames_.size()) {
        return;
    }
    FillColorCombo();
    ShowColor(argb, Text(kCustomColorPromptKey));
    if (auto* combo = FindControlAs<Kit::CComboUI>(L"comboSelColor")) {
        // The custom colour is the last item, and the list was just refilled, so the selection has
        // to be set again.
        combo->SelectItem(combo->GetCount() - 1, false, false);
    }
}

void CDialogCreateFormula::OnCheckBoxAutoScopeChanged(Kit::TNotifyUI& msg)
{
    auto* box = dynamic_cast<Kit::CCheckBoxUI*>(msg.pSender);
    // A sender that is no check box counts as unchecked and disables both edits.
    const bool manual = box && box->GetCheck();
    for (const wchar_t* name : {L"EditSetMinScope", L"EditSetMaxScope"}) {
        if (Kit::CControlUI* edit = FindControl(name)) {
            edit->SetEnabled(manual);
        }
    }
}

void CDialogCreateFormula::OnBtnOKClicked(Kit::TNotifyUI&)
{
    // Everything is collected in a local record. The first check that fails shows its message and
    // returns, leaving the dialog open and result_ untouched.
    FormulaRecord result;
    auto textOf = [this](const wchar_t* name) {
        Kit::CControlUI* c = FindControl(name);
        return c ? c->GetText() : std::wstring();
    };
    result.name = TrimBlanks(textOf(L"EditFormulaName"));
    if (result.name.empty()) {
        return Message(2631);
    }
    // The formula is taken from the edit as it stands, untrimmed, unlike the name. Without an edit
    // control it counts as empty and is refused.
    result.formula = edit_ ? edit_->GetText() : std::wstring();
    if (result.formula.empty()) {
        return Message(2632);
    }
    // Compiled again here, since the marking by ButErr informs the user but does not block OK.
    const FormulaCheck check = CheckFormula(result.formula);
    if (!check.ok) {
        // The compiler's message as a sentence of its own; the column stays with its last word.
        std::wstring detail(check.message.begin(), check.message.end());
        // The test for empty text comes first because detail[0] is then written. A message
        // "unexpected end" at column 5 is shown on its own line as "Unexpected end (5)".
        if (!detail.empty())
            detail[0] = wchar_t(std::towupper(detail[0]));
        return Message(2632, L"\n" + detail + L"\u00A0(" + std::to_wstring(check.column) + L")");
    }
    const std::optional<double> max = ReadRangeEdit(textOf(L"EditSetMaxScope"), shownMax_, record_.scopeMax);
    if (!max) {
        return Message(2633);
    }
    const std::optional<double> min = ReadRangeEdit(textOf(L"EditSetMinScope"), shownMin_, record_.scopeMin);
    if (!min) {
        return Message(2634);
    }
    // Written as a negation so that a NaN is refused too, since comparisons with NaN are false.
    // Equal limits also fail: the range must have a width.
    if (!(*min < *max)) {
        return Message(2636);
    }
    result.scopeMax = *max;
    result.scopeMin = *min;
    result.color = ArgbToRecordColor(shownColor_);
    result.colorText = shownColorName_;
    result.longUnit = textOf(L"EditLongUnit");
    result.shortUnit = textOf(L"EditShortUnit");
    // Must be in place before the dialog ends, because the caller fetches it with GetFormula after
    // ShowModal returns.
    result_ = std::move(result);
    Close(Kit::IDOK);
}

// ---- formula text ---------------------------------------------------------------------------

void CDialogCreateFormula::HideError()
{
    if (Kit::CControlUI* err = FindControl(L"ButErr")) {
        err->SetVisible(false);
        err->SetToolTip(L"");
    }
}

void CDialogCreateFormula::RunCompileCheck()
{
    // The check reads entry_ and not the edit, so callers bring entry_ up to date first. An empty
    // formula is not marked while editing; OK refuses it on its own.
    const std::wstring& text = entry_.Text();
    if (text.empty()) {
        return HideError();
    }
    const FormulaCheck check = CheckFormula(text);
    if (Kit::CControlUI* err = FindControl(L"ButErr")) {
        // The tooltip is the compiler's message with the column in brackets, and it is emptied
        // when the formula compiles so that no old message stays behind.
        err->SetToolTip(check.ok ? std::wstring()
                                 : std::wstring(check.message.begin(), check.message.end()) + L" ("
                                       + std::to_wstring(check.column) + L")");
        err->SetVisible(!check.ok);
    }
}

void CDialogCreateFormula::ShowEntry()
{
    // Must precede SetText: a text-changed notification raised by that call then finds the edit
    // equal to lastText_ and is ignored. Otherwise the dialog would treat its own output as typing
    // and call itself again.
    lastText_ = entry_.Text();
    if (edit_) {
        edit_->SetText(entry_.Text());
        // Set after the text, because the positions count in the new text.
        edit_->SetSel(static_cast<long>(entry_.SelStart()), static_cast<long>(entry_.SelEnd()));
    }
    RunCompileCheck();
}

void CDialogCreateFormula::Insert(const std::wstring& token, bool caretInside)
{
    if (edit_) {
        // Clicking a button takes the focus away from the edit; giving it back lets the user go on
        // typing.
        edit_->SetFocus();
        long start = 0;
        long end = 0;
        edit_->GetSel(start, end);
        // The user may have moved the caret or selected text since the last change, which entry_
        // does not hear of. Text and selection are therefore fetched before the token goes in. The
        // 0 is a placeholder caret that SetSelection replaces at once.
        entry_.SetText(edit_->GetText(), 0);
        entry_.SetSelection(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    }
    entry_.Insert(token, caretInside);
    ShowEntry();
}

void CDialogCreateFormula::OnKey(Kit::TNotifyUI& msg)
{
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    // One handler serves the eleven keypad buttons by looking up the sender's name. Keys without a
    // token and unknown names insert nothing.
    for (const FormulaKey& key : FormulaKeypad()) {
        if (key.token && name == key.control) {
            return Insert(key.token, false);
        }
    }
}

void CDialogCreateFormula::OnButCEClicked(Kit::TNotifyUI&)
{
    entry_.Clear();
    // Cleared before the edit for the same reason as in ShowEntry: the change to empty text must
    // not look like typing.
    lastText_.clear();
    if (edit_) {
        edit_->SetText(L"");
        edit_->SetSel(0, 0);
    }
    HideError();
}

void CDialogCreateFormula::OnButClearClicked(Kit::TNotifyUI&)
{
    if (edit_) {
        long start = 0;
        long end = 0;
        edit_->GetSel(start, end);
        // The edit's caret decides what is deleted, so it is copied into entry_ first, as in
        // Insert.
        entry_.SetText(edit_->GetText(), 0);
        entry_.SetSelection(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    }
    if (entry_.Text().empty()) {
        return HideError();
    }
    // When nothing was deleted the edit is left alone, so its text and caret are not rewritten.
    if (entry_.DeleteBackwards()) {
        ShowEntry();
    }
}

void CDialogCreateFormula::OnEditFormulaContrTextChanged(Kit::TNotifyUI&)
{
    if (!edit_) {
        return;
    }
    const std::wstring text = edit_->GetText();
    // Equal text means the change came from ShowEntry or OnButCEClicked and is already dealt with.
    if (text == lastText_) {
        return;
    }
    // entry_ is put back to the text before the change, with the caret at its end, so UserChanged
    // can work from old text to new. If lastText_ is "CH" and the edit now holds "CHA", it starts
    // from "CH" with the caret at 2 and is given "CHA".
    entry_.SetText(lastText_, lastText_.size());
    entry_.UserChanged(text);
    ShowEntry();
}

void CDialogCreateFormula::OnButADbClicked(Kit::TNotifyUI& msg)
{
    const int n = msg.pSender ? TrailingNumber(msg.pSender->GetName()) : 0;
    // The buttons count from 1 and the array from 0, so "ButADb7" uses slot 6. The twelfth button
    // is routed to OnNothing in the message map.
    if (n < 1 || n > 11 || !panelOpen_) {
        return;
    }
    const auto& button = pageButtons_[static_cast<std::size_t>(n - 1)];
    if (!button) {
        return;
    }
    // On the trigonometric page the first button inserts nothing: it switches between the plain
    // and the inverse set and relabels the page.
    if (page_ == kFormulaPageTrig && n == 1) {
        return FillPage(kFormulaPageTrig, !inverse_);
    }
    Insert(button->token, button->caretInside);
}

void CDialogCreateFormula::OnButADNumbClicked(Kit::TNotifyUI& msg)
{
    const int n = msg.pSender ? TrailingNumber(msg.pSender->GetName()) : 0;
    if (n >= 1 && n <= static_cast<int>(FormulaNumberPad().size()) && panelOpen_) {
        // The pad's text is both the label that FillNumberPad shows and the token inserted here.
        Insert(FormulaNumberPad()[static_cast<std::size_t>(n - 1)], false);
    }
}

void CDialogCreateFormula::OnOptionPageChanged(Kit::TNotifyUI& msg)
{
    auto* option = dynamic_cast<Kit::COptionUI*>(msg.pSender);
    if (!option) {
        return;
    }
    // 0 stands for no match; real pages are 1 to 4.
    int page = 0;
    for (int i = 0; i < 4; ++i) {
        if (option->GetName() == kPageOptions[i]) {
            page = i + 1;
        }
    }
    if (page == 0) {
        return;
    }
    if (option->IsSelected()) {
        // page_ is set before FillPage, which does not set it itself. The page starts with the
        // plain set, even if the inverse one was shown before.
        page_ = page;
        for (const wchar_t* other : kPageOptions) {
            auto* o = FindControlAs<Kit::COptionUI>(other);
            if (o && o != option) {
                o->Selected(false, false);
            }
        }
        FillPage(page, false);
        return;
    }
    // An option also reports when it loses its mark. If another one is selected this is part of an
    // ordinary page change and nothing is left to do; if none is, the user clicked the active page
    // off and it is selected again.
    for (const wchar_t* name : kPageOptions) {
        auto* o = FindControlAs<Kit::COptionUI>(name);
        if (o && o->IsSelected()) {
            return;
        }
    }
    option->Selected(true, false); // one page option stays checked
}

// ---- function panel -------------------------------------------------------------------------

void CDialogCreateFormula::ResizeFromCode(int cx, int cy)
{
    GetPaintManager().SetWindowAttribute(L"size", std::to_wstring(cx) + L"," + std::to_wstring(cy));
    Kit::RECT rc = GetWindowRect();
    // The top left corner stays where it is, so the window grows and shrinks to the right and
    // downwards.
    rc.right = rc.left + cx;
    rc.bottom = rc.top + cy;
    MoveWindow(rc);
    GetPaintManager().NeedUpdate();
}

void CDialogCreateFormula::CollapseFunctionPanel()
{
    const struct {
        const wchar_t* name;
        int height;
    } heights[] = {{L"VerticalLayoutWhole", kFormulaEditorCollapsedHeight}, {L"VerticalLayoutBottom", 48},
                   {L"VerticalLayoutMiddle", 316}};
    for (const auto& h : heights) {
        if (Kit::CControlUI* c = FindControl(h.name)) {
            c->SetFixedHeight(h.height);
        }
    }
    if (Kit::CControlUI* advance = FindControl(L"VerticalLayoutAdvance")) {
        advance->SetVisible(false);
        // Hiding is paired with a zero height so that the panel takes no room in the collapsed
        // window.
        advance->SetFixedHeight(0);
    }
    // The same count covers both button groups; numbers without a control are skipped.
    for (int i = 1; i <= kFormulaPanelButtons; ++i) {
        for (const wchar_t* prefix : {L"ButADb", L"ButADNumb"}) {
            if (Kit::CControlUI* b = FindControl(prefix + std::to_wstring(i))) {
                b->SetVisible(false);
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (const wchar_t* name : {kPageCaptions[i], kPageOptions[i]}) {
            if (Kit::CControlUI* c = FindControl(name)) {
                c->SetVisible(false);
            }
        }
    }
    // Last, so that the window may shrink to what is left.
    ResizeFromCode(kFormulaEditorWidth, kFormulaEditorCollapsedHeight);
}

void CDialogCreateFormula::OpenFunctionPanel()
{
    // The window grows before its contents do, the reverse of collapsing. The heights belong
    // together: the panel's 164 is the step from 395 to 559 for the window and from 316 to 480 for
    // the middle part.
    ResizeFromCode(kFormulaEditorWidth, kFormulaEditorOpenHeight);
    if (Kit::CControlUI* whole = FindControl(L"VerticalLayoutWhole")) {
        whole->SetFixedHeight(kFormulaEditorOpenHeight);
    }
    if (Kit::CControlUI* middle = FindControl(L"VerticalLayoutMiddle")) {
        middle->SetFixedHeight(480);
    }
    // The panel opens on the main page whatever page was shown when it was closed, and the options
    // below are set to match.
    page_ = kFormulaPageMain;
    if (Kit::CControlUI* advance = FindControl(L"VerticalLayoutAdvance")) {
        advance->SetFixedHeight(164);
        advance->SetVisible(true);
    }
    for (int i = 0; i < 4; ++i) {
        const bool shown = i < 2; // the Buffered and Filters pages stay hidden
        if (Kit::CControlUI* caption = FindControl(kPageCaptions[i])) {
            caption->SetText(Text(kPageCaptionKeys[i]));
            caption->SetVisible(shown);
        }
        if (auto* option = FindControlAs<Kit::COptionUI>(kPageOptions[i])) {
            option->Selected(i == 0, false);
            option->SetVisible(shown);
        }
    }
    FillPage(kFormulaPageMain, false);
    FillNumberPad();
}

void CDialogCreateFormula::OnButAdvanceClicked(Kit::TNotifyUI&)
{
    Kit::CControlUI* advance = FindControl(L"ButAdvance");
    // panelOpen_ still holds the old state here. When the panel is about to open, the button gets
    // the "Pop/AdInDeploy" images; when it is about to close, the "Pop/AdDeploy" ones.
    const wchar_t* prefix = panelOpen_ ? L"Pop/AdDeploy" : L"Pop/AdInDeploy";
    if (advance) {
        advance->SetAttribute(L"normalimage", std::wstring(prefix) + L"Normal.png");
        advance->SetAttribute(L"pushedimage", std::wstring(prefix) + L"Down.png");
        advance->SetAttribute(L"hotimage", std::wstring(prefix) + L"Select.png");
    }
    panelOpen_ = !panelOpen_;
    if (panelOpen_) {
        OpenFunctionPanel();
    } else {
        CollapseFunctionPanel();
    }
}

void CDialogCreateFormula::FillPage(int page, bool inverse)
{
    inverse_ = inverse;
    // Kept for the click handler, so the token a button inserts comes from the same entry as the
    // label it shows. Slots without a button are hidden.
    pageButtons_ = FormulaPanelPage(page, inverse);
    for (int i = 0; i < kFormulaPanelButtons; ++i) {
        Kit::CControlUI* b = FindControl(L"ButADb" + std::to_wstring(i + 1));
        if (!b) {
            continue;
        }
        const auto& button = pageButtons_[static_cast<std::size_t>(i)];
        b->SetVisible(button.has_value());
        if (button) {
            b->SetEnabled(true);
            b->SetText(button->label);
        }
    }
}

void CDialogCreateFormula::FillNumberPad()
{
    // The number pad is the same on each page, so it is filled when the panel opens and not on a
    // page change.
    for (std::size_t i = 0; i < FormulaNumberPad().size(); ++i) {
        if (Kit::CControlUI* b = FindControl(L"ButADNumb" + std::to_wstring(i + 1))) {
            b->SetEnabled(true);
            b->SetVisible(true);
            b->SetText(FormulaNumberPad()[i]);
        }
    }
}

// Notifications are routed by control name, and what is not listed goes to the base class. A
// numbered button needs its own line here, while the shared handler tells the buttons apart by the
// name's trailing number. OnNothing takes a notification without acting on it.
DUI_BEGIN_MESSAGE_MAP(CDialogCreateFormula, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"ButAdd", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButSub", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButMul", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButDiv", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButA", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButB", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButC", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButD", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButNext", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButCLeft", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButCRight", OnKey)
DUI_ON_CLICK_CTRNAME(L"ButCE", OnButCEClicked)
DUI_ON_CLICK_CTRNAME(L"ButClear", OnButClearClicked)
DUI_ON_CLICK_CTRNAME(L"ButAdvance", OnButAdvanceClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb1", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb2", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb3", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb4", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb5", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb6", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb7", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb8", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb9", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb10", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb11", OnButADbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADb12", OnNothing)
DUI_ON_CLICK_CTRNAME(L"ButADNumb1", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb2", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb3", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb4", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb5", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb6", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb7", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb8", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb9", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb10", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb11", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButADNumb12", OnButADNumbClicked)
DUI_ON_CLICK_CTRNAME(L"ButCustomerDefColor", OnButCustomerDefColorClicked)
DUI_ON_SELECTCHANGED_CTRNAME(L"OptionMain", OnOptionPageChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"OptionTrigonometric", OnOptionPageChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"OptionBuffered", OnOptionPageChanged)
DUI_ON_SELECTCHANGED_CTRNAME(L"OptionFilters", OnOptionPageChanged)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditFormulaContr", OnEditFormulaContrTextChanged)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditLongUnit", OnNothing)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditShortUnit", OnNothing)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditSetMinScope", OnNothing)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditSetMaxScope", OnNothing)
DUI_ON_ITEMSELECT_CTRNAME(L"comboSelColor", OnComboSelColorItemSelect)
DUI_ON_SELECTCHANGED_CTRNAME(L"checkBoxAutoScope", OnCheckBoxAutoScopeChanged)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_KILLFOCUS_CTRNAME(L"EditSetMinScope", OnNothing)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCancelClicked)
DUI_END_MESSAGE_MAP()

} // namespace Tessaryn
