/*
 * Runs the two probe windows: a form for the texts of one probe, and a library tree from which
 * user probes are copied, edited, exchanged and deleted. The tree works on a ProbeListModel, which
 * must be filled before the window is created because InitWindow builds the user nodes from it. A
 * new probe is appended to the model first and then gets a node at the end of "TreeLibrary", so a
 * node's position there is its index in userList. Nothing here writes the library file;
 * RunProbeDialog hands the edited and deleted lists back after OK.
 */
#include "files/ProbeDialog.h"

#include "core/ResourceConfig.h"
#include "files/ExchangeFiles.h"
#include "files/LibraryTreeButtons.h"

#include <cwchar>
#include <vector>

namespace Tessaryn {

using namespace Kit;

namespace {

constexpr const wchar_t* kAppCaption = L"Tessaryn";
constexpr int kPromptNewProbeTitle = 4033;
constexpr int kPromptEditProbeTitle = 4034;
constexpr int kPromptZeroGradient = 4166;

// A control the layout lacks reads as empty text, so OK treats a missing name field like a blank
// one.
std::wstring TextOf(const WindowImplBase& w, const wchar_t* name)
{
    CControlUI* c = w.FindControl(name);
    return c ? c->GetText() : std::wstring();
}

} // namespace

// ---- create / edit dialog ------------------------------------------------------------------

DUI_BEGIN_MESSAGE_MAP(CDlgProbeCreate, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_ON_KILLFOCUS_CTRNAME(L"EditGradient", OnEditGradientKillFocus)
DUI_ON_KILLFOCUS_CTRNAME(L"EditOffset", OnEditOffsetKillFocus)
DUI_END_MESSAGE_MAP()

CDlgProbeCreate::CDlgProbeCreate(bool createMode, const CResourceConfig& texts)
    : CDuiLib_XMLWnd(L"UIXml/DialogCreateProbe.xml"), createMode_(createMode), prompts_(texts)
{
}

// Labels and defaults go in first, and edit mode then overwrites the fields with texts_.
// SetProbeTexts must therefore run before the window is created.
void CDlgProbeCreate::InitWindow()
{
    // Its own title ("New probe", "Edit probe"), not the library's.
    for (const auto& [control, key] : std::initializer_list<std::pair<const wchar_t*, int>>{
             {L"LabelTitle", createMode_ ? kPromptNewProbeTitle : kPromptEditProbeTitle}, {L"LabelName", 1801}, {L"LabelUnit", 4036}, {L"LabelShortUnit", 4037},
             {L"LabelTip", 4038}, {L"LabelGradient", 4039}, {L"LabelOffset", 4040}, {L"LabelDescribe", 4041},
             {L"btnOK", 1450}, {L"btnCancel", 1451}}) {
        if (CControlUI* c = FindControl(control)) c->SetText(prompts_.GetPromptText(key));
    }
    // The default unit is the prompt that the library dialog passes as the voltage unit for copied
    // built-ins. In edit mode the probe's own unit replaces it below.
    if (CControlUI* unit = FindControl(L"EditUnit")) unit->SetText(prompts_.GetPromptText(4042));
    if (auto* describe = FindControlAs<CEditUI>(L"EditDescribe")) describe->SetLimitText(kDescriptionLimit);
    if (createMode_) {
        return;
    }
    // The pairs point at the members of texts_ and live only for this loop, so no string is copied
    // to build the list.
    for (const auto& [control, text] : std::initializer_list<std::pair<const wchar_t*, const std::wstring*>>{
             {L"EditName", &texts_.name}, {L"EditUnit", &texts_.unit}, {L"EditShortUnit", &texts_.shortUnit},
             {L"EditGradient", &texts_.gradientText}, {L"EditOffset", &texts_.offsetText},
             {L"EditDescribe", &texts_.description}}) {
        if (CControlUI* c = FindControl(control)) c->SetText(*text);
    }
}

// Leaving the field cuts the text to its leading number characters: "10.5V" becomes "10.5", and an
// empty field becomes "1.0". The field is rewritten so the user sees the text that will be used.
void CDlgProbeCreate::OnEditGradientKillFocus(TNotifyUI&)
{
    texts_.gradientText = FilterNumberText(TextOf(*this, L"EditGradient"), L"1.0");
    if (CControlUI* c = FindControl(L"EditGradient")) c->SetText(texts_.gradientText);
}

// Works as for the gradient, but falls back to "0.0", an offset that shifts nothing.
void CDlgProbeCreate::OnEditOffsetKillFocus(TNotifyUI&)
{
    texts_.offsetText = FilterNumberText(TextOf(*this, L"EditOffset"), L"0.0");
    if (CControlUI* c = FindControl(L"EditOffset")) c->SetText(texts_.offsetText);
}

// Checks the name, then the gradient. A refusal shows its message and returns with the dialog
// still open; texts_ takes the whole form and the dialog closes only after both checks pass.
void CDlgProbeCreate::OnBtnOKClicked(TNotifyUI&)
{
    // Trimming comes before the test, so a name of blanks alone is refused. EditUserProbe in the
    // model also relies on the trimmed form when it looks for a rename.
    const std::wstring name = TrimBlanks(TextOf(*this, L"EditName"));
    if (name.empty()) {
        Kit::MessageBox(GetHWND(), prompts_.GetPromptText(4044), kAppCaption, MB_OK);
        return;
    }
    // OK takes the gradient and offset as leaving their fields would have left them, so a field
    // left empty or unreadable gives 1.0 and 0.0 rather than a zero that erases every value.
    const std::wstring gradient = FilterNumberText(TextOf(*this, L"EditGradient"), L"1.0");
    const std::wstring offset = FilterNumberText(TextOf(*this, L"EditOffset"), L"0.0");
    // Written back before the zero test, so that after a refusal the field shows the text that was
    // judged.
    if (CControlUI* c = FindControl(L"EditGradient")) c->SetText(gradient);
    if (CControlUI* c = FindControl(L"EditOffset")) c->SetText(offset);
    // The filter lets through texts that hold no number. A lone "-" parses to 0.0 and is refused
    // here just like "0" or "0.00".
    if (ParseLeadingNumber(gradient) == 0.0) {
        Kit::MessageBox(GetHWND(), prompts_.GetPromptText(kPromptZeroGradient), kAppCaption, MB_OK);
        return;
    }
    // Positional: the order must match the members of ProbeTexts, or the strings land in the wrong
    // fields without a compile error.
    texts_ = {name, TextOf(*this, L"EditUnit"), TextOf(*this, L"EditShortUnit"), gradient, offset,
              TextOf(*this, L"EditDescribe")};
    Close(IDOK);
}

// ---- library dialog --------------------------------------------------------------------------

DUI_BEGIN_MESSAGE_MAP(CProbeDialog, LibraryTreeDialog)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCloseClicked)
DUI_ON_CLICK_CTRNAME(L"btnCreate", OnBtnCreateClicked)
DUI_ON_CLICK_CTRNAME(L"btnEdit", OnBtnEditClicked)
DUI_ON_CLICK_CTRNAME(L"btnDelete", OnBtnDeleteClicked)
DUI_ON_CLICK_CTRNAME(L"btnCopy", OnBtnCopyClicked)
DUI_ON_CLICK_CTRNAME(L"btnImport", OnBtnImportClicked)
DUI_ON_CLICK_CTRNAME(L"btnExport", OnBtnExportClicked)
DUI_END_MESSAGE_MAP()

CProbeDialog::CProbeDialog() : CProbeDialog(GetResourceConfig()) {}

CProbeDialog::CProbeDialog(const CResourceConfig& texts) : LibraryTreeDialog(L"UIXml/DialogProbe.xml", texts) {}

// Built from the id, not the name, so a rename leaves the node's name valid: id 100 gives
// "ProbeItem100".
std::wstring CProbeDialog::UserNodeName(int32_t id) { return L"ProbeItem" + std::to_wstring(id); }

void CProbeDialog::InitWindow()
{
    SetPromptTexts({{L"LabelProbeTitle", 1341}, {L"LabelSelect", 4035}, {L"btnCreate", 1707}, {L"btnEdit", 1708},
                    {L"btnDelete", 1709}, {L"btnCopy", 1710}, {L"btnImport", 1711}, {L"btnExport", 1712},
                    {L"btnOK", 1450}, {L"btnCancel", 1451}});
    for (const wchar_t* top : {L"TreeAvailable", L"TreeLibrary"}) {
        if (auto* node = FindControlAs<CTreeNodeUI>(top)) node->SetCheckBoxVisible(false);
    }
    // The built-in nodes come from the layout and are only adjusted here; the user nodes are
    // created below.
    for (const std::wstring& name : ProbeListModel::BuiltinNodeNames()) {
        if (auto* node = FindControlAs<CTreeNodeUI>(name)) {
            node->SetCheckBoxVisible(false);
            node->SetFolderVisible(false);
        }
    }
    // Ascending order matters: it makes each child's position equal its index in userList, which
    // selectedIndex_ is later used as.
    for (std::size_t i = 0; i < model_.userList.size(); ++i) {
        AddProbeNode(i);
    }
}

// Adds the node as the last child whatever userIndex is. Callers must pass the newest entry, or go
// through the list in order, to keep tree and list aligned.
void CProbeDialog::AddProbeNode(std::size_t userIndex)
{
    auto* library = FindControlAs<CTreeNodeUI>(L"TreeLibrary");
    if (!library) {
        return;
    }
    const ProbeRecord& p = model_.userList.at(userIndex);
    auto node = std::make_unique<CTreeNodeUI>();
    node->SetName(UserNodeName(p.id));
    node->SetText(p.name);
    node->SetToolTip(p.name);
    // The check box serves as the entry's icon: its three states use one image, and it is disabled
    // below.
    node->SetAttribute(L"checkboxattr", L"width=\"15\" height=\"15\" normalimage=\"file='Pop/Probe.png'\" "
                                        L"selectedimage=\"file='Pop/Probe.png'\" "
                                        L"disabledimage=\"file='Pop/Probe.png'\"");
    node->SetAttribute(L"folderattr", L"enabled=\"false\"");
    node->SetCheckBoxEnabled(false);
    // The tree takes ownership of the node here.
    library->AddChildNode(std::move(node));
}

// Item clicks are handled here and do not reach the base class, even when the sender is no tree
// node. The type test also makes the static_casts in both click handlers valid.
void CProbeDialog::Notify(TNotifyUI& msg)
{
    if (msg.sType == L"itemdbclick" || msg.sType == L"itemclick") {
        if (!dynamic_cast<CTreeNodeUI*>(msg.pSender)) return;
        return msg.sType == L"itemdbclick" ? OnTreeItemDblClick(msg) : OnTreeItemClick(msg);
    }
    CDuiLib_XMLWnd::Notify(msg);
}

void CProbeDialog::OnTreeItemClick(TNotifyUI& msg) { NoteClick(static_cast<CTreeNodeUI*>(msg.pSender), false); }

void CProbeDialog::OnTreeItemDblClick(TNotifyUI& msg)
{
    auto* node = static_cast<CTreeNodeUI*>(msg.pSender);
    if (const int builtin = ProbeListModel::BuiltinIndexOfNode(node->GetName()); builtin >= 0) {
        // Tested before the model changes; otherwise a probe could enter userList without a node,
        // and later positions would no longer match.
        if (!FindControl(L"TreeLibrary")) return;
        model_.CopyBuiltinProbe(static_cast<std::size_t>(builtin), texts_.GetPromptText(4042),
                                texts_.GetPromptText(4043));
        AddProbeNode(model_.userList.size() - 1);
        return;
    }
    if (NoteLibraryDoubleClick(node)) {
        EditUserProbe(node);
    }
}

// Here texts_ is the language table inherited from LibraryTreeDialog, while in CDlgProbeCreate the
// same name holds the probe's texts.
void CProbeDialog::OnBtnCreateClicked(TNotifyUI&)
{
    if (!FindControl(L"TreeLibrary")) {
        return;
    }
    CDlgProbeCreate dialog(true, texts_);
    if (RunDialogOver(dialog, GetHWND(), L"CreatrProbe") == IDOK) {
        model_.CreateProbe(dialog.GetProbeTexts());
        AddProbeNode(model_.userList.size() - 1);
    }
    dialog.DestroyWindow();
}

void CProbeDialog::OnBtnEditClicked(TNotifyUI&)
{
    if (SelectedLibraryTree(model_.userList.size())) {
        EditUserProbe(SelectedChild());
    }
}

// The record is found by selectedIndex_ but the shown name is read from node, so both must mean
// the same entry when this is called.
void CProbeDialog::EditUserProbe(CTreeNodeUI* node)
{
    // The button has already checked the index through SelectedLibraryTree, but a double click
    // arrives without that check.
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(model_.userList.size())) {
        return;
    }
    const std::size_t i = static_cast<std::size_t>(selectedIndex_);
    const ProbeRecord& p = model_.userList[i];
    // Used twice: as the name offered for editing, and as the reference by which the model decides
    // whether the user renamed the probe.
    const std::wstring shown = node->GetText();
    CDlgProbeCreate dialog(false, texts_);
    dialog.SetProbeTexts({shown, p.unit, p.shortUnit, p.gradientText, p.offsetText, p.description});
    if (RunDialogOver(dialog, GetHWND(), L"CreatrProbe") == IDOK) {
        // An empty result means the name was left alone. Otherwise the node takes the model's
        // name, which may carry a suffix the user did not type.
        if (const auto renamed = model_.EditUserProbe(i, shown, dialog.GetProbeTexts())) {
            node->SetText(*renamed);
        }
    }
    dialog.DestroyWindow();
}

// The model moves the record to deletedList instead of dropping it, so its id and name stay
// reserved while the dialog is open.
void CProbeDialog::OnBtnDeleteClicked(TNotifyUI&)
{
    DeleteSelectedEntry(model_.userList.size(), [this](std::size_t i) { model_.Delete(i); });
}

void CProbeDialog::OnBtnCopyClicked(TNotifyUI&)
{
    if (!SelectedChild() || !FindControl(L"TreeLibrary")) {
        return;
    }
    const bool builtin = SameNodeName(lastTree_, L"TreeAvailable");
    const std::size_t i = static_cast<std::size_t>(selectedIndex_);
    // The index is checked against the list its tree stands for: with nine built-ins, 0 to 8 pass.
    // A negative selectedIndex_ has become a huge unsigned value and fails the same test.
    if (builtin ? i >= model_.builtinList.size() : (!SameNodeName(lastTree_, L"TreeLibrary") || i >= model_.userList.size())) {
        return;
    }
    model_.CopyProbe(builtin, i);
    AddProbeNode(model_.userList.size() - 1);
}

void CProbeDialog::OnBtnExportClicked(TNotifyUI&)
{
    CTreeNodeUI* library = SelectedLibraryTree(model_.userList.size());
    if (!library) {
        return;
    }
    // A reference into userList that the encoder reads later, so the list must not change until
    // the export call returns.
    const ProbeRecord& p = model_.userList[static_cast<std::size_t>(selectedIndex_)];
    ExportExchangeFile(L"tqprobe", library->GetChildNode(selectedIndex_)->GetText(), kPromptProbeExportFailed,
                       [&p] { return EncodeProbeFile(p); });
}

void CProbeDialog::OnBtnImportClicked(TNotifyUI&)
{
    ProbeRecord p;
    if (!ImportExchangeFile(L"tqprobe", kPromptProbeImportRefused,
                            [&p](const std::filesystem::path& path, FileError& error) {
                                return ReadProbeFile(path, p, error);
                            })) {
        return;
    }
    // The id read from the file is not passed on: the model assigns a free one and makes the name
    // unique. An import thus adds a probe and never replaces one.
    model_.AddUserProbe(p.kind, p.name, p.unit, p.shortUnit, p.gradientText, p.offsetText, p.description, p.gradient,
                        p.offset);
    AddProbeNode(model_.userList.size() - 1);
}

std::optional<ProbeDialogResult> RunProbeDialog(const ProbeList& userProbes, HWND owner)
{
    CProbeDialog dialog;
    // Must precede RunDialogOver, which creates the window and so needs the finished list.
    dialog.SetUserProbes(userProbes);
    const int result = RunDialogOver(dialog, owner, L"IDD_REFERWAVE");
    std::optional<ProbeDialogResult> out;
    if (result == IDOK) {
        // Both lists are copied out, so the result does not depend on the dialog, which ends with
        // this function.
        out = ProbeDialogResult{dialog.Model().userList, dialog.Model().deletedList};
    }
    dialog.DestroyWindow();
    return out;
}

} // namespace Tessaryn
