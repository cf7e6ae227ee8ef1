// The main window's File and Edit menu requests on the real layouts, without a display: the
// settings export and import, the wave data file saved and reopened with the simulated
// instrument and the real wave-file code, and the exports and view requests reaching the
// selected view (a double that reports as a view does).
#include "core/OscControl.h"
#include "core/ResourceConfig.h"
#include "core/ScopeStateStore.h"
#include "core/UserDataFolder.h"
#include "device/DlgDevice.h"
#include "files/LibraryFiles.h"
#include "files/ProbeDialog.h"
#include "files/ProbeLibrary.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/FileOpDialog.h"
#include "mainwindow/SettingsFileCommands.h"
#include "mainwindow/ViewHosting.h"
#include "views/ViewExports.h"
#include "platform/CodePage.h"
#include "platform/kit/MessageDispatcher.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/mainwindow/ViewDoubles.h"
#include "tests/support/HubObserver.h"
#include "tests/support/PumpMessages.h"
#include "tests/support/ScriptedDialogRunner.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <cstring>
#include <fstream>
#include <thread>

namespace Tessaryn {
namespace {

using namespace std::chrono_literals;

using Tessaryn::Testing::PumpUntil;

const std::wstring& Text(int key) { return GetResourceConfig().GetPromptText(key); }

std::shared_ptr<Simulator::SimulatedInstrument> Instrument()
{
    // Registered on the first call and then shared by the whole process, so a test that needs a
    // known state has to replug and reconfigure it first.
    static auto instrument = Simulator::RegisterSimulatedInstrument();
    return instrument;
}

using FileAnswers = Testing::FileDialogAnswers;

// The window a view double answers cancels on.
class CancelWindow : public Kit::CWindowWnd {
public:
    std::wstring GetWindowClassName() const override { return L"ExportViewWindow"; }
    Kit::LRESULT HandleMessage(Kit::UINT msg, Kit::WPARAM w, Kit::LPARAM l) override
    {
        if (msg == WM_SAVE_CANCELLED) {
            cancel = true;
            return 0;
        }
        return CWindowWnd::HandleMessage(msg, w, l);
    }
    // Atomic because the message handler sets it while the worker thread in ExportView::Export
    // polls it.
    std::atomic<bool> cancel{false};
};

// A view that takes file requests as a view does: an export reports 3 of 7 frames from a
// thread of its own, then waits for the cancel (or `finish`) and answers it.
class ExportView : public Testing::RecordingView {
public:
    // The window is created here so that its handle exists before an export sends it to the
    // progress dialog.
    ExportView(int kind, int id) : RecordingView(kind, id) { window.Create(nullptr, L"", 0, 0); }
    ~ExportView() override
    {
        // The order matters: `finish` ends the wait in Export, since a cancel may never come; the
        // join then makes sure the thread no longer reads `window`, and the window goes last. A
        // thread still joinable when its std::thread is destroyed would terminate the program.
        finish = true;
        if (worker.joinable())
            worker.join();
        window.DestroyWindow();
    }
    int OnMessage(const OscMessage* m) override
    {
        if (IsMessage(*m, MSG_CAT_UI, MSG_FILE_REQUEST)) {
            const auto* r = static_cast<const FileRequest*>(m->data);
            // Requests meant for another view are not recorded and start nothing, which is what
            // leaves an export for an unknown view id without an answer.
            if (r && r->viewId == GetViewId()) {
                std::lock_guard lock(mutex);
                requests.push_back(*r);
                // The thread stays joinable until the destructor joins it, so one view runs a
                // single export; a later CSV request is recorded but starts no thread. The request
                // is copied into the lambda because the thread may outlive the message that
                // carried it.
                if (r->kind == FILE_REQ_CSV && !worker.joinable())
                    worker = std::thread([this, copy = *r] { Export(copy); });
            }
        }
        return RecordingView::OnMessage(m);
    }
    std::vector<FileRequest> Requests()
    {
        // Returns a copy made under the lock, so a test can look through it while OnMessage goes
        // on adding.
        std::lock_guard lock(mutex);
        return requests;
    }
    CancelWindow window;
    std::atomic<bool> finish{false};

private:
    void Export(const FileRequest& r)
    {
        const auto to = static_cast<Kit::HWND>(r.progressWindow);
        // The first message carries this view's own window handle, which tells the dialog where
        // its cancel has to go.
        Kit::SendMessage(to, WM_SAVE_STARTED, reinterpret_cast<Kit::WPARAM>(window.GetHWND()), 0);
        Kit::SendMessage(to, WM_SAVE_PROGRESS, 3, 7);
        // Holds the export open after 3 of 7 frames, so it ends on a cancel or on the destructor's
        // `finish` and not by itself.
        while (!window.cancel && !finish)
            std::this_thread::yield();
        // A cancel is confirmed with WM_SAVE_CANCELLED and two zeros; an end through `finish`
        // reports WM_SAVE_DONE with two ones.
        Kit::SendMessage(to, window.cancel ? WM_SAVE_CANCELLED : WM_SAVE_DONE, window.cancel ? 0 : 1,
                         window.cancel ? 0 : 1);
    }
    // Guards `requests`; it is held in OnMessage and Requests().
    std::mutex mutex;
    std::vector<FileRequest> requests;
    std::thread worker;
};

// What the file progress dialog showed when its work had ended.
struct Shown {
    std::wstring title, info, path, button;
    // Stays -1 for a dialog whose work ended by itself; the cancel path alone fills it in.
    int bar = -1;
    bool cancelledAfterProgress = false;
};

// Gives each test a fresh main window whose scope views are ExportViews, and a scripted runner
// that answers the dialogs. The instrument, the state store and the message hub are shared by the
// process, so SetUp sets what the tests rely on and TearDown takes the observer off the hub again.
class FileCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier test in the same process may have left the shared instrument unplugged or
        // configured otherwise.
        Instrument()->Replug();
        Instrument()->SetConfig(Simulator::InstrumentConfig{});
        Testing::RegisterDoubles(factory);
        // View() casts to ExportView without a check, which holds because this factory function
        // makes the scope views.
        factory.Register(VIEW_KIND_SCOPE, [](int id, int) { return std::make_unique<ExportView>(VIEW_KIND_SCOPE, id); });
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
        observer = std::make_unique<Testing::HubObserver>(*COscControl::Instance());
        COscControl::Instance()->Subscribe(observer.get(), true);
        // One folder per test process: ctest runs the tests of this fixture side by side.
        folder = std::filesystem::temp_directory_path() /
                 ("tessaryn_file_commands_" + std::to_string(::getpid())) / "Ωmega 测试";
        // Clears what an earlier process with the same id may have left. The parent is removed,
        // not just the inner folder, whose non-ASCII name takes every path below it through the
        // text conversions.
        std::filesystem::remove_all(folder.parent_path());
        std::filesystem::create_directories(folder);
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
        // The progress dialog: its work is left to end (an export is cancelled after its
        // progress), then its button closes it.
        runner->On<FileOpDialog>([this](FileOpDialog& d) {
            Shown s;
            if (cancelExport) {
                // The view reports 3 of 7 and the bar counts in thousandths: 3 * 1000 / 7 = 428,
                // rounded down. Export sends its window handle before the progress, so once the
                // bar shows 428 the dialog has been told where to send the cancel.
                EXPECT_TRUE(PumpUntil([&] { return d.FindControlAs<Kit::CProgressUI>(L"flashFileProgress")->GetValue() == 428; }));
                s.bar = 428;
                d.ClickControl(L"btnCancel");
                // The click alone does not prove the end: the dialog is expected to close once the
                // view has answered with WM_SAVE_CANCELLED, so the messages are pumped until then.
                s.cancelledAfterProgress = PumpUntil([&] { return d.IsClosed(); });
                shown.push_back(s);
                // The texts are not read on this path, so title, info, path and button stay empty
                // in this entry.
                return;
            }
            EXPECT_TRUE(PumpUntil([&] { return d.Finished(); }));
            // The texts are read before the button is clicked, because that click closes the
            // dialog.
            s.title = d.FindControl(L"LabelTitle")->GetText();
            s.info = d.FindControl(L"LabFileOpInfo")->GetText();
            s.path = d.FindControl(L"LabFilePath")->GetText();
            s.button = d.FindControl(L"btnCancel")->GetText();
            shown.push_back(s);
            d.ClickControl(L"btnCancel");
        });
    }
    void TearDown() override
    {
        // A run still going is stopped and left to settle before the window is taken down.
        if (window && !window->Stopped()) {
            window->ClickControl(L"btnStop");
            window->WaitForIdle();
        }
        // The hub holds a plain pointer to the observer, so it is unsubscribed, with the same flag
        // as in SetUp, before it is destroyed.
        COscControl::Instance()->Unsubscribe(observer.get(), true);
        window.reset();
        observer.reset();
        Instrument()->Replug();
        std::filesystem::remove_all(folder.parent_path());
    }
    void ClickItem(const wchar_t* button, const wchar_t* item)
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(window->ClickControl(button));
        CDuiLib_MenuWnd* menu = window->OpenMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->ClickControl(item)) << "item missing or disabled";
        // Handles what the click has queued, so on return the dialogs it led to have been answered
        // and a test can check `shown` and the runner's messages at once.
        Kit::MessageDispatcher::Instance().ProcessPending();
    }
    // The dialog answers wide text; paths here are UTF-8 bytes.
    void Answer(const std::filesystem::path& path)
    {
        // One answer serves one file dialog. A dialog that finds no answer counts as cancelled,
        // and tests use that by not calling this.
        runner->answers.push_back(Platform::CodePageToWide(path.string(), Platform::kCodePageUtf8));
    }
    int Seen(int type) { return observer->Count(MSG_CAT_UI, type); }
    // Looked up again at each call because opening a wave file can replace the layout and its
    // views; don't keep the pointer across an open.
    ExportView* View() { return static_cast<ExportView*>(window->CurrentViews().views[0].get()); }

    // Declared before `window`, which is given its address, so that it is destroyed after it.
    ViewFactory factory;
    std::shared_ptr<FileAnswers> runner = std::make_shared<FileAnswers>();
    Testing::ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
    std::unique_ptr<Testing::HubObserver> observer;
    std::filesystem::path folder;
    std::vector<Shown> shown;
    bool cancelExport = false;
};

// Builds a voltage probe; the probes of these tests differ in id, name and gradient, so comparing
// whole lists shows which set is in use.
ProbeRecord Probe(int id, const wchar_t* name, double gradient)
{
    ProbeRecord p;
    p.id = id;
    p.kind = 3;
    p.name = name;
    p.unit = L"V";
    p.shortUnit = L"V";
    p.gradient = gradient;
    return p;
}

// Exports a set-up, changes all of it, imports the file and compares. Values changed after the
// export fall into two groups: those the import must bring back, and the trigger, measure list and
// decode settings, which must keep their later values.
TEST_F(FileCommands, SettingsExportAndImportRestoreTheSetUpAndLeaveTheRest)
{
    ScopeStateStore& store = GetScopeStateStore();
    const ProbeList mine = {Probe(100, L"Mine", 2.0), Probe(101, L"Other", 0.5)};
    window->ApplyLoadedSettings(mine);
    ChannelSettings channels = store.GetSection<STORE_CHANNELS>();
    channels[1].rangeCode = 10;
    // An index below 12 is not a user probe, so channel 1 covers that kind and channel 2 the
    // user's own.
    channels[1].probeIndex = 3;
    channels[2].probeIndex = 12;  // the first user probe
    for (auto& c : channels)
        c.timeBaseIndex = 12;
    store.SetSection<STORE_CHANNELS>(channels);
    FftSettings fft;
    fft.rangeIndex = 5;
    fft.impedance = 50.0f;
    store.SetSection<STORE_FFT_SETTINGS>(fft);
    DigitalOptions digital;
    digital.sampleRateIndex = 2;
    store.SetSection<STORE_DIGITAL_OPTIONS>(digital);
    store.SetSection<STORE_RECORD_LENGTH>(RecordLength{20, L"KS"});

    // The chosen name has no extension: ".cfg" is appended.
    Answer(folder / "setup");
    ClickItem(L"btnFile", L"ExportPrm");
    ASSERT_EQ(runner->asked.size(), 1u);
    EXPECT_TRUE(runner->asked[0].save);
    EXPECT_EQ(runner->asked[0].defaultExtension, L"cfg");
    EXPECT_EQ(runner->asked[0].filter, Text(kTextSettingsFileType) + L" (*.cfg)");
    EXPECT_TRUE(runner->asked[0].initialPath.ends_with(L".cfg"));
    ASSERT_EQ(runner->Messages().back(), Text(kTextExportDone));
    ASSERT_TRUE(std::filesystem::exists(folder / "setup.cfg"));

    // Everything changes meanwhile.
    window->ApplyLoadedSettings({Probe(200, L"Later", 3.0)});
    // Starts from the exported channels and changes the three fields checked later, so a field the
    // import skipped would show its new value, such as time base 20 instead of 12.
    ChannelSettings changed = channels;
    for (auto& c : changed) {
        c.timeBaseIndex = 20;
        c.rangeCode = 0;
        c.probeIndex = 3;
    }
    store.SetSection<STORE_CHANNELS>(changed);
    store.SetSection<STORE_FFT_SETTINGS>(FftSettings{});
    store.SetSection<STORE_DIGITAL_OPTIONS>(DigitalOptions{});
    store.SetSection<STORE_RECORD_LENGTH>(RecordLength{1, L"MS"});
    // The trigger as a dragged marker hands it to the window.
    TriggerRecord trigger = window->Trigger();
    trigger.hysteresis = 0.25f;
    trigger.position = 0.3f;
    const OscMessage dragged = MakeMessage(MSG_CAT_VIEW, MSG_VIEW_TRIGGER_DRAGGED, &trigger);
    COscControl::Instance()->OnMessage(&dragged);
    // The store takes the dragged trigger over while messages are pumped, so the test waits for
    // it; otherwise the import could run before the new trigger is there. 0.25 has an exact float
    // value, and 0.3f is compared with the same literal.
    ASSERT_TRUE(PumpUntil([&] { return store.GetSection<STORE_TRIGGER>().hysteresis == 0.25f; }));
    ASSERT_TRUE(window->WaitForIdle());
    // Set after the export, so the file cannot hold these values; finding them unchanged later
    // shows that the import leaves both sections alone.
    const std::vector<MeasureItem> measures = {MeasureItem{0, 1, 1, 4, 0}};
    store.SetSection<STORE_MEASURE_LIST>(measures);
    DecodeConfigs decode{};
    decode[0].enabled = 1;
    store.SetSection<STORE_DECODE_CONFIGS>(decode);

    Answer(folder / "setup.cfg");
    ClickItem(L"btnFile", L"ImportPrm");
    ASSERT_EQ(runner->Messages().back(), Text(kTextImportDone));
    EXPECT_FALSE(runner->asked.back().save);
    EXPECT_TRUE(window->Stopped());
    EXPECT_FALSE(window->Importing());
    EXPECT_EQ(window->UserProbes(), mine) << "the file's probes replace the user's";
    const ChannelSettings now = store.GetSection<STORE_CHANNELS>();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(now[i].timeBaseIndex, 12) << i;
        EXPECT_EQ(now[i].probeIndex, channels[i].probeIndex) << i;
    }
    EXPECT_EQ(now[1].rangeCode, 10);
    EXPECT_EQ(store.GetSection<STORE_FFT_SETTINGS>().rangeIndex, 5);
    EXPECT_EQ(store.GetSection<STORE_FFT_SETTINGS>().impedance, 50.0f);
    EXPECT_EQ(store.GetSection<STORE_DIGITAL_OPTIONS>().sampleRateIndex, 2);
    EXPECT_EQ(store.GetSection<STORE_RECORD_LENGTH>(), (RecordLength{20, L"KS"}));
    // The file does hold a trigger record, ahead of the FFT record, but the import must not apply
    // it: the dragged value stays in both the store and the window.
    EXPECT_EQ(store.GetSection<STORE_TRIGGER>().hysteresis, 0.25f) << "the trigger is not imported";
    EXPECT_EQ(store.GetSection<STORE_TRIGGER>().position, 0.3f);
    EXPECT_EQ(window->Trigger().hysteresis, 0.25f);
    EXPECT_EQ(store.GetSection<STORE_MEASURE_LIST>(), measures);
    EXPECT_EQ(store.GetSection<STORE_DECODE_CONFIGS>()[0].enabled, 1);
    EXPECT_EQ(window->ProbeMap().size(), 2u);
}

// Each case spoils one thing in a good file, either its name or its bytes, and expects the import
// to fail as a whole, with probes, channels and FFT settings as they were.
TEST_F(FileCommands, RefusedSettingsFilesChangeNothing)
{
    ScopeStateStore& store = GetScopeStateStore();
    const ProbeList mine = {Probe(100, L"Mine", 2.0)};
    window->ApplyLoadedSettings(mine);
    // The name is given without an extension and the export adds ".cfg", which is why the next
    // line reads good.cfg.
    ASSERT_TRUE(ExportSettingsFile(folder / "good", mine, store));
    std::vector<char> good(std::filesystem::file_size(folder / "good.cfg"));
    std::ifstream(folder / "good.cfg", std::ios::binary).read(good.data(), std::streamsize(good.size()));

    // Channel entries start at byte 8: coupling (1), range code (4), spare (4), time base (4),
    // probe index (4), unit (4 + its length); the FFT record follows the trigger.
    const std::size_t fft = 4 + 4 + 4 * 22 + 4 + 236 + 4;
    // The type of `value` decides how many bytes are overwritten, hence the explicit int32_t and
    // float arguments. memcpy is used because offsets such as 9 and 21 are not aligned.
    auto poke = [](std::vector<char>& b, std::size_t at, auto value) { std::memcpy(b.data() + at, &value, sizeof value); };
    struct Case {
        const char* name;
        const char* file;
        std::function<void(std::vector<char>&)> change;
    };
    // The first case keeps the bytes intact, so its refusal comes from the name alone. In the
    // probe case, 12 is the first user probe and there is just one, so 13 is the lowest index out
    // of range; it is written at 8 + 13 = 21, in channel 0.
    const std::vector<Case> cases = {
        {"upper-case extension", "upper.CFG", [](auto&) {}},
        {"cut short", "cut.cfg", [](auto& b) { b.resize(b.size() - 7); }},
        {"range code 47", "range.cfg", [&](auto& b) { poke(b, 8 + 1, int32_t{47}); }},
        {"probe index 13 with one user probe", "probe.cfg", [&](auto& b) { poke(b, 8 + 13, int32_t{13}); }},
        {"impedance 0", "impedance.cfg", [&](auto& b) { poke(b, fft + 28, 0.0f); }},
        {"leading word 5", "leading.cfg", [&](auto& b) { poke(b, 0, int32_t{5}); }},
    };
    const ChannelSettings channelsBefore = store.GetSection<STORE_CHANNELS>();
    const FftSettings fftBefore = store.GetSection<STORE_FFT_SETTINGS>();
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the damage does not add up.
        std::vector<char> bytes = good;
        c.change(bytes);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the import reads it.
        std::ofstream(folder / c.file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        Answer(folder / c.file);
        ClickItem(L"btnFile", L"ImportPrm");
        const std::wstring message = runner->Messages().back();
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test; whatever reason follows the text is left open.
        EXPECT_EQ(message.rfind(Text(kTextImportFailed), 0), 0u) << c.name;
        EXPECT_EQ(window->UserProbes(), mine) << c.name;
        // Channel 0 is enough here, since the channel cases change bytes of that channel's entry.
        EXPECT_EQ(store.GetSection<STORE_CHANNELS>()[0].rangeCode, channelsBefore[0].rangeCode) << c.name;
        EXPECT_EQ(store.GetSection<STORE_FFT_SETTINGS>().impedance, fftBefore.impedance) << c.name;
        EXPECT_TRUE(window->Stopped()) << c.name;
    }
    // Cancelling the dialog says nothing.
    const std::size_t messages = runner->Messages().size();
    // No answer was queued, so this file dialog ends as cancelled.
    ClickItem(L"btnFile", L"ImportPrm");
    EXPECT_EQ(runner->Messages().size(), messages);
}

// Records a short run, saves it, changes the layout and opens the file again, then repeats the
// opening with a damaged file. `shown` grows by one for each progress dialog, so its size also
// tells that none appeared when the file dialog was cancelled.
TEST_F(FileCommands, WaveFileSavedAndReopenedThroughTheMenus)
{
    ASSERT_TRUE(window->ClickControl(L"btnStart"));
    ASSERT_TRUE(PumpUntil([&] { return window->History().count >= 2; })) << "no frames";
    ClickItem(L"btnFile", L"menuSave2Binary");
    // The file dialog was cancelled (no answer): the run stays stopped, nothing was shown.
    EXPECT_TRUE(window->WaitForIdle());
    EXPECT_TRUE(window->Stopped());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(runner->asked.back().defaultExtension, L"TQData");

    const std::filesystem::path file = folder / "run1.TQData";
    Answer(file);
    ClickItem(L"btnFile", L"menuSave2Binary");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, Text(1312));
    EXPECT_EQ(shown[0].info, Text(kTextDone));
    EXPECT_EQ(shown[0].path, L"run1.TQData");
    ASSERT_TRUE(std::filesystem::exists(file));
    // Kept to compare the number of frames after the file has been read back.
    const HistoryPosition saved = window->History();

    // Another layout meanwhile: a second view.
    window->AddWaveView(VIEW_KIND_SCOPE);
    ASSERT_EQ(window->CurrentViews().views.size(), 2u);
    // Opening a file is expected to bring one replay frame, so the counts are taken relative to
    // this one: +1 after the good file and +2 after the damaged one.
    const int replays = Seen(MSG_REPLAY_FRAME);

    Answer(file);
    ClickItem(L"btnFile", L"menuOpen");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, Text(1311));
    EXPECT_EQ(shown[1].info, Text(kTextLoaded));
    EXPECT_EQ(shown[1].button, Text(kTextCloseButton));
    EXPECT_TRUE(runner->asked.back().initialPath.empty()) << "no default name when opening";
    EXPECT_EQ(window->CurrentViews().views.size(), 1u) << "the file's layout is back";
    EXPECT_EQ(window->History().count, saved.count);
    EXPECT_TRUE(PumpUntil([&] { return Seen(MSG_REPLAY_FRAME) == replays + 1; }));

    // A damaged file: the failure with why, nothing changes, the replay still comes.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    // The good file brought the layout back to one view. Adding a second again makes the failed
    // opening visible: two views must remain.
    window->AddWaveView(VIEW_KIND_SCOPE);
    Answer(file);
    ClickItem(L"btnFile", L"menuOpen");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].info.rfind(Text(kTextLoadFailed), 0), 0u);
    // Longer than the bare failure text, so a reason has been added to it.
    EXPECT_GT(shown[2].info.size(), Text(kTextLoadFailed).size());
    EXPECT_EQ(window->CurrentViews().views.size(), 2u);
    EXPECT_TRUE(PumpUntil([&] { return Seen(MSG_REPLAY_FRAME) == replays + 2; }));
    EXPECT_TRUE(window->Stopped());
}

TEST_F(FileCommands, CsvExportReachesTheSelectedViewAndItsCancelEndsIt)
{
    // Must be set before the menu click, because the dialog handler reads it while ClickItem is
    // still running.
    cancelExport = true;
    const std::filesystem::path file = folder / "größe.csv";
    Answer(file);
    ClickItem(L"btnFile", L"menuSaveCSV");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].cancelledAfterProgress) << "closed on the view's confirmation";
    const std::vector<FileRequest> requests = View()->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FILE_REQ_CSV);
    // The answer went in as wide text, so equal bytes here show that the path was turned back into
    // the same UTF-8, including the non-ASCII folder and file name.
    EXPECT_EQ(requests[0].path, file.string()) << "UTF-8 end to end";
    EXPECT_EQ(requests[0].viewId, window->CurrentViews().selected.viewId);
    // Export sends its start, progress and end messages to this window.
    EXPECT_NE(requests[0].progressWindow, nullptr);
    EXPECT_EQ(runner->asked.back().filter, L"CSV files (*.CSV)");
    EXPECT_TRUE(window->Stopped());
}

// A request for a view id that no view of the mode holds ends at once with the failure text.
TEST_F(FileCommands, AnExportNoViewTakesEndsAtOnce)
{
    // No ExportView has this id, so none starts an export or sends an end message. The dialog has
    // to finish by itself, or the handler's wait for Finished() would fail.
    window->CurrentViews().selected.viewId = 9999;
    Answer(folder / "nobody.csv");
    ClickItem(L"btnFile", L"menuSaveCSV");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].info, Text(kTextSaveFailed));
    EXPECT_EQ(shown[0].button, Text(kTextCloseButton));
    EXPECT_TRUE(window->Stopped());
}

// These four requests carry no path and open neither a file dialog nor an export thread; the view
// double just records them.
TEST_F(FileCommands, PrintPreviewAndCopiesGoToTheSelectedViewWithoutAPath)
{
    struct Item {
        const wchar_t* button;
        const wchar_t* item;
        int kind;
    };
    const std::vector<Item> items = {{L"btnFile", L"menuPreView", FILE_REQ_PREVIEW},
                                     {L"btnFile", L"menuPrint", FILE_REQ_PRINT},
                                     {L"btnEdit", L"menuSave2Txt", FILE_REQ_COPY_TEXT},
                                     {L"btnEdit", L"menuSave2Bitmap", FILE_REQ_COPY_BITMAP}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        ClickItem(items[i].button, items[i].item);
        // The view keeps its requests from item to item, so after item i there must be i + 1 of
        // them and the newest sits at index i.
        ASSERT_TRUE(PumpUntil([&] { return View()->Requests().size() == i + 1; })) << i;
        const FileRequest r = View()->Requests()[i];
        EXPECT_EQ(r.kind, items[i].kind);
        EXPECT_TRUE(r.path.empty());
        EXPECT_EQ(r.viewId, window->CurrentViews().selected.viewId);
    }
    EXPECT_TRUE(runner->asked.empty()) << "no file dialog";
    EXPECT_TRUE(window->Stopped());
}

// After an import the window's user probes are the file's; the probe library the user keeps is
// written only when the probe dialog ends with OK, never by its Cancel.
TEST_F(FileCommands, ProbeLibraryAfterAnImportIsWrittenOnlyByOk)
{
    // The override holds for the whole process. It is set before LibraryPath is asked, so the
    // library lands in the test folder, and it is lifted at the end of the test.
    SetUserDataFolderOverride(folder / "user");
    const std::filesystem::path library = LibraryPath(kProbeLibraryName);
    const ProbeList kept = {Probe(100, L"Kept", 2.0)};
    ASSERT_TRUE(SaveCustomProbes(kept, library));
    // Differs from `kept` in ids, names and number, so the library's content tells which list was
    // written last.
    const ProbeList fromFile = {Probe(300, L"FromFile", 5.0), Probe(301, L"Second", 0.1)};
    ASSERT_TRUE(ExportSettingsFile(folder / "probes", fromFile, GetScopeStateStore()));
    Answer(folder / "probes.cfg");
    ClickItem(L"btnFile", L"ImportPrm");
    ASSERT_EQ(runner->Messages().back(), Text(kTextImportDone));
    EXPECT_EQ(window->UserProbes(), fromFile);

    auto libraryHolds = [&] {
        // Waits for writes still queued before the file is read. Without it the check after Cancel
        // could pass just because a wrong write had not reached the disk yet.
        GetLibraryWriter().Flush();
        ProbeList read;
        LoadCustomProbes(read, library);
        return read;
    };
    ClickItem(L"btnTool", L"menuProbe");  // the scripted runner cancels the dialog
    EXPECT_EQ(runner->Shown<CProbeDialog>(), 1);
    EXPECT_EQ(libraryHolds(), kept) << "Cancel writes nothing";
    EXPECT_EQ(window->UserProbes(), fromFile);

    // From here on the probe dialog is confirmed instead of cancelled; the count of shown dialogs
    // runs on, so the second one makes 2.
    runner->On<CProbeDialog>([](CProbeDialog& d) { d.ClickControl(L"btnOK"); });
    ClickItem(L"btnTool", L"menuProbe");
    EXPECT_EQ(runner->Shown<CProbeDialog>(), 2);
    const ProbeList written = libraryHolds();
    ASSERT_EQ(written.size(), fromFile.size()) << "OK writes the list the dialog ends with";
    EXPECT_EQ(written[0].name, L"FromFile");
    SetUserDataFolderOverride(std::nullopt);
}

// A probe library that loads only in part is said once, when the window is up: the message
// names the file and where the next save keeps it; a second window says nothing more.
TEST(FileCommandsLibraries, ADamagedLibraryIsReportedOnceWhenTheWindowIsUp)
{
    const auto folder = std::filesystem::temp_directory_path() / ("tessaryn_damaged_library_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    // Comes before LibraryPath and before the window is made, so that both the saved library and
    // the one the window loads are in this folder. Load reports left from earlier are then taken
    // and dropped, so they cannot be mistaken for this one.
    SetUserDataFolderOverride(folder);
    (void)TakeLibraryLoadReports();
    const std::filesystem::path library = LibraryPath(kProbeLibraryName);
    ASSERT_TRUE(SaveCustomProbes({Probe(100, L"Kept", 2.0), Probe(101, L"Lost", 3.0)}, library));
    // Cutting 10 bytes off the end damages the last probe and leaves the first one whole, so one
    // of the two can still be loaded.
    std::filesystem::resize_file(library, std::filesystem::file_size(library) - 10);

    auto runner = std::make_shared<FileAnswers>();
    // In place before the window exists, so a message shown too early, during its creation, would
    // be recorded as well.
    Testing::ScopedDialogRunner scope{runner};
    ViewFactory factory;
    Testing::RegisterDoubles(factory);
    auto window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
    window->SetWaveAreaSize(1200, 760);
    window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
    EXPECT_TRUE(runner->Messages().empty()) << "never while the window is being made";
    // The report waits in the message queue and appears when the queue is processed, after Create
    // has returned.
    Kit::MessageDispatcher::Instance().ProcessPending();
    ASSERT_EQ(runner->Messages().size(), 1u);
    EXPECT_EQ(window->UserProbes().size(), 1u) << "the probe before the damage is kept";
    window->ClickControl(L"btnStop");
    // A further round of messages gives a repeated report the chance to show up.
    Kit::MessageDispatcher::Instance().ProcessPending();
    EXPECT_EQ(runner->Messages().size(), 1u) << "said once";
    window.reset();
    const std::wstring said = runner->Messages()[0];
    EXPECT_NE(said.find(Platform::CodePageToWide(library.string(), Platform::kCodePageUtf8)), std::wstring::npos) << said;
    EXPECT_NE(said.find(L".damaged"), std::wstring::npos) << said;
    SetUserDataFolderOverride(std::nullopt);
    std::filesystem::remove_all(folder);
}

// The program's own views and exports: a CSV series over the stored frames of a simulated
// run, cancelled from the dialog after its first progress, leaves only whole files.
TEST(FileCommandsProgramViews, ACancelledCsvSeriesLeavesOnlyWholeFiles)
{
    Instrument()->Replug();
    Instrument()->SetConfig(Simulator::InstrumentConfig{});
    // Uses the real view exports and, below, the program's own views instead of the doubles, so
    // real files are written.
    UI::InstallViewExports();
    ViewFactory factory;
    RegisterProgramViews(factory);
    auto runner = std::make_shared<FileAnswers>();
    Testing::ScopedDialogRunner scope{runner};
    runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
    bool cancelled = false;
    runner->On<FileOpDialog>([&](FileOpDialog& d) {
        auto* bar = d.FindControlAs<Kit::CProgressUI>(L"flashFileProgress");
        // Also ends when the work has finished without visible progress, so the handler does not
        // wait for a bar that will no longer move.
        EXPECT_TRUE(PumpUntil([&] { return bar->GetValue() > 0 || d.Finished(); }));
        d.ClickControl(L"btnCancel");
        cancelled = PumpUntil([&] { return d.IsClosed(); });
    });
    const auto folder = std::filesystem::temp_directory_path() / ("tessaryn_program_series_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        auto window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
        ASSERT_TRUE(window->ClickControl(L"btnStart"));
        // With four or more frames stored, a full series would have more files than the limit
        // checked at the end allows.
        ASSERT_TRUE(PumpUntil([&] { return window->History().count >= 4; })) << "no frames";
        runner->answers.push_back((folder / "series.csv").wstring());
        ASSERT_TRUE(window->ClickControl(L"btnFile"));
        ASSERT_TRUE(window->OpenMenu()->ClickControl(L"menuSaveCSV"));
        Kit::MessageDispatcher::Instance().ProcessPending();
        EXPECT_TRUE(cancelled) << "the dialog closed on the view's confirmation";
        // The window settles and is destroyed before the folder is searched, so the files are not
        // counted while an export could still be writing.
        window->WaitForIdle();
        window.reset();
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // The search also visits the series folder itself, which is not a file to count.
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(entry.path().extension(), ".csv") << "no temporary left: " << name;
        std::ifstream in(entry.path(), std::ios::binary);
        // The parentheses around the first iterator keep this from being read as a function
        // declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file cut off in the middle of a line, or an empty one, would not end with a line
        // break.
        EXPECT_TRUE(text.ends_with("\r\n")) << name << " is whole";
    }
    EXPECT_LT(files, 4u) << "the series ended early";
    // No files at all would also pass the limit above, so the folder named after series.csv shows
    // that the export had begun.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "series")) << "the series had started";
    std::filesystem::remove_all(folder);
    Instrument()->Replug();
}

}  // namespace
}  // namespace Tessaryn
