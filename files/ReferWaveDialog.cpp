/*
 * Runs two modal windows for reference waves: a library tree and an editor for one entry's name
 * and colour. The library dialog fills model_ from the store and edits that copy, while an
 * imported wave is handed to the store at once. Child n of TreeLibrary stands for entry n of
 * model_.libraryList, so additions and deletions must keep the two in step. On OK,
 * RunReferenceWaveDialog returns the lists, and they reach the store only when they are passed to
 * ApplyReferenceDialogResult.
 */
#include "files/ReferWaveDialog.h"

#include "core/ResourceConfig.h"
#include "files/ExchangeFiles.h"
#include "files/LibraryTreeButtons.h"
#include "files/ReferenceLibrary.h"

#include <array>
#include <iterator>
#include <cwchar>
#include <vector>

namespace Tessaryn {

using namespace Kit;

namespace {

// The edit dialog names what it does, not the library under it.
constexpr int kPromptEditWaveTitle = 4048;

// The position in this array is the channel number 0-3. It also indexes kChannelNames and
// channels_, and serves as the source of a new entry, so the order must not change.
constexpr std::array<const wchar_t*, 4> kChannelNodes = {L"TreeNodeChannelA", L"TreeNodeChannelB",
                                                         L"TreeNodeChannelC", L"TreeNodeChannelD"};
constexpr std::array<const wchar_t*, 4> kChannelNames = {L"A", L"B", L"C", L"D"};

// Returns 0-3 for a channel node and -1 for any other. The handlers use the sign to tell channels
// from library entries.
int ChannelOfNode(const std::wstring& nodeName)
{
    for (std::size_t i = 0; i < kChannelNodes.size(); ++i) {
        if (SameNodeName(nodeName, kChannelNodes[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

// ---- edit dialog -------------------------------------------------------------------------

DUI_BEGIN_MESSAGE_MAP(CReferWaveEditItemDialog, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_ON_CLICK_CTRNAME(L"BtnDefine", OnBtnDefineClicked)
DUI_ON_TEXTCHANGED_CTRNAME(L"EditName", OnEditNameChanged)
DUI_ON_ITEMSELECT_CTRNAME(L"ComboColor", OnComboColorSelect)
DUI_END_MESSAGE_MAP()

CReferWaveEditItemDialog::CReferWaveEditItemDialog(const CResourceConfig& texts)
    : CDuiLib_XMLWnd(L"UIXml/DialogReferWaveItemEdit.xml"), texts_(texts)
{
}

// Maps opaque ARGB colours to the prompt keys of their names. The map's key order is also the
// order of the combo rows, so a new colour shifts the rows after it but needs no other change.
const std::map<uint32_t, int>& CReferWaveEditItemDialog::ColourTable()
{
    static const std::map<uint32_t, int> table = {{0xFF0000FF, 2628}, {0xFF008000, 2626}, {0xFF4B0082, 2629},
                                                  {0xFF800080, 2630}, {0xFFFF0000, 2620}, {0xFFFFA500, 2623},
                                                  {0xFFFFFF00, 2624}};
    return table;
}

// The match is exact, alpha included: 0xFFFFA500 gives key 2623, while a colour outside the table
// falls back to 2603, the text also used on BtnDefine.
std::wstring CReferWaveEditItemDialog::ColourName(uint32_t argb) const
{
    const auto it = ColourTable().find(argb);
    return texts_.GetPromptText(it == ColourTable().end() ? 2603 : it->second);
}

// Has to be called before the window is created, because InitWindow copies both values into the
// controls.
void CReferWaveEditItemDialog::SetInitialValues(uint32_t initialColour, const std::wstring& initialName)
{
    colour = initialColour;
    name = initialName;
}

void CReferWaveEditItemDialog::InitWindow()
{
    for (const auto& [control, key] : std::initializer_list<std::pair<const wchar_t*, int>>{
             {L"LabelReferenceWaves", kPromptEditWaveTitle}, {L"LabelName", 1801}, {L"LabelColor", 2602},
             {L"btnOK", 1450}, {L"btnCancel", 1451}, {L"BtnDefine", 2603}}) {
        if (CControlUI* c = FindControl(control)) c->SetText(texts_.GetPromptText(key));
    }
    if (auto* combo = FindControlAs<CComboUI>(L"ComboColor")) {
        // Cleared first so that row n is entry n of the colour table, which the selection below
        // depends on.
        combo->Clear();
        for (const auto& [argb, key] : ColourTable()) {
            auto item = std::make_unique<CListContainerElementUI>();
            item->SetFixedHeight(25);
            // Each row is an item holding one layout, with the swatch as child 0 and the name
            // label as child 1. OnComboColorSelect reads the row back by these positions, so they
            // must be changed together.
            auto layout = std::make_unique<CVerticalLayoutUI>();
            auto swatch = std::make_unique<CLabelUI>();
            swatch->SetAttribute(L"float", L"true");
            swatch->SetAttribute(L"pos", L"5,4,0,0");
            swatch->SetFixedWidth(16);
            swatch->SetFixedHeight(16);
            swatch->SetBkColor(argb);
            auto label = std::make_unique<CLabelUI>();
            label->SetAttribute(L"float", L"true");
            label->SetAttribute(L"pos", L"35,0,5,5");
            label->SetFixedWidth(80);
            label->SetFixedHeight(23);
            label->SetText(texts_.GetPromptText(key));
            layout->Add(std::move(swatch));
            layout->Add(std::move(label));
            item->Add(std::move(layout));
            combo->Add(std::move(item));
        }
        // The current colour, when the table has it, stands in the combo as well.
        if (const auto it = ColourTable().find(colour); it != ColourTable().end()) {
            // The distance from the map's start is the row number; red, 0xFFFF0000, is the fifth
            // key and selects row 4. A colour outside the table selects nothing and appears only
            // in the labels below.
            combo->SelectItem(static_cast<int>(std::distance(ColourTable().begin(), it)), false, false);
        }
    }
    if (CControlUI* show = FindControl(L"LabelColorShow")) show->SetBkColor(colour);
    if (CControlUI* show = FindControl(L"LabelNameShow")) show->SetText(ColourName(colour));
    if (CControlUI* edit = FindControl(L"EditName")) edit->SetText(name);
}

void CReferWaveEditItemDialog::OnEditNameChanged(TNotifyUI&)
{
    CControlUI* edit = FindControl(L"EditName");
    if (CControlUI* ok = FindControl(L"btnOK"); ok && edit) {
        std::wstring t = edit->GetText();
        // OK is enabled once the name has a character other than white space. The text is not
        // trimmed, so a name with outer blanks is kept as typed.
        ok->SetEnabled(t.find_first_not_of(L" \t\r\n\f\v") != std::wstring::npos);
    }
}

void CReferWaveEditItemDialog::OnComboColorSelect(TNotifyUI&)
{
    auto* combo = FindControlAs<CComboUI>(L"ComboColor");
    CControlUI* item = combo ? combo->GetItemAt(combo->GetCurSel()) : nullptr;
    CControlUI* layout = item ? item->GetItemAt(0) : nullptr;
    // Also ends here when the combo or the row is missing, since layout is then null. Both
    // children are needed below.
    if (!layout || layout->GetCount() < 2) {
        return;
    }
    // Only the preview labels change. The colour member stays as it was until OK reads the preview
    // back.
    if (CControlUI* show = FindControl(L"LabelColorShow")) show->SetBkColor(layout->GetItemAt(0)->GetBkColor());
    if (CControlUI* show = FindControl(L"LabelNameShow")) show->SetText(layout->GetItemAt(1)->GetText());
}

void CReferWaveEditItemDialog::OnBtnDefineClicked(TNotifyUI&)
{
    const std::optional<uint32_t> chosen = Kit::ChooseColor(GetHWND(), colour);
    // No value means that nothing was chosen, so colour and preview stay as they are.
    if (!chosen) {
        return;
    }
    colour = *chosen;
    // A picked colour that happens to be in the table shows its own name; others get the fallback
    // text.
    if (CControlUI* show = FindControl(L"LabelNameShow")) show->SetText(ColourName(colour));
    if (CControlUI* show = FindControl(L"LabelColorShow")) show->SetBkColor(colour);
}

void CReferWaveEditItemDialog::OnBtnOKClicked(TNotifyUI&)
{
    if (CControlUI* edit = FindControl(L"EditName")) name = edit->GetText();
    // The preview swatch holds the latest choice, whether from the combo or from Define, so the
    // result is taken from there. Both results are stored before Close, for the caller to read
    // from the dialog object.
    if (CControlUI* show = FindControl(L"LabelColorShow")) colour = show->GetBkColor();
    Close(IDOK);
}

// ---- library dialog ----------------------------------------------------------------------

DUI_BEGIN_MESSAGE_MAP(CReferWaveDialog, LibraryTreeDialog)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_ON_CLICK_CTRNAME(L"btnEdit", OnBtnEditClicked)
DUI_ON_CLICK_CTRNAME(L"btnDelete", OnBtnDeleteClicked)
DUI_ON_CLICK_CTRNAME(L"btnCopy", OnBtnCopyClicked)
DUI_ON_CLICK_CTRNAME(L"btnImport", OnBtnImportClicked)
DUI_ON_CLICK_CTRNAME(L"btnExport", OnBtnExportClicked)
DUI_END_MESSAGE_MAP()

CReferWaveDialog::CReferWaveDialog(ScopeStateStore& store) : CReferWaveDialog(store, GetResourceConfig()) {}

// Takes the text source as a parameter; the constructor above passes the shared configuration.
CReferWaveDialog::CReferWaveDialog(ScopeStateStore& store, const CResourceConfig& texts)
    : LibraryTreeDialog(L"UIXml/DialogReferWave.xml", texts), store_(store)
{
}

CReferWaveDialog::~CReferWaveDialog() = default;

// Built from the id and not the position, for example ReferWaveItem12 for id 12, because positions
// shift when an entry is deleted.
std::wstring CReferWaveDialog::LibraryNodeName(int32_t id) { return L"ReferWaveItem" + std::to_wstring(id); }

void CReferWaveDialog::InitWindow()
{
    SetPromptTexts({{L"LabelReferWaveTitle", 1342}, {L"LabelSelect", 4030}, {L"btnEdit", 1708}, {L"btnDelete", 1709},
                    {L"btnCopy", 1710}, {L"btnImport", 1711}, {L"btnExport", 1712}, {L"btnOK", 1450},
                    {L"btnCancel", 1451}});
    for (const wchar_t* top : {L"TreeAvailable", L"TreeLibrary"}) {
        if (auto* node = FindControlAs<CTreeNodeUI>(top)) node->SetCheckBoxVisible(false);
    }
    // A copy taken when the window opens; the visibility of the channel nodes follows from it.
    channels_ = store_.GetSection<STORE_CHANNELS>();
    for (std::size_t i = 0; i < kChannelNodes.size(); ++i) {
        if (auto* node = FindControlAs<CTreeNodeUI>(kChannelNodes[i])) {
            node->SetCheckBoxVisible(false);
            node->SetFolderVisible(false);
            const int32_t range = channels_[i].rangeCode;
            // Range codes 0 and 34 hide the channel's node. OnBtnCopyClicked tests that visibility
            // instead of the range code.
            node->SetVisible(range != 0 && range != 34);
        }
    }
    // The model must be filled before the nodes are added, since each node takes its text, name
    // and state from its list entry.
    model_.FillFromStore(store_.ReferenceWaves());
    for (std::size_t i = 0; i < model_.libraryList.size(); ++i) {
        AddLibraryNode(i, model_.libraryList[i].shown != 0);
    }
    EnableLibraryNodes();
}

// Adds the tree node for an entry that is already in the model, and returns the displayed text
// even when the tree is missing. An index outside the list throws from at().
std::wstring CReferWaveDialog::AddLibraryNode(std::size_t entry, bool checked)
{
    auto* library = FindControlAs<CTreeNodeUI>(L"TreeLibrary");
    const ReferenceListEntry& e = model_.libraryList.at(entry);
    const std::wstring shown = ReferenceListModel::ShownText(e);
    if (!library) {
        return shown;
    }
    auto node = std::make_unique<CTreeNodeUI>();
    node->SetName(LibraryNodeName(e.id));
    node->SetText(shown);
    node->SetAttribute(L"checkboxattr", L"width=\"16\" height=\"16\" normalimage=\"file='Pop/unchecked.png'\" "
                                        L"selectedimage=\"file='Pop/checked.png'\"");
    node->SetFolderVisible(false);
    node->SetChecked(checked, false);
    // Ownership passes to the tree here and node is empty afterwards, so the returned pointer is
    // used from now on.
    CTreeNodeUI* added = library->AddChildNode(std::move(node));
    if (added && !model_.IsUsable(entry)) {
        added->SetEnabled(false);
        added->SetCheckBoxEnabled(false);
    }
    return shown;
}

// Applies IsUsable to the nodes again after a change to the list or to a check mark.
// AddLibraryNode settles only the node it adds.
void CReferWaveDialog::EnableLibraryNodes()
{
    auto* library = FindControlAs<CTreeNodeUI>(L"TreeLibrary");
    if (!library) {
        return;
    }
    // Bounded by both counts, because j is used as child index and as list index.
    for (int j = 0; j < library->GetCountChild() && j < static_cast<int>(model_.libraryList.size()); ++j) {
        const bool usable = model_.IsUsable(static_cast<std::size_t>(j));
        library->GetChildNode(j)->SetEnabled(usable);
        library->GetChildNode(j)->SetCheckBoxEnabled(usable);
    }
}

// Sends click, double click and selection messages from tree nodes straight to their handlers, so
// these have no entries in the message map.
void CReferWaveDialog::Notify(TNotifyUI& msg)
{
    if (msg.sType == L"itemdbclick" || msg.sType == L"itemclick" || msg.sType == L"selectchanged") {
        // Clicks from other controls are dropped, and so is a selection change without a sender; a
        // selection change from another control, such as a combo, goes on to the base window. Past
        // this test the sender is known to be a CTreeNodeUI, which the static_casts in the
        // handlers rely on.
        if (!dynamic_cast<CTreeNodeUI*>(msg.pSender)) {
            if (msg.sType != L"selectchanged" || !msg.pSender) return;
            return CDuiLib_XMLWnd::Notify(msg);
        }
        if (msg.sType == L"itemdbclick") return OnTreeItemDblClick(msg);
        if (msg.sType == L"itemclick") return OnTreeItemClick(msg);
        return OnTreeSelectChanged(msg);
    }
    CDuiLib_XMLWnd::Notify(msg);
}

void CReferWaveDialog::OnTreeItemClick(TNotifyUI& msg) { NoteClick(static_cast<CTreeNodeUI*>(msg.pSender), true); }

void CReferWaveDialog::OnTreeItemDblClick(TNotifyUI& msg)
{
    auto* node = static_cast<CTreeNodeUI*>(msg.pSender);
    // A double click on a channel makes a new, unchecked entry from it: TreeNodeChannelB gives
    // source 1 and name B.
    if (const int channel = ChannelOfNode(node->GetName()); channel >= 0) {
        const std::size_t entry = model_.MakeEntry(channel, kChannelNames[static_cast<std::size_t>(channel)]);
        AddLibraryNode(entry, false);
        return;
    }
    // Must come before EditLibraryEntry, which works on selectedIndex_ and takes only the text
    // from the node.
    if (NoteLibraryDoubleClick(node)) {
        EditLibraryEntry(node);
    }
}

void CReferWaveDialog::OnTreeSelectChanged(TNotifyUI& msg)
{
    auto* node = static_cast<CTreeNodeUI*>(msg.pSender);
    CTreeNodeUI* parent = node->GetParentNode();
    // Only named direct children of TreeLibrary carry a check mark that matters here; other nodes
    // are ignored.
    if (node->GetName().empty() || !parent || !SameNodeName(parent->GetName(), L"TreeLibrary")) {
        return;
    }
    const int i = node->GetNodeIndex();
    if (i < 0 || i >= static_cast<int>(model_.libraryList.size())) {
        return;
    }
    // The model is updated first, because EnableLibraryNodes asks it which entries are usable.
    model_.SetShown(static_cast<std::size_t>(i), node->IsChecked());
    EnableLibraryNodes();
}

void CReferWaveDialog::OnBtnEditClicked(TNotifyUI&)
{
    if (CTreeNodeUI* child = SelectedChild()) {
        EditLibraryEntry(child);
    }
}

void CReferWaveDialog::EditLibraryEntry(CTreeNodeUI* node)
{
    // The index is checked against the current list, so a missing or outdated selection does
    // nothing.
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(model_.libraryList.size())) {
        return;
    }
    const std::size_t i = static_cast<std::size_t>(selectedIndex_);
    const std::wstring text = node->GetText();
    CReferWaveEditItemDialog dialog(texts_);
    dialog.SetInitialValues(model_.libraryList[i].colour, text);
    if (RunDialogOver(dialog, GetHWND(), L"ReferWaveEditItem") == IDOK) {
        model_.libraryList[i].colour = dialog.colour;
        // The editor starts with the displayed text, which comes from ShownText and need not equal
        // the stored name. Renaming only on a difference keeps the stored name when just the
        // colour was changed. Rename returns the new text for the node.
        if (dialog.name != text) {
            node->SetText(model_.Rename(i, dialog.name));
        }
    }
    dialog.DestroyWindow();
}

void CReferWaveDialog::OnBtnDeleteClicked(TNotifyUI&)
{
    // The base class handles the selection and calls back with the index to remove from the model.
    // The remaining nodes are refreshed only if something was deleted.
    if (DeleteSelectedEntry(model_.libraryList.size(), [this](std::size_t i) { model_.Delete(i); })) {
        EnableLibraryNodes();
    }
}

void CReferWaveDialog::OnBtnCopyClicked(TNotifyUI&)
{
    CTreeNodeUI* child = SelectedChild();
    // Without the tree a new entry could not be shown, so the model is left alone too.
    if (!child || !FindControl(L"TreeLibrary")) {
        return;
    }
    int32_t source = 0;
    std::wstring name;
    if (const int channel = ChannelOfNode(child->GetName()); channel >= 0) {
        if (!child->IsShownInTree()) {
            return;  // a switched-off channel has nothing to copy
        }
        source = channel;
        name = kChannelNames[static_cast<std::size_t>(channel)];
    } else if (SelectedLibraryTree(model_.libraryList.size())) {
        // CopySource decides what the new entry refers to. The name is the stored one, not the
        // displayed text of the node.
        source = model_.CopySource(static_cast<std::size_t>(selectedIndex_));
        name = model_.libraryList[static_cast<std::size_t>(selectedIndex_)].name;
    } else {
        return;
    }
    AddLibraryNode(model_.MakeEntry(source, name), false);
}

ReferenceWave CReferWaveDialog::CaptureReferenceWave(int32_t source, int32_t key, const std::wstring& name) const
{
    // Source -1 means that the wave is found under the entry's own key. Source 2 with key 9
    // captures channel C as it is now; source -1 with key 9 looks up wave 9 in the store.
    const int32_t s = source == -1 ? key : source;
    ReferenceWave wave;
    if (s >= 0 && s <= 3) {
        wave = ReferenceWaveFromChannel(store_, s);
        // A channel capture gets the default colour, while a stored wave keeps its own.
        wave.colour = ReferenceListModel::kDefaultColour;
    } else if (const auto it = store_.ReferenceWaves().find(s); it != store_.ReferenceWaves().end()) {
        wave = it->second;
    }
    // Applied in all cases. If the store has no such wave, the result is a default-built one with
    // this number and name.
    wave.number = key;
    wave.name = name;
    wave.shown = 0;
    return wave;
}

void CReferWaveDialog::OnBtnExportClicked(TNotifyUI&)
{
    CTreeNodeUI* child = SelectedChild();
    if (!child) {
        return;
    }
    std::wstring proposal;
    std::wstring name;
    int32_t key = 0;
    int32_t source = -1;
    if (const int channel = ChannelOfNode(child->GetName()); channel >= 0) {
        name = kChannelNames[static_cast<std::size_t>(channel)];
        proposal = name;
        key = channel;
    } else if (SelectedLibraryTree(model_.libraryList.size())) {
        const ReferenceListEntry& e = model_.libraryList[static_cast<std::size_t>(selectedIndex_)];
        // The displayed text is only the proposed file name; the name written into the wave is the
        // stored one.
        proposal = child->GetText();
        name = e.name;
        key = e.id;
        source = e.source;
    } else {
        return;
    }
    ExportExchangeFile(L"tqreferwave", proposal, kPromptReferenceExportFailed,
                       [&] { return EncodeReferenceWaveFile(key, CaptureReferenceWave(source, key, name)); });
}

void CReferWaveDialog::OnBtnImportClicked(TNotifyUI&)
{
    ReferenceWave wave;
    if (!ImportExchangeFile(L"tqreferwave", kPromptReferenceImportRefused,
                            [&](const std::filesystem::path& path, FileError& error) {
                                return ReadReferenceWaveFile(path, store_.ProbeLibrary().size(), wave, error);
                            })) {
        // A cancelled or refused import leaves the list and the store untouched.
        return;
    }
    // The entry is made first because it supplies the new number and id. The number replaces the
    // one read from the file, and the id is the key under which the wave is handed to the store.
    const std::size_t entry = model_.MakeEntry(-1, wave.name);
    wave.number = model_.libraryList[entry].number;
    AddLibraryNode(entry, false);
    // The wave is moved away here, so its name has to be read before this. This step does not wait
    // for OK, unlike changes to the list.
    AddLoadedReference(store_, std::move(wave), model_.libraryList[entry].id);
}

// ---- the main window's calls -------------------------------------------------------------

std::optional<ReferenceDialogResult> RunReferenceWaveDialog(ScopeStateStore& store, HWND owner)
{
    CReferWaveDialog dialog(store);
    const int result = RunDialogOver(dialog, owner, L"IDD_REFERWAVE");
    std::optional<ReferenceDialogResult> out;
    if (result == IDOK) {
        // The lists go into the result before the window is destroyed. Any other way of closing
        // returns an empty optional, so the caller has nothing to apply.
        out = ReferenceDialogResult{dialog.Model().libraryList, dialog.Model().deletedList};
    }
    dialog.DestroyWindow();
    return out;
}

void ApplyReferenceDialogResult(ScopeStateStore& store, const ReferenceDialogResult& result,
                                const std::function<void(int32_t selectedId)>& redraw)
{
    ApplyReferenceListResult(store, result.libraryList, result.deletedList, redraw);
}

} // namespace Tessaryn
