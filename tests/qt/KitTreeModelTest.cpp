// The kit's tree nodes without widgets: check box and folder attributes from a layout, the
// order of the notifications a user's click, double click and toggle raise, disabled nodes,
// removal of the selected node; and the edit box's character limit.
#include "platform/kit/DialogBuilder.h"
#include "platform/kit/Window.h"

#include <gtest/gtest.h>

using namespace Kit;

namespace {

// The outer attributes are delimited by double quotes, so the quotes nested in checkboxattr and
// folderattr are written as &quot;, and the file names inside those take single quotes. The nodes
// differ on purpose: "top" hides its check box, "leaf" has box images and a disabled folder, and
// "other" has neither attribute.
const char* kTree = R"(<Window size="200,200"><TreeView name="tree">
  <TreeNode name="top" text="Top" checkboxattr="visible=&quot;false&quot;">
    <TreeNode name="leaf" text="Leaf" tooltip="tip" checkboxattr="width=&quot;16&quot; normalimage=&quot;file='Pop/unchecked.png'&quot; selectedimage=&quot;file='Pop/checked.png'&quot;" folderattr="enabled=&quot;false&quot;"/>
    <TreeNode name="other" text="Other"/>
  </TreeNode></TreeView></Window>)";

// Flattens each notification to "type:sender", for example "itemclick:leaf", so that one
// comparison of vectors checks kinds, senders and order together.
struct Recorder : INotifyUI {
    std::vector<std::wstring> seen;
    void Notify(TNotifyUI& msg) override { seen.push_back(msg.sType + L":" + msg.pSender->GetName()); }
};

} // namespace

TEST(KitTree, LayoutAttributesAndUserActions)
{
    CPaintManagerUI manager(nullptr);
    manager.AttachDialog(CDialogBuilder().CreateFromString(kTree, &manager));
    Recorder recorder;
    manager.AddNotifier(&recorder);
    auto* tree = dynamic_cast<CTreeViewUI*>(manager.FindControl(L"tree"));
    auto* top = dynamic_cast<CTreeNodeUI*>(manager.FindControl(L"top"));
    auto* leaf = dynamic_cast<CTreeNodeUI*>(manager.FindControl(L"leaf"));
    ASSERT_TRUE(tree && top && leaf);
    EXPECT_FALSE(top->IsCheckBoxVisible());
    EXPECT_TRUE(leaf->IsCheckBoxVisible());
    EXPECT_FALSE(leaf->IsFolderEnabled());
    EXPECT_EQ(leaf->GetCheckBoxAttribute(L"width"), L"16");
    EXPECT_EQ(leaf->GetCheckBoxImage(), L"file='Pop/unchecked.png'");
    EXPECT_EQ(leaf->GetParentNode(), top);
    EXPECT_EQ(top->GetParentNode(), nullptr);
    EXPECT_EQ(leaf->GetTreeView(), tree);
    // Node indexes count from zero among the siblings: "other" is the second child of "top", so
    // its index is 1.
    EXPECT_EQ(top->GetChildNode(1)->GetNodeIndex(), 1);

    // The double click alone accounts for three of the four entries expected below, since it
    // raises the click and the selection before itself. The toggle of the leaf adds selectchanged.
    tree->UserDoubleClickNode(leaf);
    tree->UserToggleCheck(leaf);
    tree->UserToggleCheck(top);  // its box is hidden: nothing
    EXPECT_EQ(recorder.seen, (std::vector<std::wstring>{L"itemclick:leaf", L"itemselect:leaf", L"itemdbclick:leaf",
                                                        L"selectchanged:leaf"}));
    EXPECT_TRUE(leaf->IsChecked());
    // The image follows the state: normalimage while unchecked, selectedimage once checked.
    EXPECT_EQ(leaf->GetCheckBoxImage(), L"file='Pop/checked.png'");

    recorder.seen.clear();
    leaf->SetEnabled(false);
    tree->UserClickNode(leaf);
    tree->UserDoubleClickNode(leaf);
    tree->UserToggleCheck(leaf);
    EXPECT_TRUE(recorder.seen.empty());
    leaf->SetEnabled(true);
    // The node is enabled again and only its box is disabled. The box is still checked from the
    // first toggle, so a toggle that got through would show here as unchecked.
    leaf->SetCheckBoxEnabled(false);
    tree->UserToggleCheck(leaf);
    EXPECT_TRUE(leaf->IsChecked());

    // Removing the selected node leaves no selection behind.
    ASSERT_EQ(tree->GetSelectedNode(), leaf);
    // Index 0 is "leaf", the selected node. "other" moves up and is the one child left.
    EXPECT_TRUE(top->RemoveChildNode(0));
    EXPECT_EQ(tree->GetSelectedNode(), nullptr);
    EXPECT_EQ(top->GetCountChild(), 1);
}

TEST(KitEdit, TheLimitCutsWhatTheUserTypes)
{
    CPaintManagerUI manager(nullptr);
    manager.AttachDialog(CDialogBuilder().CreateFromString(
        R"(<Window><VerticalLayout><RichEdit name="text" maxchar="5"/></VerticalLayout></Window>)", &manager));
    auto* edit = dynamic_cast<CRichEditUI*>(manager.FindControl(L"text"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetLimitText(), 5);
    // The limit binds only the user's path: SetText stores all of its text although it is longer
    // than five characters.
    edit->SetText(L"set by code, not cut");
    EXPECT_EQ(edit->GetText(), L"set by code, not cut");
    // The first five characters of "typed too long" are kept, which gives "typed".
    edit->UserSetText(L"typed too long");
    EXPECT_EQ(edit->GetText(), L"typed");
    // A limit of 0 means no limit, not an empty box.
    edit->SetLimitText(0);
    edit->UserSetText(L"no limit now");
    EXPECT_EQ(edit->GetText(), L"no limit now");
}
