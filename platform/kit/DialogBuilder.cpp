/*
 * Turns parsed XML layout text into a tree of controls. Both public entry points parse into a
 * local document and hand it to FromDocument, which passes the window attributes on and picks the
 * root element. Build then works depth first: it makes a control, applies its attributes and adds
 * its children, with special handling for the headers and rows of a list. Texts may come from a
 * lookup shared by the whole process, which a mutex guards.
 */
#include "platform/kit/DialogBuilder.h"

#include "platform/kit/Window.h"

#include <pugixml.hpp>

#include <mutex>

namespace Kit {

namespace {

// The factory is asked first, so it can also replace a built-in control; its nullptr means "use
// the built-in one". An unknown tag ends as a plain CControlUI carrying that tag, so the result is
// never nullptr and Build can dereference it unchecked.
std::unique_ptr<CControlUI> MakeControl(const std::wstring& tag, const CDialogBuilder::ControlFactory& factory)
{
    if (factory)
        if (auto custom = factory(tag))
            return custom;
    if (tag == L"VerticalLayout")
        return std::make_unique<CVerticalLayoutUI>();
    if (tag == L"HorizontalLayout")
        return std::make_unique<CHorizontalLayoutUI>();
    if (tag == L"TabLayout")
        return std::make_unique<CTabLayoutUI>();
    if (tag == L"Container")
        return std::make_unique<CContainerUI>();
    if (tag == L"ListContainerElement")  // a list row made of controls, shown by its label
        return std::make_unique<CContainerUI>(L"ListContainerElement");
    if (tag == L"Label")
        return std::make_unique<CLabelUI>();
    if (tag == L"Text")
        return std::make_unique<CTextUI>();
    if (tag == L"Button")
        return std::make_unique<CButtonUI>();
    if (tag == L"Option")
        return std::make_unique<COptionUI>();
    if (tag == L"CheckBox")
        return std::make_unique<CCheckBoxUI>();
    if (tag == L"Edit")
        return std::make_unique<CEditUI>();
    if (tag == L"RichEdit")
        return std::make_unique<CRichEditUI>();
    if (tag == L"ListContainerElement")
        return std::make_unique<CListContainerElementUI>();
    if (tag == L"Progress")
        return std::make_unique<CProgressUI>();
    if (tag == L"Combo")
        return std::make_unique<CComboUI>();
    if (tag == L"ListLabelElement")
        return std::make_unique<CListLabelElementUI>();
    if (tag == L"List")
        return std::make_unique<CListUI>();
    if (tag == L"ListTextElement")
        return std::make_unique<CListTextElementUI>();
    if (tag == L"TreeView")
        return std::make_unique<CTreeViewUI>();
    if (tag == L"TreeNode")
        return std::make_unique<CTreeNodeUI>();
    if (tag == L"WndHost")
        return std::make_unique<CWndHostUI>();
    return std::make_unique<CControlUI>(tag);
}

std::wstring Wide(const char* utf8) { return pugi::as_wide(utf8); }

// Guards g_promptLookup, which is read and replaced only with this held.
std::mutex g_promptMutex;
PromptLookup g_promptLookup;

// The element's text: the language table's for a "prompt" number it knows, else "text".
std::wstring TextOf(const pugi::xml_node& node)
{
    if (const pugi::xml_attribute prompt = node.attribute("prompt")) {
        PromptLookup lookup;
        {
            // The function is copied under the lock and called after its release. A lookup that
            // itself calls GetPromptLookup or SetPromptLookup would otherwise deadlock, as the
            // mutex is not recursive.
            std::lock_guard lock(g_promptMutex);
            lookup = g_promptLookup;
        }
        if (lookup) {
            // A prompt that is not a number reads as 0, so the lookup is asked for key 0.
            std::wstring text = lookup(prompt.as_int());
            if (!text.empty())
                return text;
        }
    }
    return Wide(node.attribute("text").value());
}

void ApplyAttributes(CControlUI& control, const pugi::xml_node& node)
{
    for (const pugi::xml_attribute& a : node.attributes())
        control.SetAttribute(Wide(a.name()), Wide(a.value()));
    // Runs after the loop so that the looked-up text wins over a "text" attribute wherever that
    // stands in the element.
    if (node.attribute("prompt"))
        control.SetText(TextOf(node));
}

std::unique_ptr<CControlUI> Build(const pugi::xml_node& node, const CDialogBuilder::ControlFactory& factory)
{
    auto control = MakeControl(Wide(node.name()), factory);
    ApplyAttributes(*control, node);
    // Either cast may give nullptr. When neither matches, the element's children are dropped
    // together with everything below them.
    auto* container = dynamic_cast<CContainerUI*>(control.get());
    auto* list = dynamic_cast<CListUI*>(control.get());
    for (const pugi::xml_node& child : node.children()) {
        // Skips the text and other non-element nodes between the tags.
        if (child.type() != pugi::node_element)
            continue;
        const std::string tag = child.name();
        if (list && tag == "ListHeader") {
            std::vector<std::wstring> headers;
            for (const pugi::xml_node& h : child.children("ListHeaderItem"))
                headers.push_back(TextOf(h));
            list->SetColumns(std::move(headers));
            continue;
        }
        // Rows are created by the list itself, so neither MakeControl nor the factory sees them.
        // Cells fill columns 0, 1, 2 in document order; a Cell without a "text" attribute still
        // uses up its column, with an empty text.
        if (list && tag == "ListTextElement") {
            CListTextElementUI* row = list->AddRow();
            int column = 0;
            for (const pugi::xml_node& cell : child.children("Cell"))
                row->SetText(column++, Wide(cell.attribute("text").value()));
            continue;
        }
        // Ownership of the finished subtree moves to the parent. This is also the way for children
        // of a list other than headers and text rows, provided the list is a container too.
        if (container)
            container->Add(Build(child, factory));
    }
    return control;
}

}  // namespace

void SetPromptLookup(PromptLookup lookup)
{
    // A TextOf call already under way finishes with the copy it took. Passing an empty function
    // switches the lookup off, and elements show their "text" again.
    std::lock_guard lock(g_promptMutex);
    g_promptLookup = std::move(lookup);
}

PromptLookup GetPromptLookup()
{
    std::lock_guard lock(g_promptMutex);
    return g_promptLookup;
}

namespace {

// Window attributes reach the manager before any control is built. They stay applied even when no
// root element follows and the result is nullptr.
std::unique_ptr<CControlUI> FromDocument(const pugi::xml_document& doc, CPaintManagerUI* manager,
                                         const CDialogBuilder::ControlFactory& factory)
{
    const pugi::xml_node window = doc.child("Window");
    if (!window)
        return nullptr;
    if (manager)
        for (const pugi::xml_attribute& a : window.attributes())
            manager->SetWindowAttribute(Wide(a.name()), Wide(a.value()));
    // Font and default-attribute declarations are the drawing side's business; the first
    // other element is the root control.
    for (const pugi::xml_node& child : window.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string tag = child.name();
        if (tag == "Font" || tag == "Default" || tag == "Image")
            continue;
        // Returns at the first fitting element, so later siblings of the root are ignored.
        return Build(child, factory);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<CControlUI> CDialogBuilder::Create(const std::filesystem::path& file, CPaintManagerUI* manager,
                                                   const ControlFactory& factory)
{
    pugi::xml_document doc;
    // The parse result converts to false both for an unreadable file and for malformed XML. The
    // document may die on return because names and values are handed on as converted wide strings.
    if (!doc.load_file(file.c_str()))
        return nullptr;
    return FromDocument(doc, manager, factory);
}

std::unique_ptr<CControlUI> CDialogBuilder::CreateFromString(const std::string& xml, CPaintManagerUI* manager,
                                                             const ControlFactory& factory)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return nullptr;
    return FromDocument(doc, manager, factory);
}

}  // namespace Kit
