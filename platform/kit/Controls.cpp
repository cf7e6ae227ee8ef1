#include "platform/kit/Controls.h"

#include "platform/kit/Window.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace Kit {

namespace {

int ToInt(const std::wstring& text, int fallback = 0)
{
    if (text.empty())
        return fallback;
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : int(value);
}

bool ToBool(const std::wstring& text) { return text == L"true" || text == L"1"; }

}  // namespace

CControlUI::CControlUI(std::wstring className) : class_(std::move(className)) {}

CControlUI::~CControlUI() = default;

std::wstring CControlUI::GetName() const { return Get(name_); }

void CControlUI::SetName(const std::wstring& name)
{
    std::lock_guard lock(lock_);
    name_ = name;
}

std::wstring CControlUI::GetText() const { return Get(text_); }

void CControlUI::SetText(const std::wstring& text) { Set(text_, text); }

std::wstring CControlUI::GetToolTip() const { return Get(tooltip_); }

void CControlUI::SetToolTip(const std::wstring& text) { Set(tooltip_, text); }

std::wstring CControlUI::GetAttribute(const std::wstring& name) const
{
    std::lock_guard lock(lock_);
    auto it = attributes_.find(name);
    return it == attributes_.end() ? std::wstring() : it->second;
}

void CControlUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"name")
        return SetName(value);
    if (name == L"text")
        return SetText(value);
    if (name == L"tooltip")
        return SetToolTip(value);
    if (name == L"visible")
        return SetVisible(ToBool(value));
    if (name == L"enabled")
        return SetEnabled(ToBool(value));
    if (name == L"width")
        return SetFixedWidth(ToInt(value));
    if (name == L"height")
        return SetFixedHeight(ToInt(value));
    {
        std::lock_guard lock(lock_);
        attributes_[name] = value;
    }
    Changed();
}

std::uint32_t CControlUI::GetBkColor() const
{
    std::wstring text = GetAttribute(L"bkcolor");
    if (text.rfind(L"#", 0) == 0)
        text.erase(0, 1);
    else if (text.rfind(L"0x", 0) == 0 || text.rfind(L"0X", 0) == 0)
        text.erase(0, 2);
    if (text.empty())
        return 0;
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text.c_str(), &end, 16);
    if (*end != L'\0')
        return 0;
    return text.size() == 6 ? std::uint32_t(0xFF000000u | value) : std::uint32_t(value);
}

void CControlUI::SetBkColor(std::uint32_t argb)
{
    wchar_t text[12];
    std::swprintf(text, 12, L"#%08X", unsigned(argb));
    SetAttribute(L"bkcolor", text);
}

bool CControlUI::IsVisible() const { return Get(visible_); }

void CControlUI::SetVisible(bool visible) { Set(visible_, visible); }

bool CControlUI::IsShownInTree() const
{
    for (const CControlUI* c = this; c; c = c->GetParent())
        if (!c->IsVisible())
            return false;
    return true;
}

bool CControlUI::IsEnabled() const { return Get(enabled_); }

void CControlUI::SetEnabled(bool enabled) { Set(enabled_, enabled); }

RECT CControlUI::GetPos() const { return Get(pos_); }

void CControlUI::SetPos(RECT rc)
{
    std::lock_guard lock(lock_);
    pos_ = rc;
}

int CControlUI::GetFixedWidth() const { return Get(fixedWidth_); }

int CControlUI::GetFixedHeight() const { return Get(fixedHeight_); }

void CControlUI::SetFixedWidth(int cx)
{
    {
        std::lock_guard lock(lock_);
        fixedWidth_ = std::max(0, cx);
    }
    Changed();
}

void CControlUI::SetFixedHeight(int cy)
{
    {
        std::lock_guard lock(lock_);
        fixedHeight_ = std::max(0, cy);
    }
    Changed();
}

std::uintptr_t CControlUI::GetTag() const { return Get(tag_); }

void CControlUI::SetTag(std::uintptr_t tag)
{
    std::lock_guard lock(lock_);
    tag_ = tag;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent)
{
    manager_ = manager;
    parent_ = parent;
}

CControlUI* CControlUI::FindControl(const std::wstring& name) { return GetName() == name ? this : nullptr; }

void CControlUI::Activate() {}

void CControlUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_SETFOCUS)
        Notify(L"setfocus");
    else if (event.Type == UIEVENT_KILLFOCUS)
        Notify(L"killfocus");
}

void CControlUI::Changed()
{
    if (manager_)
        manager_->ControlChanged(this);
}

void CControlUI::Notify(const std::wstring& type, WPARAM wParam, LPARAM lParam)
{
    if (manager_)
        manager_->SendNotify(this, type, wParam, lParam);
}

// ---- containers

bool CContainerUI::Add(std::unique_ptr<CControlUI> control)
{
    return AddAt(std::move(control), GetCount());
}

bool CContainerUI::AddAt(std::unique_ptr<CControlUI> control, int index)
{
    if (!control)
        return false;
    control->SetManager(GetManager(), this);
    {
        std::lock_guard lock(lock_);
        if (index < 0 || index > int(items_.size()))
            return false;
        items_.insert(items_.begin() + index, std::move(control));
    }
    Changed();
    return true;
}

bool CContainerUI::RemoveAt(int index)
{
    std::unique_ptr<CControlUI> removed;
    {
        std::lock_guard lock(lock_);
        if (index < 0 || index >= int(items_.size()))
            return false;
        removed = std::move(items_[std::size_t(index)]);
        items_.erase(items_.begin() + index);
    }
    Changed();
    return true;
}

void CContainerUI::RemoveAll()
{
    std::vector<std::unique_ptr<CControlUI>> removed;
    {
        std::lock_guard lock(lock_);
        removed.swap(items_);
    }
    Changed();
}

int CContainerUI::GetCount() const
{
    std::lock_guard lock(lock_);
    return int(items_.size());
}

CControlUI* CContainerUI::GetItemAt(int index) const
{
    std::lock_guard lock(lock_);
    if (index < 0 || index >= int(items_.size()))
        return nullptr;
    return items_[std::size_t(index)].get();
}

int CContainerUI::GetItemIndex(const CControlUI* control) const
{
    std::lock_guard lock(lock_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == control)
            return int(i);
    return -1;
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent)
{
    CControlUI::SetManager(manager, parent);
    std::lock_guard lock(lock_);
    for (auto& item : items_)
        item->SetManager(manager, this);
}

CControlUI* CContainerUI::FindControl(const std::wstring& name)
{
    if (GetName() == name)
        return this;
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        if (CControlUI* item = GetItemAt(i))
            if (CControlUI* found = item->FindControl(name))
                return found;
    return nullptr;
}

int CTabLayoutUI::GetCurSel() const { return Get(curSel_); }

bool CTabLayoutUI::SelectItem(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    {
        std::lock_guard lock(lock_);
        if (curSel_ == index)
            return true;
        curSel_ = index;
    }
    Changed();
    return true;
}

void CTabLayoutUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"selectedid") {
        std::lock_guard lock(lock_);
        curSel_ = ToInt(value);
        return;
    }
    CContainerUI::SetAttribute(name, value);
}

// ---- buttons and options

void CButtonUI::Activate()
{
    if (IsEnabled() && IsShownInTree())
        Notify(L"click");
}

bool COptionUI::IsSelected() const { return Get(selected_); }

void COptionUI::Selected(bool selected, bool triggerEvent)
{
    {
        std::lock_guard lock(lock_);
        if (selected_ == selected)
            return;
        selected_ = selected;
    }
    Changed();
    if (selected && GetManager() && !GetGroup().empty())
        GetManager()->OptionSelected(this);
    if (triggerEvent)
        Notify(L"selectchanged");
}

void COptionUI::Activate()
{
    if (!IsEnabled() || !IsShownInTree())
        return;
    Notify(L"click");
    // An option of a group stays selected when clicked again; a lone option toggles.
    if (GetGroup().empty())
        Selected(!IsSelected());
    else
        Selected(true);
}

void COptionUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"selected") {
        std::lock_guard lock(lock_);
        selected_ = ToBool(value);
        return;
    }
    CButtonUI::SetAttribute(name, value);
}

void CCheckBoxUI::Activate()
{
    if (!IsEnabled() || !IsShownInTree())
        return;
    Notify(L"click");
    Selected(!IsSelected());
}

int CEditUI::GetLimitText() const { return std::max(0, ToInt(GetAttribute(L"maxchar"))); }

void CEditUI::SetLimitText(int characters) { SetAttribute(L"maxchar", std::to_wstring(std::max(0, characters))); }

void CEditUI::UserSetText(const std::wstring& typed)
{
    const int limit = GetLimitText();
    const std::wstring text = limit > 0 && typed.size() > std::size_t(limit) ? typed.substr(0, std::size_t(limit)) : typed;
    if (GetText() == text) {
        if (text != typed)
            Changed();  // the widget shows more than the limit allows: bring it back
        return;
    }
    SetText(text);
    Notify(L"textchanged");
}

// ---- progress

int CProgressUI::GetMinValue() const { return Get(min_); }

int CProgressUI::GetMaxValue() const { return Get(max_); }

int CProgressUI::GetValue() const { return Get(value_); }

void CProgressUI::SetMinValue(int value) { Set(min_, value); }

void CProgressUI::SetMaxValue(int value) { Set(max_, value); }

void CProgressUI::SetValue(int value)
{
    {
        std::lock_guard lock(lock_);
        value_ = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    }
    Changed();
}

void CProgressUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"min")
        return SetMinValue(ToInt(value));
    if (name == L"max")
        return SetMaxValue(ToInt(value, 100));
    if (name == L"value")
        return SetValue(ToInt(value));
    CLabelUI::SetAttribute(name, value);
}

// ---- combo

namespace {

// A change of an item is a change of the list that holds it.
void ParentChanged(CControlUI* item)
{
    if (item->GetManager() && item->GetParent())
        item->GetManager()->ControlChanged(item->GetParent());
}

}  // namespace

void CListLabelElementUI::SetText(const std::wstring& text)
{
    CControlUI::SetText(text);
    ParentChanged(this);
}

void CListLabelElementUI::SetVisible(bool visible)
{
    CControlUI::SetVisible(visible);
    ParentChanged(this);
}

int CComboUI::GetCurSel() const { return Get(curSel_); }

bool CComboUI::SelectItem(int index, bool, bool triggerEvent) { return Select(index, triggerEvent, false); }

bool CComboUI::UserSelectItem(int index) { return Select(index, true, true); }

bool CComboUI::SelectedByUser() const { return Get(byUser_); }

bool CComboUI::Select(int index, bool triggerEvent, bool byUser)
{
    CControlUI* item = GetItemAt(index);
    if (!item || !item->IsVisible())
        return false;
    int old;
    {
        std::lock_guard lock(lock_);
        old = curSel_;
        if (old == index)
            return true;
        curSel_ = index;
        byUser_ = byUser;
    }
    Changed();
    if (triggerEvent)
        Notify(L"itemselect", WPARAM(index), LPARAM(old));
    return true;
}

int CComboUI::AddString(const std::wstring& text)
{
    auto item = std::make_unique<CListLabelElementUI>();
    item->CControlUI::SetText(text);
    Add(std::move(item));
    return GetCount() - 1;
}

std::wstring CComboUI::GetItemText(int index) const
{
    CControlUI* item = GetItemAt(index);
    return item ? item->GetText() : std::wstring();
}

void CComboUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"selectedid") {
        std::lock_guard lock(lock_);
        curSel_ = ToInt(value, -1);
        return;
    }
    CContainerUI::SetAttribute(name, value);
}

void CComboUI::Clear()
{
    {
        std::lock_guard lock(lock_);
        curSel_ = -1;
    }
    RemoveAll();
}

// ---- list

std::wstring CListTextElementUI::GetText(int column) const
{
    std::lock_guard lock(lock_);
    if (column < 0 || column >= int(texts_.size()))
        return {};
    return texts_[std::size_t(column)];
}

void CListTextElementUI::SetText(int column, const std::wstring& text)
{
    if (column < 0)
        return;
    {
        std::lock_guard lock(lock_);
        if (column >= int(texts_.size()))
            texts_.resize(std::size_t(column) + 1);
        texts_[std::size_t(column)] = text;
    }
    ParentChanged(this);
}

int CListTextElementUI::GetColumnCount() const
{
    std::lock_guard lock(lock_);
    return int(texts_.size());
}

std::vector<std::wstring> CListUI::GetColumns() const { return Get(columns_); }

void CListUI::SetColumns(std::vector<std::wstring> headers)
{
    {
        std::lock_guard lock(lock_);
        columns_ = std::move(headers);
    }
    Changed();
}

int CListUI::GetCurSel() const { return Get(curSel_); }

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent)
{
    if (index != -1 && !HasRow(index))
        return false;
    {
        std::lock_guard lock(lock_);
        if (curSel_ == index)
            return true;
        curSel_ = index;
    }
    Changed();
    if (triggerEvent && index >= 0)
        Notify(L"itemselect", WPARAM(index));
    return true;
}

CListTextElementUI* CListUI::AddRow()
{
    auto row = std::make_unique<CListTextElementUI>();
    CListTextElementUI* raw = row.get();
    Add(std::move(row));
    return raw;
}

CListTextElementUI* CListUI::GetRow(int index) const
{
    return dynamic_cast<CListTextElementUI*>(GetItemAt(index));
}

bool CListUI::RemoveAt(int index)
{
    if (!CContainerUI::RemoveAt(index))
        return false;
    std::lock_guard lock(lock_);
    if (curSel_ == index)
        curSel_ = -1;
    else if (curSel_ > index)
        --curSel_;
    return true;
}

void CListUI::RemoveAll()
{
    {
        std::lock_guard lock(lock_);
        curSel_ = -1;
    }
    CContainerUI::RemoveAll();
}

void CListUI::UserClickRow(int index)
{
    if (!HasRow(index) || !IsEnabled())
        return;
    Notify(L"itemclick", WPARAM(index));
    SelectItem(index);
}

bool CListUI::HasRow(int index) const
{
    if (auto source = GetRowSource())
        return index >= 0 && index < source->RowCount();
    return GetItemAt(index) != nullptr;
}

void CListUI::SetRowSource(std::shared_ptr<const IListRowSource> source)
{
    CContainerUI::RemoveAll();
    {
        std::lock_guard lock(lock_);
        source_ = std::move(source);
        const int rows = source_ ? source_->RowCount() : 0;
        if (curSel_ >= rows)
            curSel_ = -1;
    }
    Changed();
}

std::shared_ptr<const IListRowSource> CListUI::GetRowSource() const { return Get(source_); }

int CListUI::GetRowCount() const
{
    if (auto source = GetRowSource())
        return source->RowCount();
    return GetCount();
}

std::wstring CListUI::GetCellText(int row, int column) const
{
    if (auto source = GetRowSource())
        return row >= 0 && row < source->RowCount() && column >= 0 ? source->CellText(row, column) : std::wstring();
    const CListTextElementUI* r = GetRow(row);
    return r ? r->GetText(column) : std::wstring();
}

// ---- tree

namespace {

// `width="16" normalimage="file='x.png'"` as a map.
std::map<std::wstring, std::wstring> ParseNestedAttributes(const std::wstring& text)
{
    std::map<std::wstring, std::wstring> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eq = text.find(L'=', at);
        if (eq == std::wstring::npos)
            break;
        std::size_t keyStart = text.find_first_not_of(L" \t\r\n", at);
        std::wstring key = text.substr(keyStart, eq - keyStart);
        while (!key.empty() && (key.back() == L' ' || key.back() == L'\t'))
            key.pop_back();
        std::size_t open = text.find_first_not_of(L" \t", eq + 1);
        if (open == std::wstring::npos)
            break;
        const wchar_t quote = text[open];
        if (quote != L'"' && quote != L'\'') {
            const std::size_t end = text.find_first_of(L" \t", open);
            out[key] = text.substr(open, end == std::wstring::npos ? std::wstring::npos : end - open);
            at = end == std::wstring::npos ? text.size() : end;
            continue;
        }
        const std::size_t close = text.find(quote, open + 1);
        if (close == std::wstring::npos)
            break;
        out[key] = text.substr(open + 1, close - open - 1);
        at = close + 1;
    }
    return out;
}

}  // namespace

CTreeNodeUI* CTreeNodeUI::AddChildNode(const std::wstring& text)
{
    auto node = std::make_unique<CTreeNodeUI>();
    node->CControlUI::SetText(text);
    return AddChildNode(std::move(node));
}

CTreeNodeUI* CTreeNodeUI::AddChildNode(std::unique_ptr<CTreeNodeUI> node, int index)
{
    CTreeNodeUI* raw = node.get();
    if (!AddAt(std::move(node), index < 0 ? GetCount() : index))
        return nullptr;
    return raw;
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int index) const { return dynamic_cast<CTreeNodeUI*>(GetItemAt(index)); }

namespace {

bool Within(const CControlUI* node, const CControlUI* ancestor)
{
    for (const CControlUI* c = node; c; c = c->GetParent())
        if (c == ancestor)
            return true;
    return false;
}

}  // namespace

bool CTreeNodeUI::RemoveChildNode(int index)
{
    CControlUI* child = GetItemAt(index);
    if (!child)
        return false;
    if (CTreeViewUI* tree = GetTreeView())
        if (CTreeNodeUI* selected = tree->GetSelectedNode(); selected && Within(selected, child))
            tree->SelectNode(nullptr, false);
    return RemoveAt(index);
}

CTreeNodeUI* CTreeNodeUI::GetParentNode() const { return dynamic_cast<CTreeNodeUI*>(GetParent()); }

CTreeViewUI* CTreeNodeUI::GetTreeView() const
{
    for (CControlUI* c = GetParent(); c; c = c->GetParent())
        if (auto* tree = dynamic_cast<CTreeViewUI*>(c))
            return tree;
    return nullptr;
}

int CTreeNodeUI::GetNodeIndex() const
{
    auto* parent = dynamic_cast<CContainerUI*>(GetParent());
    return parent ? parent->GetItemIndex(this) : -1;
}

bool CTreeNodeUI::IsExpanded() const { return Get(expanded_); }

void CTreeNodeUI::SetExpanded(bool expanded) { Set(expanded_, expanded); }

bool CTreeNodeUI::IsCheckBoxVisible() const { return Get(checkVisible_); }

void CTreeNodeUI::SetCheckBoxVisible(bool visible) { Set(checkVisible_, visible); }

bool CTreeNodeUI::IsCheckBoxEnabled() const { return Get(checkEnabled_); }

void CTreeNodeUI::SetCheckBoxEnabled(bool enabled) { Set(checkEnabled_, enabled); }

bool CTreeNodeUI::IsChecked() const { return Get(checked_); }

void CTreeNodeUI::SetChecked(bool checked, bool triggerEvent)
{
    {
        std::lock_guard lock(lock_);
        if (checked_ == checked)
            return;
        checked_ = checked;
    }
    Changed();
    if (triggerEvent)
        Notify(L"selectchanged");
}

std::wstring CTreeNodeUI::GetCheckBoxAttribute(const std::wstring& name) const
{
    std::lock_guard lock(lock_);
    auto it = checkAttributes_.find(name);
    return it == checkAttributes_.end() ? std::wstring() : it->second;
}

std::wstring CTreeNodeUI::GetCheckBoxImage() const
{
    std::wstring image;
    if (!IsCheckBoxEnabled() || !IsEnabled())
        image = GetCheckBoxAttribute(L"disabledimage");
    if (image.empty() && IsChecked())
        image = GetCheckBoxAttribute(L"selectedimage");
    if (image.empty())
        image = GetCheckBoxAttribute(L"normalimage");
    return image;
}

bool CTreeNodeUI::IsFolderVisible() const { return Get(folderVisible_); }

void CTreeNodeUI::SetFolderVisible(bool visible) { Set(folderVisible_, visible); }

bool CTreeNodeUI::IsFolderEnabled() const { return Get(folderEnabled_); }

void CTreeNodeUI::SetFolderEnabled(bool enabled) { Set(folderEnabled_, enabled); }

std::wstring CTreeNodeUI::GetFolderAttribute(const std::wstring& name) const
{
    std::lock_guard lock(lock_);
    auto it = folderAttributes_.find(name);
    return it == folderAttributes_.end() ? std::wstring() : it->second;
}

void CTreeNodeUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"checkboxattr" || name == L"folderattr") {
        const bool check = name == L"checkboxattr";
        const auto parsed = ParseNestedAttributes(value);
        {
            std::lock_guard lock(lock_);
            for (const auto& [key, v] : parsed) {
                if (key == L"visible")
                    (check ? checkVisible_ : folderVisible_) = ToBool(v);
                else if (key == L"enabled")
                    (check ? checkEnabled_ : folderEnabled_) = ToBool(v);
                (check ? checkAttributes_ : folderAttributes_)[key] = v;
            }
        }
        Changed();
        return;
    }
    if (name == L"checked")
        return SetChecked(ToBool(value), false);
    if (name == L"expanded")
        return SetExpanded(ToBool(value));
    CContainerUI::SetAttribute(name, value);
}

void CTreeNodeUI::Changed()
{
    CContainerUI::Changed();
    // Nodes have no widget of their own: the tree shows them.
    if (CTreeViewUI* tree = GetTreeView(); tree && GetManager())
        GetManager()->ControlChanged(tree);
}

CTreeNodeUI* CTreeViewUI::AddNode(const std::wstring& text)
{
    auto node = std::make_unique<CTreeNodeUI>();
    node->CControlUI::SetText(text);
    CTreeNodeUI* raw = node.get();
    Add(std::move(node));
    return raw;
}

CTreeNodeUI* CTreeViewUI::GetSelectedNode() const { return Get(selected_); }

void CTreeViewUI::SelectNode(CTreeNodeUI* node, bool triggerEvent)
{
    {
        std::lock_guard lock(lock_);
        if (selected_ == node)
            return;
        selected_ = node;
    }
    Changed();
    if (triggerEvent && node && GetManager())
        GetManager()->SendNotify(node, L"itemselect");
}

namespace {

bool Actionable(const CTreeViewUI& tree, const CTreeNodeUI* node)
{
    return node && tree.IsEnabled() && node->IsEnabled() && node->IsShownInTree();
}

}  // namespace

void CTreeViewUI::UserClickNode(CTreeNodeUI* node)
{
    if (!Actionable(*this, node))
        return;
    if (GetManager())
        GetManager()->SendNotify(node, L"itemclick");
    SelectNode(node);
}

void CTreeViewUI::UserDoubleClickNode(CTreeNodeUI* node)
{
    if (!Actionable(*this, node))
        return;
    // The second press of a double click is a click too; the double click follows it.
    UserClickNode(node);
    if (GetManager())
        GetManager()->SendNotify(node, L"itemdbclick");
}

void CTreeViewUI::UserToggleCheck(CTreeNodeUI* node)
{
    if (!Actionable(*this, node) || !node->IsCheckBoxVisible() || !node->IsCheckBoxEnabled())
        return;
    node->SetChecked(!node->IsChecked(), true);
}

// ---- hosted native window

HWND CWndHostUI::GetHostedWindow() const { return Get(hosted_); }

void CWndHostUI::Attach(HWND hwnd) { Set(hosted_, hwnd); }

void CWndHostUI::SetPos(RECT rc)
{
    CControlUI::SetPos(rc);
    OnHostedMoved(rc);
}

void CWndHostUI::SetVisible(bool visible)
{
    CControlUI::SetVisible(visible);
    SetInternVisible(visible);
}

void CWndHostUI::SetInternVisible(bool visible)
{
    // The binding shows or hides the hosted window with the control (see its sync of hosts).
    Changed();
}

}  // namespace Kit
