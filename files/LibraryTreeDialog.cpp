/*
 * Shared behaviour of the dialogs that show library trees: selection, buttons, deletion, import
 * and export. NoteClick stores the parent tree's name and the child's index in lastTree_ and
 * selectedIndex_, and the later commands find their node through these two. Tree and list must
 * hold the same entries in the same order, because one index serves both. Import and export ask
 * for a path, call the function passed in for the format, and show failures through
 * ShowFileMessage.
 */
#include "files/LibraryTreeDialog.h"

#include "core/ResourceConfig.h"
#include "files/ExchangeFiles.h"

#include <cwchar>
#include <vector>

namespace Tessaryn {

using namespace Kit;

void LibraryTreeDialog::SetPromptTexts(std::initializer_list<std::pair<const wchar_t*, int>> texts)
{
    for (const auto& [control, key] : texts) {
        // A control missing from the dialog's layout is skipped, so one list of texts can serve
        // differing layouts.
        if (CControlUI* c = FindControl(control)) c->SetText(texts_.GetPromptText(key));
    }
}

void LibraryTreeDialog::SetButtons(const LibraryButtons& b)
{
    for (const auto& [control, on] : std::initializer_list<std::pair<const wchar_t*, bool>>{
             {L"btnEdit", b.edit}, {L"btnDelete", b.remove}, {L"btnCopy", b.copy}, {L"btnImport", b.import},
             {L"btnExport", b.exportFile}}) {
        if (CControlUI* c = FindControl(control)) c->SetEnabled(on);
    }
}

void LibraryTreeDialog::NoteClick(CTreeNodeUI* node, bool exportAvailable)
{
    CTreeNodeUI* parent = node->GetParentNode();
    // A top node has no parent tree to remember, so only the buttons change and the stored
    // selection stays.
    if (!parent) {
        SetButtons(ButtonsForClick(true, L"", exportAvailable).buttons);
        return;
    }
    lastTree_ = parent->GetName();
    selectedIndex_ = node->GetNodeIndex();
    // The selection is already updated here, even if the parent is unknown and the buttons stay as
    // they were.
    if (const LibraryClick click = ButtonsForClick(false, lastTree_, exportAvailable); click.known) {
        SetButtons(click.buttons);
    }
}

// Looks the node up afresh on each call instead of holding a pointer, so a tree that has shrunk or
// gone gives null, not a dangling node.
CTreeNodeUI* LibraryTreeDialog::SelectedChild() const
{
    if (lastTree_.empty()) {
        return nullptr;
    }
    auto* tree = FindControlAs<CTreeNodeUI>(lastTree_);
    if (!tree || selectedIndex_ < 0 || selectedIndex_ >= tree->GetCountChild()) {
        return nullptr;
    }
    return tree->GetChildNode(selectedIndex_);
}

CTreeNodeUI* LibraryTreeDialog::SelectedLibraryTree(std::size_t listSize) const
{
    // SelectedChild has checked the index against the tree; here it is also checked against the
    // list, since the caller uses it in both.
    if (!SelectedChild() || !SameNodeName(lastTree_, L"TreeLibrary") ||
        static_cast<std::size_t>(selectedIndex_) >= listSize) {
        return nullptr;
    }
    return FindControlAs<CTreeNodeUI>(lastTree_);
}

void LibraryTreeDialog::AfterRemoval(CTreeNodeUI* tree)
{
    // After removing index 2 of three nodes the selection moves to 1; after removing index 0 it
    // stays 0, now the next entry. An emptied tree gives -1, which SelectedChild refuses.
    if (selectedIndex_ >= tree->GetCountChild()) {
        selectedIndex_ = tree->GetCountChild() - 1;
    }
    if (tree->GetCountChild() == 0) {
        SetButtons(LibraryButtons{});
    }
}

bool LibraryTreeDialog::NoteLibraryDoubleClick(CTreeNodeUI* node)
{
    CTreeNodeUI* parent = node->GetParentNode();
    if (!parent) {
        return false;
    }
    // Only the tree name is updated; selectedIndex_ keeps the value from the last NoteClick.
    lastTree_ = parent->GetName();
    return SameNodeName(lastTree_, L"TreeLibrary");
}

bool LibraryTreeDialog::DeleteSelectedEntry(std::size_t listSize, const std::function<void(std::size_t)>& removeEntry)
{
    CTreeNodeUI* tree = SelectedLibraryTree(listSize);
    if (!tree) {
        return false;
    }
    // The list entry and the node must both go, or later indexes would point at different entries.
    // The callback must not rebuild the tree, as the pointer found above is used again right after
    // it.
    removeEntry(static_cast<std::size_t>(selectedIndex_));
    tree->RemoveChildNode(selectedIndex_);
    AfterRemoval(tree);
    return true;
}

// The extension is passed without its dot, for example "tqprobe". An empty result means that no
// file was chosen.
std::optional<std::filesystem::path> LibraryTreeDialog::AskExchangeFile(bool save, const std::wstring& extension,
                                                                        const std::wstring& proposal)
{
    FileDialogRequest request;
    request.owner = GetHWND();
    request.filter = L"(*." + extension + L") (*." + extension + L")";
    request.defaultExtension = extension;
    if (save) {
        request.initialPath = ExportFileProposal(proposal);
    }
    const std::optional<std::wstring> path = save ? GetSaveFileName(request) : GetOpenFileName(request);
    if (!path) {
        return std::nullopt;
    }
    return std::filesystem::path(*path);
}

bool LibraryTreeDialog::ImportExchangeFile(const std::wstring& extension, int refusedPrompt,
                                           const std::function<bool(const std::filesystem::path&, FileError&)>& read)
{
    const auto path = AskExchangeFile(false, extension);
    // Returns without a message when no file was chosen or the layout has no library tree to
    // receive the entry.
    if (!path || !FindControl(L"TreeLibrary")) {
        return false;
    }
    FileError error;
    // The callback must fill error when it returns false; otherwise the message appears without a
    // reason.
    if (!read(*path, error)) {
        ShowFileMessage(refusedPrompt, FileErrorText(error, texts_));
        return false;
    }
    return true;
}

void LibraryTreeDialog::ExportExchangeFile(const std::wstring& extension, const std::wstring& shownText,
                                           int failedPrompt, const std::function<std::vector<uint8_t>()>& encode)
{
    const auto path = AskExchangeFile(true, extension, shownText);
    if (!path) {
        return;
    }
    FileError error;
    // encode runs only once a path is chosen, so a cancelled export costs no encoding.
    if (!WriteExchangeFile(*path, encode(), error)) {
        ShowFileMessage(failedPrompt);
    }
}

void LibraryTreeDialog::ShowFileMessage(int prompt, const std::wstring& reason)
{
    std::wstring text = texts_.GetPromptText(prompt);
    // Without a reason the prompt is shown unformatted, so it should then hold no placeholder.
    if (!reason.empty()) {
        // The reason replaces one "%ls", so both lengths plus 64 leave room for the result and its
        // end mark.
        std::vector<wchar_t> buffer(text.size() + reason.size() + 64);
        if (std::swprintf(buffer.data(), buffer.size(), text.c_str(), reason.c_str()) >= 0) {
            text = buffer.data();
        } else {
            // If formatting fails, the reason is still shown, after the raw prompt.
            text += L" " + reason;
        }
    }
    Kit::MessageBox(GetHWND(), text, L"Tessaryn", MB_OK | MB_ICONERROR);
}

int RunDialogOver(CDuiLib_XMLWnd& dialog, HWND owner, const wchar_t* windowName)
{
    dialog.Create(owner, windowName, WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
    // The window has to exist before it can be centred, and ShowModal returns only when the dialog
    // ends.
    dialog.CenterWindow();
    return dialog.ShowModal();
}

} // namespace Tessaryn
