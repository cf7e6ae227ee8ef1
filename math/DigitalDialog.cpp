/*
 * Shows the tree of math channels, lets the user check the ones to use, and edits the library of
 * user formulas behind it. MathChannelDialogModel holds the selection and the picked record; the
 * tree is a view that is rebuilt or repainted from it. A library command changes the model, calls
 * SyncLibraryTree and then ReportSave, while a check mark goes to the model and comes back through
 * UpdateTreeStates. InitWindow creates the model, so SetSelection has to come before the window is
 * created. RunMathChannelDialog stores the selection on OK and otherwise has the model restore its
 * state.
 */
#include "math/DigitalDialog.h"

#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "math/FormulaLibraryFile.h"
#include "platform/kit/FileDialogFolders.h"
#include "platform/CodePage.h"

namespace Tessaryn {
namespace {

// These are control names in the window's layout, and IdOfNode uses them to tell what kind of
// channel a child node stands for. They must match the layout letter for letter.
constexpr const wchar_t* kLibraryRoot = L"TreeLibrary";
constexpr const wchar_t* kBuiltInRoot = L"TreeBuileIn";
constexpr const wchar_t* kLoadedRoot = L"TreeLoaded";
constexpr const wchar_t* kCheckBoxAttributes[] = {
    L"width=\"16\"", L"height=\"16\"", L"normalimage=\"file='Pop/unchecked.png'\"",
    L"selectedimage=\"file='Pop/checked.png'\""};

} // namespace

CDigitalDialog::CDigitalDialog(std::vector<FormulaRecord>& library, const CResourceConfig* texts)
    : CDuiLib_XMLWnd(L"UIXml/DialogSelectChannel.xml"), library_(library), texts_(texts)
{
}

const std::wstring& CDigitalDialog::Text(int key) const
{
    return (texts_ ? *texts_ : GetResourceConfig()).GetPromptText(key);
}

void CDigitalDialog::Message(const std::wstring& text)
{
    Kit::MessageBox(GetHWND(), text, L"Tessaryn", Kit::MB_OK | Kit::MB_ICONWARNING);
}

void CDigitalDialog::SetSelection(std::vector<MathChannelSelection> selection)
{
    // Read when InitWindow creates the model. From then on GetSelection answers from the model, so
    // a later call here has no effect on it.
    initialSelection_ = std::move(selection);
}

std::vector<MathChannelSelection> CDigitalDialog::GetSelection() const
{
    return model_ ? model_->Selection().Entries() : initialSelection_;
}

void CDigitalDialog::InitWindow()
{
    // A key of 0 means none: btnHelp with 0 and 1400 gets a tooltip but keeps its caption.
    const struct {
        const wchar_t* control;
        int text;
        int tooltip;
    } texts[] = {
        {L"LabelMathsChannels", 1340, 0}, {L"LabelSelect", 1713, 0}, {L"btnCreate", 1707, 1707},
        {L"btnEdit", 1708, 1708},         {L"btnDelete", 1709, 1709}, {L"btnCopy", 1710, 1710},
        {L"btnImport", 1711, 1711},       {L"btnExport", 1712, 1712}, {L"btnOK", 1450, 1450},
        {L"btnCancel", 1451, 1451},       {L"btnHelp", 0, 1400},      {L"btnClose", 0, 1003},
        {kBuiltInRoot, 1700, 0},          {kLibraryRoot, 1705, 0},    {kLoadedRoot, 1706, 0},
        {L"RA", 1701, 0},                 {L"RB", 1702, 0},           {L"RC", 1703, 0},
        {L"RD", 1704, 0},
    };
    for (const auto& t : texts) {
        if (Kit::CControlUI* c = FindControl(t.control)) {
            if (t.text) {
                c->SetText(Text(t.text));
            }
            if (t.tooltip) {
                c->SetToolTip(Text(t.tooltip));
            }
        }
    }
    for (const wchar_t* root : {kBuiltInRoot, kLibraryRoot, kLoadedRoot}) {
        if (auto* node = FindControlAs<Kit::CTreeNodeUI>(root)) {
            // The three roots are headings; channels are checked one by one beneath them.
            node->SetCheckBoxVisible(false);
        }
    }
    // Create and Import are always there (an empty library can only grow through them); the
    // commands on one record wait for a library node to be picked.
    for (const wchar_t* name : {L"btnCreate", L"btnImport"}) {
        if (Kit::CControlUI* c = FindControl(name)) {
            c->SetEnabled(true);
        }
    }
    for (const wchar_t* name : {L"btnExport", L"btnEdit", L"btnDelete", L"btnCopy"}) {
        if (Kit::CControlUI* c = FindControl(name)) {
            c->SetEnabled(false);
        }
    }
    // The model must exist before the tree is filled, since SyncLibraryTree returns at once
    // without one. That call also sets the check marks from the initial selection.
    model_ = std::make_unique<MathChannelDialogModel>(library_, initialSelection_);
    SyncLibraryTree();
}

std::optional<std::int32_t> CDigitalDialog::IdOfNode(Kit::CControlUI* node) const
{
    if (!node || !node->GetParent()) {
        return std::nullopt;
    }
    // The parent's name decides how the node's own name is read. The roots themselves and nodes
    // under any other parent have no id, so checking them changes nothing.
    const std::wstring parent = node->GetParent()->GetName();
    if (parent == kBuiltInRoot) {
        return BuiltInChannelId(node->GetName());
    }
    if (parent == kLibraryRoot) {
        return LibraryNodeId(node->GetName());
    }
    return std::nullopt;
}

Kit::CTreeNodeUI* CDigitalDialog::NodeOf(std::int32_t id) const
{
    for (const wchar_t* root : {kBuiltInRoot, kLibraryRoot}) {
        auto* parent = FindControlAs<Kit::CTreeNodeUI>(root);
        for (int i = 0; parent && i < parent->GetCount(); ++i) {
            auto* node = dynamic_cast<Kit::CTreeNodeUI*>(parent->GetItemAt(i));
            // An empty optional never equals an id, so nodes without one are passed over. The
            // search compares ids and not names, which makes it the exact inverse of IdOfNode.
            if (node && IdOfNode(node) == id) {
                return node;
            }
        }
    }
    return nullptr;
}

void CDigitalDialog::SyncLibraryTree()
{
    auto* root = FindControlAs<Kit::CTreeNodeUI>(kLibraryRoot);
    if (!root || !model_) {
        return;
    }
    // The nodes are made anew; the tree must not keep a selected node that goes.
    for (Kit::CControlUI* c = root->GetParent(); c; c = c->GetParent()) {
        if (auto* tree = dynamic_cast<Kit::CTreeViewUI*>(c)) {
            if (tree->GetSelectedNode() && tree->GetSelectedNode()->GetParent() == root) {
                tree->SelectNode(nullptr, false);
            }
            break;
        }
    }
    // Removing from the end leaves the remaining indexes valid, and the loop ends when the count
    // reaches 0.
    while (root->GetCountChild() > 0) {
        root->RemoveChildNode(root->GetCountChild() - 1);
    }
    for (const LibraryNodeView& view : model_->LibraryNodes()) {
        auto node = std::make_unique<Kit::CTreeNodeUI>();
        node->SetName(view.nodeName);
        // The cast through uint32_t keeps a negative id from being sign-extended: on a 64-bit
        // build -1 becomes 0xFFFFFFFF and not sixteen F digits.
        node->SetTag(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(view.id)));
        // A record that does not compile stays in the list with a note behind its name and the
        // error as its tooltip.
        node->SetText(view.compiles ? view.name : view.name + Text(1716));
        node->SetToolTip(view.error);
        for (const wchar_t* attribute : kCheckBoxAttributes) {
            node->SetAttribute(L"checkboxattr", attribute);
        }
        root->AddChildNode(std::move(node));
    }
    // The new nodes carry no state yet, so enabling and check marks are set once they are all in
    // place.
    UpdateTreeStates();
}

void CDigitalDialog::UpdateTreeStates()
{
    if (!model_) {
        return;
    }
    // Built-in and library channels go through the same loop, because one selection rule covers
    // both: a check on one may change what NodeEnabled says about another.
    std::vector<std::int32_t> ids;
    for (const BuiltInMathChannel& channel : BuiltInMathChannels()) {
        ids.push_back(channel.id);
    }
    for (const LibraryNodeView& view : model_->LibraryNodes()) {
        ids.push_back(view.id);
    }
    const MathSelectionModel& selection = model_->Selection();
    for (std::int32_t id : ids) {
        Kit::CTreeNodeUI* node = NodeOf(id);
        if (!node) {
            continue;
        }
        // Ids below MATH_CH_RA are shown but stay disabled, without NodeEnabled being asked.
        const bool selectable = id >= MATH_CH_RA;
        const bool enabled = selectable && selection.NodeEnabled(id);
        node->SetVisible(true);
        node->SetEnabled(enabled);
        node->SetCheckBoxEnabled(enabled);
        // The mark follows the model and not the click, so a check the model refused disappears
        // here.
        node->SetChecked(selection.IsSelected(id), false);
    }
}

void CDigitalDialog::Notify(Kit::TNotifyUI& msg)
{
    // Tree nodes are caught before the message map, which routes by fixed control names, while
    // library nodes are named at run time. The cast lets selectchanged from other controls through
    // to the base class.
    if (msg.sType == L"selectchanged" && dynamic_cast<Kit::CTreeNodeUI*>(msg.pSender)) {
        return OnNodeCheckChanged(msg);
    }
    if (msg.sType == L"itemclick") {
        return OnItemClick(msg);
    }
    CDuiLib_XMLWnd::Notify(msg);
}

void CDigitalDialog::OnNodeCheckChanged(Kit::TNotifyUI& msg)
{
    auto* node = dynamic_cast<Kit::CTreeNodeUI*>(msg.pSender);
    const std::optional<std::int32_t> id = IdOfNode(node);
    if (!id || !model_) {
        return;
    }
    // The node is not null here, because IdOfNode gives no id for a null node. The box has already
    // changed when the notification arrives, so its present state tells which way to go.
    if (node->IsChecked()) {
        model_->Check(*id); // a refused check is undone below
    } else {
        model_->Uncheck(*id);
    }
    UpdateTreeStates();
}

void CDigitalDialog::EnableCommands(bool libraryNode)
{
    for (const wchar_t* name : {L"btnEdit", L"btnDelete", L"btnCopy", L"btnExport"}) {
        if (Kit::CControlUI* c = FindControl(name)) {
            c->SetEnabled(libraryNode);
        }
    }
}

void CDigitalDialog::OnItemClick(Kit::TNotifyUI& msg)
{
    Kit::CControlUI* node = msg.pSender;
    // The four record commands apply to library nodes, so a click on a built-in channel or a root
    // disables them.
    const bool libraryNode = node && node->GetParent() && node->GetParent()->GetName() == kLibraryRoot;
    if (libraryNode && model_) {
        if (const auto id = LibraryNodeId(node->GetName())) {
            model_->Pick(*id);
            if (auto record = model_->PickedRecord()) {
                // A copy is kept for export, which writes workRecord_ and does not ask the model.
                workRecord_ = std::move(record);
            }
        }
    }
    // Reached for any clicked item, so the buttons follow the latest click in both directions.
    EnableCommands(libraryNode);
}

void CDigitalDialog::ReportSave(MathChannelDialogModel::Result result)
{
    // Of the results, this one is reported here and the rest pass silently; NotFound is handled by
    // the commands themselves. Callers refresh the tree first, so the change is visible behind the
    // message.
    if (result == MathChannelDialogModel::Result::SaveFailed) {
        Message(FormatPrompt(Text(1721), {Kit::WideFromPath(UserMathOpsPath())}) + L"!");
    }
}

void CDigitalDialog::OnBtnCopyClicked(Kit::TNotifyUI&)
{
    // A missing model is treated like a missing pick, so one message covers both.
    const auto result = model_ ? model_->Copy() : MathChannelDialogModel::Result::NotFound;
    if (result == MathChannelDialogModel::Result::NotFound) {
        return Message(Text(1714) + L"!");
    }
    SyncLibraryTree();
    ReportSave(result);
}

std::optional<FormulaRecord> CDigitalDialog::RunEditor(const FormulaRecord& record)
{
    // The editor works on a copy, so cancelling leaves the caller's record as it was. It gets the
    // same text table, and the colour chooser if one was set.
    CDialogCreateFormula editor(record, texts_);
    if (chooseColor_) {
        editor.SetColorChooser(chooseColor_);
    }
    editor.Create(GetHWND(), L"DialogCreateMathFormula", Kit::WS_VISIBLE | Kit::WS_OVERLAPPEDWINDOW,
                  Kit::WS_EX_WINDOWEDGE);
    editor.CenterWindow();
    if (editor.ShowModal() != Kit::IDOK) {
        return std::nullopt;
    }
    return editor.GetFormula();
}

void CDigitalDialog::AddRecord(FormulaRecord record)
{
    if (!model_) {
        return;
    }
    // Filled in by Add and used below to find the new node.
    std::int32_t id = 0;
    const auto result = model_->Add(std::move(record), &id);
    // Must come before NodeOf, because the new record has no node until the tree is rebuilt.
    SyncLibraryTree();
    // The new record is the picked one, so that edit, copy, delete and export act on it.
    if (Kit::CTreeNodeUI* node = NodeOf(id)) {
        if (Kit::CTreeViewUI* tree = node->GetTreeView()) {
            tree->SelectNode(node, false);
        }
        // Selecting the node marks it in the tree; the picking, the export copy and the buttons
        // that a click would bring through OnItemClick are set by hand.
        model_->Pick(id);
        workRecord_ = model_->PickedRecord();
        EnableCommands(true);
    }
    // Comes last so that a failed save is reported with the new record already listed and picked.
    ReportSave(result);
}

void CDigitalDialog::OnBtnCreateClicked(Kit::TNotifyUI&)
{
    // The new record starts with the first preset's colour name in the current language. A
    // cancelled editor adds nothing.
    if (std::optional<FormulaRecord> made = RunEditor(NewFormulaRecord(Text(FormulaColorPresets().front().promptKey)))) {
        AddRecord(std::move(*made));
    }
}

void CDigitalDialog::OnBtnImportClicked(Kit::TNotifyUI&)
{
    Kit::FileDialogRequest request;
    request.owner = GetHWND();
    request.title = Text(1711);
    request.filter = L"(*.tqmaths);;*.tqmaths";
    request.defaultExtension = kFormulaExportExtension;
    const std::optional<std::wstring> chosen = Kit::GetOpenFileName(request);
    if (!chosen || chosen->empty()) {
        return;
    }
    FormulaRecord record;
    FormulaLibraryError error;
    // Nothing is added unless the import succeeds, so a faulty file leaves the library unchanged.
    if (!ImportFormula(Kit::PathFromWide(*chosen), record, &error)) {
        std::wstring why = Platform::CodePageToWide(error.reason, Platform::kCodePageUtf8);
        if (error.line > 0) {
            why += L" (" + std::to_wstring(error.line) + L")";
        }
        return Message(FormatPrompt(Text(1722), {*chosen, why}) + L"!");
    }
    AddRecord(std::move(record));
}

void CDigitalDialog::OnBtnEditClicked(Kit::TNotifyUI&)
{
    const std::optional<FormulaRecord> record = model_ ? model_->PickedRecord() : std::nullopt;
    if (!record) {
        return Message(Text(1715) + L"!");
    }
    const std::optional<FormulaRecord> edited = RunEditor(*record);
    if (!edited) {
        return;
    }
    // The editor hands back id 0, so the record to replace is the one picked in the model and not
    // one named by this argument.
    const auto result = model_->Edit(*edited);
    // Taken again from the model so that a following export writes the edited formula and not the
    // old one.
    workRecord_ = model_->PickedRecord();
    SyncLibraryTree();
    ReportSave(result);
}

void CDigitalDialog::OnBtnDeleteClicked(Kit::TNotifyUI&)
{
    // Without a picked record the command ends silently, unlike edit and copy, which show a
    // message.
    if (!model_ || !model_->PickedRecord()) {
        return;
    }
    const auto result = model_->Delete();
    if (result == MathChannelDialogModel::Result::NotFound) {
        return Message(Text(1717) + L"!");
    }
    SyncLibraryTree();
    // Export is not in this list: it writes workRecord_, and deleting leaves that copy in place.
    for (const wchar_t* name : {L"btnEdit", L"btnDelete", L"btnCopy"}) {
        if (Kit::CControlUI* c = FindControl(name)) {
            c->SetEnabled(false); // nothing is picked any more
        }
    }
    ReportSave(result);
}

void CDigitalDialog::OnBtnExportClicked(Kit::TNotifyUI&)
{
    // The name is needed as well as the record, since the proposed file name is made from it.
    if (!workRecord_ || workRecord_->name.empty()) {
        return Message(Text(1718) + L"!");
    }
    Kit::FileDialogRequest request;
    request.save = true;
    request.owner = GetHWND();
    request.title = Text(1712);
    request.filter = L"(*.tqmaths);;*.tqmaths";
    request.defaultExtension = kFormulaExportExtension;
    request.initialPath = ExportFileNameFor(workRecord_->name);
    const std::optional<std::wstring> chosen = Kit::GetSaveFileName(request);
    if (!chosen || chosen->empty()) {
        return;
    }
    if (!ExportFormula(*workRecord_, Kit::PathFromWide(*chosen))) {
        Message(FormatPrompt(Text(1720), {*chosen}) + L"!");
    }
}

void CDigitalDialog::OnBtnCancelClicked(Kit::TNotifyUI&)
{
    // Set first, so that RestoreUnlessCommitted finds the restoring done and does not repeat it
    // after the dialog has ended.
    cancelled_ = true;
    if (model_) {
        // Restoring can fail to save as well. The message appears before Close, while the window
        // is still there to own it.
        ReportSave(model_->Restore());
    }
    Close(Kit::IDCANCEL);
}

void CDigitalDialog::RestoreUnlessCommitted()
{
    // Covers a dialog that ended without OK and without the cancel handler, which serves both
    // btnCancel and btnClose. After either OK or cancel this does nothing.
    if (!cancelled_ && GetResult() != Kit::IDOK && model_) {
        cancelled_ = true;
        ReportSave(model_->Restore());
    }
}

// The tree has no entries here because Notify handles its notifications before the map is
// searched.
DUI_BEGIN_MESSAGE_MAP(CDigitalDialog, CDuiLib_XMLWnd)
DUI_ON_CLICK_CTRNAME(L"btnCreate", OnBtnCreateClicked)
DUI_ON_CLICK_CTRNAME(L"btnImport", OnBtnImportClicked)
DUI_ON_CLICK_CTRNAME(L"btnEdit", OnBtnEditClicked)
DUI_ON_CLICK_CTRNAME(L"btnExport", OnBtnExportClicked)
DUI_ON_CLICK_CTRNAME(L"btnDelete", OnBtnDeleteClicked)
DUI_ON_CLICK_CTRNAME(L"btnCopy", OnBtnCopyClicked)
DUI_ON_CLICK_CTRNAME(L"btnOK", OnBtnOKClicked)
DUI_ON_CLICK_CTRNAME(L"btnCancel", OnBtnCancelClicked)
DUI_ON_CLICK_CTRNAME(L"btnClose", OnBtnCancelClicked)
DUI_END_MESSAGE_MAP()

bool RunMathChannelDialog(ScopeStateStore& store, Kit::HWND parent, const CResourceConfig* texts)
{
    CDigitalDialog dialog(store.FormulaLibrary(), texts);
    // Must come before Create, since the model takes the initial selection when InitWindow runs.
    dialog.SetSelection(store.GetSection<STORE_MATH_CHANNELS>());
    dialog.Create(parent, L"DUIDiaalogConnect", Kit::WS_VISIBLE | Kit::WS_OVERLAPPEDWINDOW, Kit::WS_EX_WINDOWEDGE);
    dialog.CenterWindow();
    dialog.UpdateTreeStates();
    if (dialog.ShowModal() == Kit::IDOK) {
        // The selection reaches the store at this point and no earlier, so leaving the dialog any
        // other way keeps the stored one.
        store.SetSection<STORE_MATH_CHANNELS>(dialog.GetSelection());
        return true;
    }
    dialog.RestoreUnlessCommitted();
    return false;
}

void ShowMathLibraryLoadError(Kit::HWND owner, const CResourceConfig* texts)
{
    const std::optional<MathLibraryLoadFailure> failure = TakeMathLibraryLoadError();
    if (!failure) {
        return;
    }
    // A free function has no dialog to ask for texts, so it makes the same choice as
    // CDigitalDialog::Text: the given table, or the process-wide one when null.
    const CResourceConfig& table = texts ? *texts : GetResourceConfig();
    const std::wstring path = Kit::WideFromPath(failure->path);
    // FormatPrompt fills placeholders strictly in order, so the path is passed twice, before and
    // after the line number, for a text that names it in both places.
    Kit::MessageBox(owner,
                    FormatPrompt(table.GetPromptText(1719), {path, std::to_wstring(failure->error.line), path}) + L"!",
                    L"", Kit::MB_OK);
}

} // namespace Tessaryn
