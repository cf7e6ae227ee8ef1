#pragma once
// The kit's controls. Each control keeps its state (text, tooltip, images, visibility,
// selection, items, position) under its own lock, so worker threads may change it; every change
// tells the owning paint manager, whose binding brings the real widget up to date on the GUI
// thread. Controls raise their notifications ("itemselect", "selectchanged", ...) through the
// paint manager.
#include "platform/kit/KitTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kit {

class CPaintManagerUI;

// Low-level control events (the kit's numbering: 20 kill focus, 21 set focus).
enum EventType { UIEVENT_KILLFOCUS = 20, UIEVENT_SETFOCUS = 21 };

class CControlUI;
struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    std::uint64_t dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class CControlUI {
public:
    explicit CControlUI(std::wstring className = L"Control");
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    const std::wstring& GetClass() const { return class_; }

    std::wstring GetName() const;
    void SetName(const std::wstring& name);
    std::wstring GetText() const;
    virtual void SetText(const std::wstring& text);
    std::wstring GetToolTip() const;
    void SetToolTip(const std::wstring& text);

    // Every other layout attribute (images such as "bkimage", "normalimage", "selectedimage",
    // colours, fonts) as text; SetAttribute also understands the common ones above.
    std::wstring GetAttribute(const std::wstring& name) const;
    virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
    std::wstring GetBkImage() const { return GetAttribute(L"bkimage"); }
    // The "bkcolor" attribute as ARGB ("#AARRGGBB"); 0 when there is none.
    std::uint32_t GetBkColor() const;
    void SetBkColor(std::uint32_t argb);
    void SetBkImage(const std::wstring& image) { SetAttribute(L"bkimage", image); }

    bool IsVisible() const;
    virtual void SetVisible(bool visible = true);
    // Visible itself and in every parent.
    bool IsShownInTree() const;
    bool IsEnabled() const;
    virtual void SetEnabled(bool enabled = true);

    RECT GetPos() const;
    virtual void SetPos(RECT rc);
    int GetFixedWidth() const;
    int GetFixedHeight() const;
    void SetFixedWidth(int cx);
    void SetFixedHeight(int cy);

    std::uintptr_t GetTag() const;
    void SetTag(std::uintptr_t tag);

    CControlUI* GetParent() const { return parent_; }
    CPaintManagerUI* GetManager() const { return manager_; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

    // Children (containers, combo items, list rows, tree nodes). Added controls are owned.
    virtual int GetCount() const { return 0; }
    virtual CControlUI* GetItemAt(int) const { return nullptr; }
    virtual CControlUI* FindControl(const std::wstring& name);

    // A click on the control by the user (or a test): raises what the control raises.
    virtual void Activate();
    virtual void DoEvent(TEventUI& event);

protected:
    // Tells the paint manager that the control's look changed. Call without holding lock_.
    virtual void Changed();
    // Raises a notification of the control through its paint manager (synchronously).
    void Notify(const std::wstring& type, WPARAM wParam = 0, LPARAM lParam = 0);

    // A field read under the lock, and a field changed under the lock (the manager hears of
    // a real change only).
    template <class T>
    T Get(const T& field) const
    {
        std::lock_guard lock(lock_);
        return field;
    }
    template <class T>
    void Set(T& field, const T& value)
    {
        {
            std::lock_guard lock(lock_);
            if (field == value)
                return;
            field = value;
        }
        Changed();
    }

    mutable std::mutex lock_;

private:
    const std::wstring class_;
    std::wstring name_;
    std::wstring text_;
    std::wstring tooltip_;
    std::map<std::wstring, std::wstring> attributes_;
    bool visible_ = true;
    bool enabled_ = true;
    RECT pos_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    std::uintptr_t tag_ = 0;
    CControlUI* parent_ = nullptr;
    CPaintManagerUI* manager_ = nullptr;
};

class CContainerUI : public CControlUI {
public:
    explicit CContainerUI(std::wstring className = L"Container") : CControlUI(std::move(className)) {}
    bool Add(std::unique_ptr<CControlUI> control);
    bool AddAt(std::unique_ptr<CControlUI> control, int index);
    bool RemoveAt(int index);
    void RemoveAll();
    int GetCount() const override;
    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(const CControlUI* control) const;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    CControlUI* FindControl(const std::wstring& name) override;

private:
    std::vector<std::unique_ptr<CControlUI>> items_;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    CVerticalLayoutUI() : CContainerUI(L"VerticalLayout") {}
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    CHorizontalLayoutUI() : CContainerUI(L"HorizontalLayout") {}
};

// Shows one child at a time.
class CTabLayoutUI : public CContainerUI {
public:
    CTabLayoutUI() : CContainerUI(L"TabLayout") {}
    int GetCurSel() const;
    bool SelectItem(int index);
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    int curSel_ = 0;
};

class CLabelUI : public CControlUI {
public:
    explicit CLabelUI(std::wstring className = L"Label") : CControlUI(std::move(className)) {}
};

class CTextUI : public CLabelUI {
public:
    CTextUI() : CLabelUI(L"Text") {}
};

// Raises "click" when activated.
class CButtonUI : public CLabelUI {
public:
    explicit CButtonUI(std::wstring className = L"Button") : CLabelUI(std::move(className)) {}
    void Activate() override;
};

// A button with a selected state; options of one group exclude each other. A change of the
// selected state raises "selectchanged".
class COptionUI : public CButtonUI {
public:
    explicit COptionUI(std::wstring className = L"Option") : CButtonUI(std::move(className)) {}
    bool IsSelected() const;
    virtual void Selected(bool selected, bool triggerEvent = true);
    std::wstring GetGroup() const { return GetAttribute(L"group"); }
    void Activate() override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    bool selected_ = false;
};

class CCheckBoxUI : public COptionUI {
public:
    CCheckBoxUI() : COptionUI(L"CheckBox") {}
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
    void Activate() override;
};

// An edit box. The binding raises "textchanged" on typing, "return" on Enter and "killfocus"
// when the box loses the focus.
class CEditUI : public CLabelUI {
public:
    CEditUI() : CLabelUI(L"Edit") {}
    bool IsReadOnly() const { return GetAttribute(L"readonly") == L"true"; }
    void SetReadOnly(bool readOnly) { SetAttribute(L"readonly", readOnly ? L"true" : L"false"); }
    // The most characters the user may type (attribute "maxchar"); 0 for no limit. Texts set
    // by code are not cut.
    int GetLimitText() const;
    void SetLimitText(int characters);
    // The user typed: stores the text (cut at the limit) and raises "textchanged".
    void UserSetText(const std::wstring& text);

protected:
    explicit CEditUI(std::wstring className) : CLabelUI(std::move(className)) {}
};

// A multi-line edit box ("RichEdit" in the layouts); otherwise an edit box.
class CRichEditUI : public CEditUI {
public:
    CRichEditUI() : CEditUI(L"RichEdit") {}
};

class CProgressUI : public CLabelUI {
public:
    CProgressUI() : CLabelUI(L"Progress") {}
    int GetMinValue() const;
    int GetMaxValue() const;
    int GetValue() const;
    void SetMinValue(int value);
    void SetMaxValue(int value);
    void SetValue(int value);
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

// One item of a combo box.
class CListLabelElementUI : public CControlUI {
public:
    CListLabelElementUI() : CControlUI(L"ListLabelElement") {}
    void SetText(const std::wstring& text) override;
    void SetVisible(bool visible = true) override;
};

// An item of a combo box or list that holds controls (for example a layout with floating
// labels placed by their "pos" attribute) instead of a text.
class CListContainerElementUI : public CContainerUI {
public:
    CListContainerElementUI() : CContainerUI(L"ListContainerElement") {}
};

// A drop-down list. Selecting an item from code raises "itemselect" at once; selecting the item
// that is already selected raises nothing; a hidden or out-of-range item cannot be selected.
class CComboUI : public CContainerUI {
public:
    CComboUI() : CContainerUI(L"Combo") {}
    int GetCurSel() const;
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true);
    // A selection the user made (the display binding's activation, or a test acting as the
    // user): like SelectItem, but its "itemselect" sees SelectedByUser() true.
    bool UserSelectItem(int index);
    // True while the last selection came from the user; a selection from code clears it.
    bool SelectedByUser() const;
    // Appends an item with the text; returns its index.
    int AddString(const std::wstring& text);
    std::wstring GetItemText(int index) const;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void Clear();

private:
    bool Select(int index, bool triggerEvent, bool byUser);
    int curSel_ = -1;
    bool byUser_ = false;
};

// A row of a list: one text per column.
class CListTextElementUI : public CControlUI {
public:
    CListTextElementUI() : CControlUI(L"ListTextElement") {}
    std::wstring GetText(int column) const;
    void SetText(int column, const std::wstring& text);
    using CControlUI::GetText;
    int GetColumnCount() const;

private:
    std::vector<std::wstring> texts_;
};

// The rows of a virtual list: the list asks for a cell's text only when it shows the cell.
// A source never changes once handed to a list (give the list a new source instead); its
// calls may come from the GUI thread while other threads build the next source.
class IListRowSource {
public:
    virtual ~IListRowSource() = default;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual std::wstring CellText(int row, int column) const = 0;
};

// A list with header columns and text rows. Selecting a row raises "itemselect"; a click on a
// row by the user raises "itemclick" first.
// A list given a row source holds no row controls: its rows are the source's, and selection,
// "itemselect" and "itemclick" work by row index. Small lists keep their row controls.
class CListUI : public CContainerUI {
public:
    CListUI() : CContainerUI(L"List") {}
    std::vector<std::wstring> GetColumns() const;
    void SetColumns(std::vector<std::wstring> headers);
    int GetCurSel() const;
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true);
    // Appends an empty row and returns it.
    CListTextElementUI* AddRow();
    CListTextElementUI* GetRow(int index) const;
    bool RemoveAt(int index);
    void RemoveAll();
    // A user click on a row.
    void UserClickRow(int index);

    // Makes the list virtual over the source (nullptr: back to row controls, none left).
    // Removes every row control; the selection stays when its row still exists, else it is
    // cleared, and neither raises "itemselect".
    void SetRowSource(std::shared_ptr<const IListRowSource> source);
    std::shared_ptr<const IListRowSource> GetRowSource() const;
    // Rows and cell texts whether the list is virtual or not.
    int GetRowCount() const;
    std::wstring GetCellText(int row, int column) const;

private:
    void Touch();
    bool HasRow(int index) const;
    std::vector<std::wstring> columns_;
    int curSel_ = -1;
    std::shared_ptr<const IListRowSource> source_;
};

// A tree node: a text, child nodes, a check box and a folder (expand) button. The check box
// and the folder button are visible and enabled by default; "checkboxattr" and "folderattr"
// set their attributes in the layout's form (`width="16" normalimage="file='x.png'"`, with
// "visible" and "enabled" understood). Every change of a node reaches its tree view.
class CTreeViewUI;
class CTreeNodeUI : public CContainerUI {
public:
    CTreeNodeUI() : CContainerUI(L"TreeNode") {}
    CTreeNodeUI* AddChildNode(const std::wstring& text);
    // Appends (or inserts at index) a node built by the caller; returns it.
    CTreeNodeUI* AddChildNode(std::unique_ptr<CTreeNodeUI> node, int index = -1);
    int GetCountChild() const { return GetCount(); }
    CTreeNodeUI* GetChildNode(int index) const;
    // Removes (and deletes) child `index`; it stops being the tree's selected node.
    bool RemoveChildNode(int index);
    // The parent node; nullptr for a top node.
    CTreeNodeUI* GetParentNode() const;
    CTreeViewUI* GetTreeView() const;
    // Position among the parent's children (or among the tree's top nodes); -1 when detached.
    int GetNodeIndex() const;
    bool IsExpanded() const;
    void SetExpanded(bool expanded);

    bool IsCheckBoxVisible() const;
    void SetCheckBoxVisible(bool visible);
    bool IsCheckBoxEnabled() const;
    void SetCheckBoxEnabled(bool enabled);
    bool IsChecked() const;
    // Sets the check; a change raises "selectchanged" with the node as sender when asked.
    void SetChecked(bool checked, bool triggerEvent = false);
    // An attribute of the check box ("width", "normalimage", "selectedimage", "disabledimage").
    std::wstring GetCheckBoxAttribute(const std::wstring& name) const;
    // The check box image for the current state: disabled, selected or normal (falling back
    // to the normal image).
    std::wstring GetCheckBoxImage() const;

    bool IsFolderVisible() const;
    void SetFolderVisible(bool visible);
    bool IsFolderEnabled() const;
    void SetFolderEnabled(bool enabled);
    std::wstring GetFolderAttribute(const std::wstring& name) const;

    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

protected:
    void Changed() override;

private:
    bool expanded_ = true;
    bool checkVisible_ = true;
    bool checkEnabled_ = true;
    bool checked_ = false;
    bool folderVisible_ = true;
    bool folderEnabled_ = true;
    std::map<std::wstring, std::wstring> checkAttributes_;
    std::map<std::wstring, std::wstring> folderAttributes_;
};

// A tree of nodes. The user's actions raise, with the node as sender: "itemclick" for a click,
// "itemclick" then "itemdbclick" for a double click (the second press of it), and
// "selectchanged" for a toggled check box. Disabled nodes take no action.
class CTreeViewUI : public CContainerUI {
public:
    CTreeViewUI() : CContainerUI(L"TreeView") {}
    CTreeNodeUI* AddNode(const std::wstring& text);
    CTreeNodeUI* GetSelectedNode() const;
    // Selects the node (or none with nullptr) and raises "itemselect".
    void SelectNode(CTreeNodeUI* node, bool triggerEvent = true);
    void UserClickNode(CTreeNodeUI* node);
    void UserDoubleClickNode(CTreeNodeUI* node);
    // The user clicked the node's check box: toggles it when visible and enabled.
    void UserToggleCheck(CTreeNodeUI* node);

private:
    CTreeNodeUI* selected_ = nullptr;
};

// A control that hosts a native child window (for example a waveform view): the hosted
// window follows the control's position and visibility.
class CWndHostUI : public CControlUI {
public:
    CWndHostUI() : CControlUI(L"WndHost") {}
    HWND GetHostedWindow() const;
    void Attach(HWND hwnd);
    void SetPos(RECT rc) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true);

protected:
    // Moves the hosted window; subclasses add what follows a move.
    virtual void OnHostedMoved(RECT rc) {}

private:
    HWND hosted_ = nullptr;
};

}  // namespace Kit
