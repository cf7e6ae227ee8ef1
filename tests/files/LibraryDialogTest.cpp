// The reference-wave and probe dialogs driven through the kit without a display: clicks and
// double clicks on tree nodes, check boxes, buttons, and the edit, create, file and colour
// dialogs answered by a scripted runner; then the result applied to a store.
#include "FileTestSupport.h"

#include "core/DuiLibXMLWnd.h"
#include "core/ScopeStateStore.h"
#include "files/ExchangeFiles.h"
#include "files/LibraryFiles.h"
#include "files/ProbeDialog.h"
#include "files/ProbeLibrary.h"
#include "files/ReferWaveDialog.h"
#include "files/ReferenceLibrary.h"
#include "platform/kit/MessageDispatcher.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tessaryn;
using namespace Kit;
using FileTest::TempFolder;

namespace {

// Stands in for the user: modal windows are handed to onModal and return when it does, while file,
// colour and message boxes are answered at once from the members. What was asked is recorded for
// the test to check.
class Runner : public IDialogRunner {
public:
    // Called with each modal window; the test acts on it (and usually closes it).
    std::function<void(CWindowWnd&)> onModal;
    std::vector<std::optional<std::wstring>> paths;  // answers of the file dialogs, in order
    std::vector<FileDialogRequest> fileRequests;
    // Given to every colour dialog until the test changes it, unlike paths, which are used up one
    // by one.
    std::optional<uint32_t> colour;
    std::vector<std::wstring> messages;

    void RunModal(CWindowWnd& window) override
    {
        // A copy: the handler may replace itself for a nested dialog.
        if (auto handler = onModal) handler(window);
    }
    int MessageBox(HWND, const std::wstring& text, const std::wstring&, UINT) override
    {
        messages.push_back(text);
        return IDOK;
    }
    std::optional<std::wstring> FileDialog(const FileDialogRequest& request) override
    {
        // Recorded before the answer is looked up, so a request without a scripted answer still
        // shows in the list.
        fileRequests.push_back(request);
        if (paths.empty()) return std::nullopt;
        auto p = paths.front();
        paths.erase(paths.begin());
        return p;
    }
    std::optional<uint32_t> ChooseColor(HWND, uint32_t) override { return colour; }
};

CTreeNodeUI* Node(WindowImplBase& w, const std::wstring& name) { return w.FindControlAs<CTreeNodeUI>(name); }
// The index follows the order of the tree, so it shifts when an entry before it is deleted.
CTreeNodeUI* LibraryChild(WindowImplBase& w, int i) { return Node(w, L"TreeLibrary")->GetChildNode(i); }
CTreeViewUI* TreeOf(CTreeNodeUI* node) { return node->GetTreeView(); }
// Goes through the tree's user entry points, not straight to the dialog, so hidden and locked
// nodes can turn the action down as they would for a user.
void Click(CTreeNodeUI* node) { TreeOf(node)->UserClickNode(node); }
void DoubleClick(CTreeNodeUI* node) { TreeOf(node)->UserDoubleClickNode(node); }

// Runs the dialogs with no window backend, the real skin and a scripted runner. Channels A to C
// are on and D is off. The runner and backend found at the start are put back afterwards, since
// both are shared by the whole process.
class LibraryDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousBackend_ = GetWindowBackend();
        // Without a backend the dialogs exist as kit objects alone, so no display is needed.
        SetWindowBackend(nullptr);
        SetResourcePath(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin");
        // Makes the test's thread the one the dispatcher treats as the GUI thread, before any
        // dialog is opened.
        MessageDispatcher::Instance().BindGuiThread();
        runner_ = std::make_shared<Runner>();
        previousRunner_ = SetDialogRunner(runner_);
        auto channels = store_.GetSection<STORE_CHANNELS>();
        channels[0].rangeCode = 10;
        channels[1].rangeCode = 1;
        channels[2].rangeCode = 36;
        channels[3].rangeCode = 0;  // channel D off
        store_.SetSection<STORE_CHANNELS>(channels);
    }
    void TearDown() override
    {
        SetDialogRunner(previousRunner_);
        SetWindowBackend(previousBackend_);
    }

    // Opens the reference dialog, runs `act` inside its modal loop and closes it with `result`.
    std::optional<ReferenceDialogResult> RunReference(const std::function<void(CReferWaveDialog&)>& act,
                                                      const wchar_t* closeWith = L"btnOK")
    {
        // The references captured here stay valid because the dialog runs, and the handler with
        // it, before RunReference returns.
        runner_->onModal = [&](CWindowWnd& w) {
            auto& dlg = dynamic_cast<CReferWaveDialog&>(w);
            // Cleared before act runs, so a nested dialog does not land in this handler. That is
            // possible while it is running because RunModal calls a copy.
            runner_->onModal = nullptr;
            act(dlg);
            // A failed ASSERT inside act leaves act alone, so the dialog is still closed by this
            // click.
            dlg.ClickControl(closeWith);
        };
        return RunReferenceWaveDialog(store_, nullptr);
    }
    std::optional<ProbeDialogResult> RunProbes(const ProbeList& probes, const std::function<void(CProbeDialog&)>& act,
                                               const wchar_t* closeWith = L"btnOK")
    {
        runner_->onModal = [&](CWindowWnd& w) {
            auto& dlg = dynamic_cast<CProbeDialog&>(w);
            runner_->onModal = nullptr;
            act(dlg);
            dlg.ClickControl(closeWith);
        };
        return RunProbeDialog(probes, nullptr);
    }
    // The next modal window (a nested dialog) is answered by `answer`.
    template <class Dialog>
    void AnswerNext(std::function<void(Dialog&)> answer)
    {
        // Takes the answer by value, since it is called after AnswerNext has returned. It serves
        // one dialog and then removes itself; a dialog of another type makes the cast throw.
        runner_->onModal = [this, answer](CWindowWnd& w) {
            runner_->onModal = nullptr;
            answer(dynamic_cast<Dialog&>(w));
        };
    }

    ScopeStateStore store_;
    std::shared_ptr<Runner> runner_;
    std::shared_ptr<IDialogRunner> previousRunner_;
    IWindowBackend* previousBackend_ = nullptr;
    TempFolder folder_;
};

// A stored wave with the number 2, so the dialogs show the name "a" as "a(2)". All its samples are
// in use: byteCount equals bufferSize.
ReferenceWave StoredWave(const std::wstring& name, std::vector<uint8_t> samples)
{
    ReferenceWave w;
    w.name = name;
    w.number = 2;
    w.colour = 0xFF00FF00;
    w.timeBaseIndex = 5;
    w.rangeCode = 10;
    w.samples = std::move(samples);
    // Measured on the member, because the parameter is empty after the move.
    w.bufferSize = static_cast<int32_t>(w.samples.size());
    w.byteCount = w.bufferSize;
    w.calibration1 = 1.0f;
    return w;
}

} // namespace

TEST_F(LibraryDialogs, ChannelDoubleClicksCaptureAndHiddenChannelsDoNothing)
{
    const auto result = RunReference([](CReferWaveDialog& d) {
        EXPECT_FALSE(Node(d, L"TreeNodeChannelD")->IsVisible());
        EXPECT_TRUE(Node(d, L"TreeNodeChannelC")->IsVisible());
        DoubleClick(Node(d, L"TreeNodeChannelA"));
        DoubleClick(Node(d, L"TreeNodeChannelA"));
        // Channel D is off and its node hidden, so this must add nothing: two entries remain, not
        // three.
        DoubleClick(Node(d, L"TreeNodeChannelD"));
        ASSERT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 2);
        // The channel's own name counts as taken, so the first capture is already number 2.
        EXPECT_EQ(LibraryChild(d, 0)->GetText(), L"A(2)");
        EXPECT_EQ(LibraryChild(d, 1)->GetText(), L"A(3)");
        // The channel node was clicked too: Copy and Export on, Edit off.
        EXPECT_TRUE(d.FindControl(L"btnExport")->IsEnabled());
        EXPECT_FALSE(d.FindControl(L"btnEdit")->IsEnabled());
    });
    ASSERT_TRUE(result);
    ASSERT_EQ(result->libraryList.size(), 2u);
    // Ids start at 10000 and rise with each capture, while source holds the channel's index, 0 for
    // A.
    EXPECT_EQ(result->libraryList[0].id, 10000);
    EXPECT_EQ(result->libraryList[1].id, 10001);
    EXPECT_EQ(result->libraryList[1].source, 0);
}

TEST_F(LibraryDialogs, CancelAndCloseGiveNothing)
{
    // Both ways out must drop what was captured or copied inside the dialog, so each run changes
    // something first.
    for (const wchar_t* button : {L"btnCancel", L"btnClose"}) {
        EXPECT_FALSE(RunReference([](CReferWaveDialog& d) { DoubleClick(Node(d, L"TreeNodeChannelA")); }, button));
        EXPECT_FALSE(RunProbes({}, [](CProbeDialog& d) { DoubleClick(Node(d, L"TreeNodex1")); }, button));
    }
    // The dialog works on a list of its own; the captures above never reached the store.
    EXPECT_TRUE(store_.ReferenceWaves().empty());
}

TEST_F(LibraryDialogs, OneCheckedWaveLocksTheOthersAndIsSelectedAfterApply)
{
    store_.ReferenceWaves()[10000] = StoredWave(L"a", {1, 0});
    store_.ReferenceWaves()[10001] = StoredWave(L"b", {2, 0});
    store_.ReferenceWaves()[10001].shown = 1;
    const auto result = RunReference([](CReferWaveDialog& d) {
        // Opened with a shown wave: the other node is locked.
        EXPECT_FALSE(LibraryChild(d, 0)->IsEnabled());
        // Unchecks the shown wave, which frees the other node; checking that one then locks this
        // node in turn.
        TreeOf(LibraryChild(d, 1))->UserToggleCheck(LibraryChild(d, 1));
        EXPECT_TRUE(LibraryChild(d, 0)->IsEnabled());
        TreeOf(LibraryChild(d, 0))->UserToggleCheck(LibraryChild(d, 0));
        EXPECT_FALSE(LibraryChild(d, 1)->IsEnabled());
        EXPECT_FALSE(LibraryChild(d, 1)->IsCheckBoxEnabled());
        // A locked node takes no toggle.
        TreeOf(LibraryChild(d, 1))->UserToggleCheck(LibraryChild(d, 1));
        EXPECT_FALSE(LibraryChild(d, 1)->IsChecked());
    });
    ASSERT_TRUE(result);
    int32_t redrawn = 0;
    // The callback gets the id of the wave that is now shown, and the flag moves from 10001 to
    // 10000 in the store.
    ApplyReferenceDialogResult(store_, *result, [&](int32_t id) { redrawn = id; });
    EXPECT_EQ(redrawn, 10000);
    EXPECT_EQ(store_.ReferenceWaves().at(10000).shown, 1);
    EXPECT_EQ(store_.ReferenceWaves().at(10001).shown, 0);
}

TEST_F(LibraryDialogs, ACopyOfAWaveDeletedInTheSameRunKeepsItsSamples)
{
    store_.ReferenceWaves()[10000] = StoredWave(L"motor", {1, 2, 3, 4});
    const auto result = RunReference([](CReferWaveDialog& d) {
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnCopy");
        ASSERT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 2);
        // The stored wave shows as motor(2), so its copy takes the next number.
        EXPECT_EQ(LibraryChild(d, 1)->GetText(), L"motor(3)");
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnDelete");
        ASSERT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 1);
        // Deleting the last entry leaves only Import.
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnDelete");
        EXPECT_FALSE(d.FindControl(L"btnEdit")->IsEnabled());
        EXPECT_FALSE(d.FindControl(L"btnExport")->IsEnabled());
        EXPECT_TRUE(d.FindControl(L"btnImport")->IsEnabled());
        d.ClickControl(L"btnDelete");  // nothing selected any more: nothing happens
    });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->libraryList.empty());
    // The copy made in this run is listed as deleted too, next to the stored wave.
    ASSERT_EQ(result->deletedList.size(), 2u);
    // Now with the copy kept.
    const auto kept = RunReference([](CReferWaveDialog& d) {
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnCopy");
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnDelete");
    });
    ASSERT_TRUE(kept);
    ApplyReferenceDialogResult(store_, *kept, {});
    ASSERT_EQ(store_.ReferenceWaves().size(), 1u);
    // The copy's source is deleted by the same result, so its samples must be taken over before
    // the source goes.
    EXPECT_EQ(store_.ReferenceWaves().at(10001).samples, (std::vector<uint8_t>{1, 2, 3, 4}));
    // A copy gets a colour of its own, blue here, not the green of the original.
    EXPECT_EQ(store_.ReferenceWaves().at(10001).colour, 0xFF0000FFu);
}

TEST_F(LibraryDialogs, EditDialogRenamesAndRecolours)
{
    store_.ReferenceWaves()[10000] = StoredWave(L"a", {1, 0});
    runner_->colour = 0xFF123456;
    const auto result = RunReference([this](CReferWaveDialog& d) {
        // Set before the click, because the click on btnEdit opens the dialog and returns only
        // when it is closed.
        AnswerNext<CReferWaveEditItemDialog>([](CReferWaveEditItemDialog& e) {
            EXPECT_EQ(e.FindControlAs<CEditUI>(L"EditName")->GetText(), L"a(2)");
            EXPECT_EQ(e.FindControlAs<CComboUI>(L"ComboColor")->GetCount(), 7);
            auto* edit = e.FindControlAs<CEditUI>(L"EditName");
            // Blanks alone do not make a name, so OK goes off until a real letter is typed.
            edit->UserSetText(L"   ");
            EXPECT_FALSE(e.FindControl(L"btnOK")->IsEnabled());
            edit->UserSetText(L"Motor");
            EXPECT_TRUE(e.FindControl(L"btnOK")->IsEnabled());
            e.FindControlAs<CComboUI>(L"ComboColor")->SelectItem(4);  // red
            EXPECT_EQ(e.FindControl(L"LabelColorShow")->GetBkColor(), 0xFFFF0000u);
            // The scripted colour replaces the red picked from the list.
            e.ClickControl(L"BtnDefine");
            EXPECT_EQ(e.FindControl(L"LabelColorShow")->GetBkColor(), 0xFF123456u);
            e.ClickControl(L"btnOK");
        });
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnEdit");
        EXPECT_EQ(LibraryChild(d, 0)->GetText(), L"Motor");
        // Confirming the unchanged name changes only the colour.
        runner_->colour = 0xFF000001;
        // Leaves the name alone: the wave's own name must not count as taken, or it would come
        // back as Motor(2).
        AnswerNext<CReferWaveEditItemDialog>([](CReferWaveEditItemDialog& e) {
            e.ClickControl(L"BtnDefine");
            e.ClickControl(L"btnOK");
        });
        DoubleClick(LibraryChild(d, 0));
        EXPECT_EQ(LibraryChild(d, 0)->GetText(), L"Motor");
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->libraryList[0].name, L"Motor");
    // Motor was free, so it needs no suffix, and the number drops from 2 to 1.
    EXPECT_EQ(result->libraryList[0].number, 1);
    EXPECT_EQ(result->libraryList[0].colour, 0xFF000001u);
}

TEST_F(LibraryDialogs, NamesOfFixedNodesAreNoIdentities)
{
    // Imported waves and probes named like the layout's fixed nodes are edited, not captured
    // or copied as the channel or the built-in.
    ReferenceWave named = StoredWave(L"TreeNodeChannelA", {1, 0});
    // The files are made with the encoders, because a name equal to a layout node's can only come
    // in from outside or by typing.
    const auto wavePath = folder_ / "named.tqreferwave";
    FileTest::WriteBytes(wavePath, EncodeReferenceWaveFile(10000, named));
    ProbeRecord probe{100, 3, L"TreeNodex1", L"V", L"V", L"", L"2", L"0", 2.0, 0.0};
    const auto probePath = folder_ / "named.tqprobe";
    FileTest::WriteBytes(probePath, EncodeProbeFile(probe));

    int edits = 0;
    const auto refs = RunReference([&](CReferWaveDialog& d) {
        runner_->paths = {wavePath.wstring()};
        d.ClickControl(L"btnImport");
        ASSERT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 1);
        // Counting the edit dialogs proves that the double click led there; a capture would raise
        // the child count instead.
        AnswerNext<CReferWaveEditItemDialog>([&](CReferWaveEditItemDialog& e) { ++edits; e.ClickControl(L"btnCancel"); });
        DoubleClick(LibraryChild(d, 0));
        EXPECT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 1);
        d.ClickControl(L"btnCopy");
        // The source must be the imported wave's id; a lookup by name would have given channel A.
        EXPECT_EQ(d.Model().libraryList.back().source, d.Model().libraryList.front().id);
    });
    ASSERT_TRUE(refs);
    EXPECT_EQ(edits, 1);
    const auto probes = RunProbes({}, [&](CProbeDialog& d) {
        runner_->paths = {probePath.wstring()};
        d.ClickControl(L"btnImport");
        ASSERT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 1);
        EXPECT_EQ(LibraryChild(d, 0)->GetText(), L"TreeNodex1");
        AnswerNext<CDlgProbeCreate>([&](CDlgProbeCreate& e) { ++edits; e.ClickControl(L"btnCancel"); });
        DoubleClick(LibraryChild(d, 0));
        d.ClickControl(L"btnCopy");
    });
    ASSERT_TRUE(probes);
    EXPECT_EQ(edits, 2);
    ASSERT_EQ(probes->userList.size(), 2u);
    EXPECT_EQ(probes->userList[1].kind, 3);
    // The built-in x1 would give 1.0, so the 2.0 from the file tells the two apart.
    EXPECT_EQ(probes->userList[1].gradient, 2.0);  // the user probe's copy, not the built-in x1
    EXPECT_EQ(probes->userList[1].name, L"TreeNodex1(2)");
}

TEST_F(LibraryDialogs, ChannelExportWithEmptyHistoryAndImportsWithSuffixes)
{
    const auto path = folder_ / "A.tqreferwave";
    const auto result = RunReference([&](CReferWaveDialog& d) {
        runner_->paths = {path.wstring()};
        Click(Node(d, L"TreeNodeChannelA"));
        d.ClickControl(L"btnExport");
        ASSERT_EQ(runner_->fileRequests.size(), 1u);
        EXPECT_EQ(runner_->fileRequests[0].initialPath, L"A");
        EXPECT_EQ(runner_->fileRequests[0].defaultExtension, L"tqreferwave");
        // The one-letter name makes the part before the samples 35 bytes; no samples and two
        // floats of 4 bytes give 43.
        EXPECT_EQ(std::filesystem::file_size(path), 43u);
        // One answer for each import, as the runner uses each path once.
        runner_->paths = {path.wstring(), path.wstring()};
        d.ClickControl(L"btnImport");
        d.ClickControl(L"btnImport");
        // The file says "A", which the channel already holds, so the imports become numbers 2 and
        // 3.
        EXPECT_EQ(LibraryChild(d, 0)->GetText(), L"A(2)");
        EXPECT_EQ(LibraryChild(d, 1)->GetText(), L"A(3)");
    });
    // Imports reach the store at once, with samples of their own (none here).
    ASSERT_EQ(store_.ReferenceWaves().size(), 2u);
    EXPECT_EQ(store_.ReferenceWaves().at(10001).number, 3);
    EXPECT_EQ(store_.ReferenceWaves().at(10001).bufferSize, 0);
    ASSERT_TRUE(result);
}

TEST_F(LibraryDialogs, RefusedImportsAndFailedExportsSayWhyAndChangeNothing)
{
    store_.ReferenceWaves()[10000] = StoredWave(L"a/b", {1, 0, 2, 0});
    std::vector<uint8_t> bytes = EncodeReferenceWaveFile(10000, store_.ReferenceWaves()[10000]);
    // Cuts into the last float, so everything before it still reads well and just the end is
    // missing.
    bytes.resize(bytes.size() - 3);
    const auto cut = folder_ / "cut.tqreferwave";
    FileTest::WriteBytes(cut, bytes);
    // A full copy, so the comparison below also notices a changed sample or flag.
    const auto before = store_.ReferenceWaves();
    const auto result = RunReference([&](CReferWaveDialog& d) {
        runner_->paths = {cut.wstring(), (folder_ / "missing.tqreferwave").wstring()};
        d.ClickControl(L"btnImport");
        d.ClickControl(L"btnImport");
        // The entry that was there before is still the only one after both refusals.
        EXPECT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 1);
        runner_->paths = {(folder_ / "no-folder" / "x.tqreferwave").wstring()};
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnExport");
        // The slash would read as a folder in a file name, so the suggested name has an
        // underscore; the stored name keeps the slash.
        EXPECT_EQ(runner_->fileRequests.back().initialPath, L"a_b(2)");
    });
    EXPECT_EQ(store_.ReferenceWaves(), before);
    // One message each for the cut file, the missing file and the failed export.
    EXPECT_EQ(runner_->messages.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "no-folder"));
    const auto probes = RunProbes({}, [&](CProbeDialog& d) {
        // A reference-wave file is no probe file either, which gives the fourth message.
        runner_->paths = {cut.wstring()};
        d.ClickControl(L"btnImport");
        EXPECT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 0);
    });
    EXPECT_EQ(runner_->messages.size(), 4u);
}

TEST_F(LibraryDialogs, ProbeCreateEditAndTheMessageForABlankName)
{
    const auto result = RunProbes({ProbeRecord{100, 3, L"P", L"V", L"V", L"", L"1.0", L"0.0", 1.0, 0.0}},
                                  [this](CProbeDialog& d) {
        // Each double click on a built-in copies it, so with P and the probe created below the
        // library holds four entries.
        DoubleClick(Node(d, L"TreeNodex1"));
        DoubleClick(Node(d, L"TreeNodex1"));
        Click(Node(d, L"TreeNodex10"));
        // A built-in probe can be copied but not exported.
        EXPECT_FALSE(d.FindControl(L"btnExport")->IsEnabled());
        EXPECT_TRUE(d.FindControl(L"btnCopy")->IsEnabled());
        AnswerNext<CDlgProbeCreate>([](CDlgProbeCreate& c) {
            c.FindControlAs<CEditUI>(L"EditName")->UserSetText(L"   ");
            // The tests have no real focus, so the event a user causes by leaving the field is
            // sent by hand.
            SendControlEvent(c.FindControl(L"EditName"), UIEVENT_KILLFOCUS);
            c.ClickControl(L"btnOK");  // refused: blank name
            EXPECT_FALSE(c.IsClosed());
            // The blanks around the name are trimmed; P is then taken by the first probe, which
            // gives P(2).
            c.FindControlAs<CEditUI>(L"EditName")->UserSetText(L" P ");
            c.FindControlAs<CEditUI>(L"EditGradient")->UserSetText(L"12.5x");
            SendControlEvent(c.FindControl(L"EditGradient"), UIEVENT_KILLFOCUS);
            // The leading part that reads as a number is kept and the rest dropped.
            EXPECT_EQ(c.FindControl(L"EditGradient")->GetText(), L"12.5");
            c.FindControlAs<CEditUI>(L"EditDescribe")->UserSetText(std::wstring(250, L'd'));
            c.ClickControl(L"btnOK");
        });
        d.ClickControl(L"btnCreate");
        ASSERT_EQ(Node(d, L"TreeLibrary")->GetCountChild(), 4);
        EXPECT_EQ(LibraryChild(d, 3)->GetText(), L"P(2)");
        // Edit the created probe through its node.
        AnswerNext<CDlgProbeCreate>([](CDlgProbeCreate& c) {
            EXPECT_EQ(c.FindControl(L"EditName")->GetText(), L"P(2)");
            c.FindControlAs<CEditUI>(L"EditOffset")->UserSetText(L"0.5");
            c.ClickControl(L"btnOK");
        });
        DoubleClick(LibraryChild(d, 3));
        // Index 0 is the probe P that the dialog was opened with.
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnDelete");
    });
    // The refused blank name is the only thing that was reported.
    EXPECT_EQ(runner_->messages.size(), 1u);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->userList.size(), 3u);
    EXPECT_EQ(result->userList[0].name, L"x1(2)");
    // Probe ids go on from 100, which P held when the copy was made.
    EXPECT_EQ(result->userList[0].id, 101);
    EXPECT_EQ(result->userList[2].gradient, 12.5);
    EXPECT_EQ(result->userList[2].offset, 0.5);
    // The 250 letters typed are cut to 200.
    EXPECT_EQ(result->userList[2].description.size(), 200u);
    // The suffix stays after an edit with an unchanged name, and also after P itself is deleted.
    EXPECT_EQ(result->userList[2].name, L"P(2)");
    ASSERT_EQ(result->deletedList.size(), 1u);
    EXPECT_EQ(result->deletedList[0].id, 100);
}

// Each clean-up belongs to its own field: leaving the name leaves the gradient empty, so a new
// user who then types 10 there gets 10 (not the default "1.0" with 10 typed after it), and
// leaving a field empty still gives its default.
TEST_F(LibraryDialogs, NewProbeGetsTheGradientTheUserTyped)
{
    const auto result = RunProbes({}, [this](CProbeDialog& d) {
        AnswerNext<CDlgProbeCreate>([](CDlgProbeCreate& c) {
            auto* name = c.FindControlAs<CEditUI>(L"EditName");
            auto* gradient = c.FindControlAs<CEditUI>(L"EditGradient");
            auto* offset = c.FindControlAs<CEditUI>(L"EditOffset");
            name->UserSetText(L"Mine");
            SendControlEvent(name, UIEVENT_KILLFOCUS);
            // Both number fields must still be empty: a default put in here would end up in front
            // of what the user types next.
            EXPECT_EQ(gradient->GetText(), L"");
            EXPECT_EQ(offset->GetText(), L"");
            gradient->UserSetText(gradient->GetText() + L"10");  // typed after what the field holds
            SendControlEvent(gradient, UIEVENT_KILLFOCUS);
            EXPECT_EQ(gradient->GetText(), L"10");
            SendControlEvent(offset, UIEVENT_KILLFOCUS);
            EXPECT_EQ(offset->GetText(), L"0.0");
            c.ClickControl(L"btnOK");
        });
        d.ClickControl(L"btnCreate");
    });
    ASSERT_TRUE(result);
    ASSERT_EQ(result->userList.size(), 1u);
    // The text is kept as typed, next to the number read from it.
    EXPECT_EQ(result->userList[0].gradientText, L"10");
    EXPECT_EQ(result->userList[0].gradient, 10.0);
    EXPECT_EQ(result->userList[0].offset, 0.0);
}

// OK reads the gradient and offset as leaving their fields would: an empty or unreadable field
// takes its default, so a probe made with only a name scales by 1. A gradient of 0 would erase
// every value: it is refused with a message and the dialog stays open.
TEST_F(LibraryDialogs, OkGivesEmptyNumbersTheirDefaultsAndRefusesAZeroGradient)
{
    // Each row gives the two typed texts and what must come of them. "2.5 V" keeps its leading
    // number, and text without one falls back to the default. "-0.0" is refused as well, since it
    // compares equal to 0. The refused rows need no expected values, because the loop skips those
    // checks.
    struct Case {
        const wchar_t* gradient;
        const wchar_t* offset;
        bool accepted;
        const wchar_t* gradientText;
        double gradientValue;
        double offsetValue;
    } cases[] = {
        {L"", L"", true, L"1.0", 1.0, 0.0},
        {L"abc", L"x", true, L"1.0", 1.0, 0.0},
        {L"2.5 V", L"-0.25", true, L"2.5", 2.5, -0.25},
        {L"0", L"", false, nullptr, 0, 0},
        {L"-0.0", L"", false, nullptr, 0, 0},
    };
    for (const Case& k : cases) {
        // The runner is shared by all rows, so messages from an earlier row would spoil the count.
        runner_->messages.clear();
        bool stayedOpen = false;
        const auto result = RunProbes({}, [&](CProbeDialog& d) {
            AnswerNext<CDlgProbeCreate>([&](CDlgProbeCreate& c) {
                c.FindControlAs<CEditUI>(L"EditName")->UserSetText(L"Only a name");
                c.FindControlAs<CEditUI>(L"EditGradient")->UserSetText(k.gradient);
                c.FindControlAs<CEditUI>(L"EditOffset")->UserSetText(k.offset);
                c.ClickControl(L"btnOK");
                // Read before the cancel below, which closes the dialog in any case and lets the
                // outer one go on.
                stayedOpen = !c.IsClosed();
                if (stayedOpen) c.ClickControl(L"btnCancel");
            });
            d.ClickControl(L"btnCreate");
        });
        ASSERT_TRUE(result);
        SCOPED_TRACE(k.gradient);
        if (!k.accepted) {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(runner_->messages.size(), 1u);
            EXPECT_TRUE(result->userList.empty());
            continue;
        }
        EXPECT_FALSE(stayedOpen);
        EXPECT_TRUE(runner_->messages.empty());
        ASSERT_EQ(result->userList.size(), 1u);
        EXPECT_EQ(result->userList[0].gradientText, k.gradientText);
        EXPECT_EQ(result->userList[0].gradient, k.gradientValue);
        EXPECT_EQ(result->userList[0].offset, k.offsetValue);
    }
}

TEST_F(LibraryDialogs, ProbeExportThenImportGivesANewIdAndASuffix)
{
    const auto path = folder_ / "p.tqprobe";
    const ProbeRecord original{120, 8, L"Zange/1", L"Ampere", L"A", L"clamp", L"10.0", L"0.1", 10.0, 0.1};
    const auto result = RunProbes({original}, [&](CProbeDialog& d) {
        // The first path answers the export, the second the import of the same file.
        runner_->paths = {path.wstring(), path.wstring()};
        Click(LibraryChild(d, 0));
        d.ClickControl(L"btnExport");
        EXPECT_EQ(runner_->fileRequests.back().initialPath, L"Zange_1");
        d.ClickControl(L"btnImport");
    });
    ASSERT_TRUE(result);
    ASSERT_EQ(result->userList.size(), 2u);
    ProbeRecord back = result->userList[1];
    // The import does not keep the file's id 120, which the original still holds.
    EXPECT_EQ(back.id, 100);
    EXPECT_EQ(back.name, L"Zange/1(2)");
    // With the two fields that must differ put back, the rest can be compared as a whole record.
    back.id = original.id;
    back.name = original.name;
    EXPECT_EQ(back, original);
}

TEST_F(LibraryDialogs, OkSavesEachLibraryOnceThroughTheWriter)
{
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied into a string, since setenv may invalidate the pointer that getenv returned.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", folder_.Path().c_str(), 1);
    store_.ReferenceWaves()[10000] = StoredWave(L"a", {1, 0});
    const auto result = RunReference([](CReferWaveDialog&) {});
    ASSERT_TRUE(result);
    ApplyReferenceDialogResult(store_, *result, {});
    // Saving goes through a writer that may not be done yet; flushing makes sure the file is there
    // before it is looked for.
    GetLibraryWriter().Flush();
    const auto library = LibraryPath(kReferenceLibraryName);
    EXPECT_TRUE(std::filesystem::exists(library));
    // Read into a fresh store, so the wave can only have come from the file.
    ScopeStateStore reloaded;
    LoadReferenceWaves(reloaded, library);
    EXPECT_EQ(reloaded.ReferenceWaves().size(), 1u);
    // A variable that was not set before is removed again, not left set to an empty text.
    previous ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
}
