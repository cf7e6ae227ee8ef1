#pragma once
// What the reference-wave and probe dialogs share: a tree whose node clicked last is kept as
// (parent name, position), the command buttons set by the clicked node, texts from the
// language table, and the message shown for a refused file.
#include "core/DuiLibXMLWnd.h"
#include "files/FileError.h"
#include "files/LibraryTreeButtons.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // A double click on a node that is not a fixed one: its parent becomes the last tree; true
    // when that is "TreeLibrary" (the node is then an entry to edit).
    bool NoteLibraryDoubleClick(Kit::CTreeNodeUI* node);
    // Deletes the selected library entry: removeEntry(index) drops it from the model, then its
    // node goes; false when no library entry is selected.
    bool DeleteSelectedEntry(std::size_t listSize, const std::function<void(std::size_t)>& removeEntry);
    // Import: asks for a file with this extension and reads it with read(path, error); a refused
    // file shows `refusedPrompt` with its reason. True when a file was read (and the library
    // tree exists to take it).
    bool ImportExchangeFile(const std::wstring& extension, int refusedPrompt,
                            const std::function<bool(const std::filesystem::path&, FileError&)>& read);
    // Export: asks where to (the proposal from the shown text), then writes encode()'s bytes
    // atomically; a failure shows `failedPrompt`.
    void ExportExchangeFile(const std::wstring& extension, const std::wstring& shownText, int failedPrompt,
                            const std::function<std::vector<uint8_t>()>& encode);
    // A message box: the prompt (with "%ls" for the reason when given).
    void ShowFileMessage(int prompt, const std::wstring& reason = {});

    const CResourceConfig& texts_;
    std::wstring lastTree_;
    int selectedIndex_ = 0;

private:
    // The open (or save) dialog for an exchange file with this extension; the chosen path.
    std::optional<std::filesystem::path> AskExchangeFile(bool save, const std::wstring& extension,
                                                         const std::wstring& proposal = {});
};

// Creates the dialog over the owner, centred, and runs it modally; its result. The caller
// takes what it needs from the dialog, then destroys it.
int RunDialogOver(CDuiLib_XMLWnd& dialog, Kit::HWND owner, const wchar_t* windowName);

} // namespace Tessaryn
