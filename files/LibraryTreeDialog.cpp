#include "files/LibraryTreeDialog.h"

#include "core/ResourceConfig.h"

#include <cwchar>
#include <vector>

namespace Tessaryn {

using namespace Kit;

void LibraryTreeDialog::SetPromptTexts(std::initializer_list<std::pair<const wchar_t*, int>> texts)
{
    for (const auto& [control, key] : texts) {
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
    if (!parent) {
        SetButtons(ButtonsForClick(true, L"", exportAvailable).buttons);
        return;
    }
    lastTree_ = parent->GetName();
    selectedIndex_ = node->GetNodeIndex();
    if (const LibraryClick click = ButtonsForClick(false, lastTree_, exportAvailable); click.known) {
        SetButtons(click.buttons);
    }
}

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
    if (!SelectedChild() || !SameNodeName(lastTree_, L"TreeLibrary") ||
        static_cast<std::size_t>(selectedIndex_) >= listSize) {
        return nullptr;
    }
    return FindControlAs<CTreeNodeUI>(lastTree_);
}

void LibraryTreeDialog::AfterRemoval(CTreeNodeUI* tree)
{
    if (selectedIndex_ >= tree->GetCountChild()) {
        selectedIndex_ = tree->GetCountChild() - 1;
    }
    if (tree->GetCountChild() == 0) {
        SetButtons(LibraryButtons{});
    }
}

void LibraryTreeDialog::ShowFileMessage(int prompt, const std::wstring& reason)
{
    std::wstring text = texts_.GetPromptText(prompt);
    if (!reason.empty()) {
        std::vector<wchar_t> buffer(text.size() + reason.size() + 64);
        if (std::swprintf(buffer.data(), buffer.size(), text.c_str(), reason.c_str()) >= 0) {
            text = buffer.data();
        } else {
            text += L" " + reason;
        }
    }
    Kit::MessageBox(GetHWND(), text, L"Tessaryn", MB_OK | MB_ICONERROR);
}

} // namespace Tessaryn
