#pragma once
// What the reference-wave and probe dialogs share: a tree whose node clicked last is kept as
// (parent name, position), the command buttons set by the clicked node, texts from the
// language table, and the message shown for a refused file.
#include "core/DuiLibXMLWnd.h"
#include "files/LibraryTreeButtons.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace Tessaryn {

class CResourceConfig;

class LibraryTreeDialog : public CDuiLib_XMLWnd {
public:
    LibraryTreeDialog(std::wstring skinFile, const CResourceConfig& texts)
        : CDuiLib_XMLWnd(std::move(skinFile)), texts_(texts)
    {
    }

    const std::wstring& LastTree() const { return lastTree_; }
    int SelectedIndex() const { return selectedIndex_; }

protected:
    // Sets the controls' texts from the language table.
    void SetPromptTexts(std::initializer_list<std::pair<const wchar_t*, int>> texts);
    void SetButtons(const LibraryButtons& buttons);
    // A click on a node: a top node only sets the buttons; another node becomes the selected
    // (parent, position) and sets the buttons by its parent.
    void NoteClick(Kit::CTreeNodeUI* node, bool exportAvailable);
    // The child `selectedIndex_` of the node named `lastTree_`, or nullptr.
    Kit::CTreeNodeUI* SelectedChild() const;
    // The selected child's parent when it is "TreeLibrary" and the index fits `listSize`.
    Kit::CTreeNodeUI* SelectedLibraryTree(std::size_t listSize) const;
    // After removing the selected child: keeps the index inside the tree; the last child gone
    // leaves only Import enabled.
    void AfterRemoval(Kit::CTreeNodeUI* tree);
    // A message box: the prompt (with "%ls" for the reason when given).
    void ShowFileMessage(int prompt, const std::wstring& reason = {});

    const CResourceConfig& texts_;
    std::wstring lastTree_;
    int selectedIndex_ = 0;
};

} // namespace Tessaryn
