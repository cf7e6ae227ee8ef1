#pragma once
// Builds a control tree from an XML layout file (root element "Window", one root control inside).
#include "platform/kit/Controls.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Kit {

class CPaintManagerUI;

// Texts of the language table for layout elements with a "prompt" attribute (its number): such
// an element (a list header item too) shows that text instead of its "text" attribute, which
// stays when the lookup gives nothing. Set once by the program.
using PromptLookup = std::function<std::wstring(int key)>;
void SetPromptLookup(PromptLookup lookup);
PromptLookup GetPromptLookup();

class CDialogBuilder {
public:
    // Makes controls for element names the kit does not know; may return nullptr.
    using ControlFactory = std::function<std::unique_ptr<CControlUI>(const std::wstring& className)>;

    // Returns the root control, or nullptr when the file is missing or not a layout. Window-level
    // attributes go to the paint manager when one is given.
    std::unique_ptr<CControlUI> Create(const std::filesystem::path& file, CPaintManagerUI* manager = nullptr,
                                       const ControlFactory& factory = {});
    std::unique_ptr<CControlUI> CreateFromString(const std::string& xml, CPaintManagerUI* manager = nullptr,
                                                 const ControlFactory& factory = {});
};

}  // namespace Kit
