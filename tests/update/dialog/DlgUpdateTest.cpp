// The update dialog on the kit with the Qt binding (offscreen): built from its layout, driven by
// clicks, fed by the workers' posted messages, end to end against a loopback update service and
// the simulated instrument. Each state it passes through is also saved as a picture under
// <build>/tour for a look.
#include "update/DlgUpdate.h"
#include "update/InstrumentFirmware.h"

#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/QtKitBackend.h"
#include "simulator/SimulatedInstrument.h"

#include "tests/qt/TempFolder.h"
#include "tests/utilities/ZipWriter.h"
#include "tour/LoopbackUpdateService.h"
#include "tests/update/UpdateTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <fstream>

using namespace Tessaryn;
using namespace Tessaryn::Update;
using namespace Tessaryn::Update::Testing;
using Tessaryn::QtKit::QtKitBackend;

namespace {

// Stands in for the person: answers message boxes (and re-plugs the instrument when asked to).
class Person : public Kit::IDialogRunner {
public:
    // Runs inside MessageBox, before the answer is given, so a test can act on the instrument
    // while the dialog still waits for its OK.
    std::function<void(const std::wstring&)> onMessage;
    std::vector<std::wstring> messages;
    std::optional<std::wstring> file;
    // Returns at once, so a test that needs a real modal loop has to install another runner.
    void RunModal(Kit::CWindowWnd&) override {}
    // The icon mask is compared in full, so a type that shares only some of its bits fails. The
    // text is recorded before the hook runs, so the hook already finds it in messages.
    int MessageBox(Kit::HWND, const std::wstring& text, const std::wstring& caption, Kit::UINT type) override
    {
        EXPECT_EQ(caption, L"Tessaryn");
        EXPECT_EQ(type & Kit::MB_ICONWARNING, Kit::MB_ICONWARNING);
        messages.push_back(text);
        if (onMessage)
            onMessage(text);
        return Kit::IDOK;
    }
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return file; }
};

// Sets up the dialog with its collaborators in a temporary folder, writing the configuration files
// before creating the objects that are given their paths. The tests hold the same instrument,
// digest store and ini files as the dialog, so they can check results behind the window as well as
// on it.
class DlgUpdateKit : public ::testing::Test {
protected:
    DlgUpdateKit()
    {
        // The tests work on a copy of the skin, because the language file is replaced below. The
        // copy has no overwrite option and would throw on a file that already exists, so it has to
        // come before that write.
        std::filesystem::copy(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin" / "ZD350Skin",
                              folder_.Path() / "ZD350Skin", std::filesystem::copy_options::recursive);
        folder_.Write("ZD350Skin/Language/Language.ini", "[LanguageType]\nLanguageKey=1\n");
        folder_.Write("cfg.ini", kInstalledVersions);
        folder_.Write("NetServer.config", "[Server]\nBaseUrl=" + server_.Url("") + "\nAllowHttp=1\n");
        Kit::SetResourcePath(folder_.Path());
        backend_ = &QtKitBackend::Install();
        previousRunner_ = Kit::SetDialogRunner(person_);
        registry_.Add(std::make_shared<Simulator::SimulatorBackend>(instrument_));
        config_ = std::make_unique<CResourceConfig>(folder_.Path());
        digests_ = std::make_shared<VerifiedDigestStore>(folder_.Path() / "data" / "digests.txt");
        manager_ = std::make_unique<DownloadManager>(folder_.Path() / "NetServer.config", digests_);
        devices_ = std::make_unique<InstrumentFirmware>(false, registry_, FirmwareTiming{0, 0, 0, 0, 0, 0, 0, 2000, 500},
                                                        EepromTiming{0, 0, 65536});
        // The launcher only records the path and reports success, so no program is started. The
        // exit callback likewise just sets a flag, which keeps the test process running.
        dialog_ = std::make_unique<CDlgUpdate>(
            *config_, *manager_, *devices_,
            [this](const std::filesystem::path& p) {
                launched_.push_back(p);
                return true;
            },
            [this] { exitRequested_ = true; });
        dialog_->Create(nullptr, L"DUIDiaalogpAbout", Kit::WS_VISIBLE | Kit::WS_OVERLAPPEDWINDOW, Kit::WS_EX_WINDOWEDGE);
        dialog_->ShowWindow(true, false);
    }
    ~DlgUpdateKit() override
    {
        // The dialog has to go first: its callbacks capture this fixture and write to launched_
        // and exitRequested_, which are declared after dialog_ and would otherwise be destroyed
        // before it. Person also stays installed until the dialog is gone.
        dialog_.reset();
        Kit::SetDialogRunner(previousRunner_);
    }

    std::wstring Text(int key) const { return config_->GetPromptText(key); }
    Kit::CControlUI* C(const wchar_t* name) { return dialog_->FindControl(name); }
    // Runs the Qt event loop while it waits, so messages posted by the workers reach the dialog; a
    // plain sleep would hold them back. Gives up after 10000 ms and returns false.
    bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

    // Saves the dialog as it looks now.
    void Picture(const std::string& state)
    {
        backend_->FlushAll();
        QCoreApplication::processEvents();
        const auto folder = std::filesystem::path(TESSARYN_BINARY_DIR) / "tour";
        std::filesystem::create_directories(folder);
        QWidget* w = QtKitBackend::WidgetOf(*dialog_);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes
        // on.
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->grab().save(QString::fromStdString((folder / ("update-" + state + ".png")).string())));
    }

    TestSupport::TempFolder folder_;
    LoopbackHttpServer server_;
    QtKitBackend* backend_ = nullptr;
    std::shared_ptr<Person> person_ = std::make_shared<Person>();
    std::shared_ptr<Kit::IDialogRunner> previousRunner_;
    Usb::UsbBackendRegistry registry_;
    std::shared_ptr<Simulator::SimulatedInstrument> instrument_ = std::make_shared<Simulator::SimulatedInstrument>();
    std::unique_ptr<CResourceConfig> config_;
    std::shared_ptr<VerifiedDigestStore> digests_;
    std::unique_ptr<DownloadManager> manager_;
    std::unique_ptr<InstrumentFirmware> devices_;
    std::unique_ptr<CDlgUpdate> dialog_;
    std::vector<std::filesystem::path> launched_;
    bool exitRequested_ = false;
};

TEST_F(DlgUpdateKit, TheLayoutHasEveryControlTheDialogNames)
{
    ASSERT_TRUE(dialog_->IsLayoutLoaded());
    // The names come from the dialog's model rather than from a list kept here, so a control added
    // to the model but not to the layout fails without a change to this test.
    for (const auto& [name, state] : dialog_->Model()->Controls())
        EXPECT_NE(C(name.c_str()), nullptr) << std::string(name.begin(), name.end());
    EXPECT_EQ(C(L"Labelabout")->GetText(), Text(2449));
    EXPECT_EQ(C(L"btnOK")->GetText(), Text(2485));
    EXPECT_EQ(dynamic_cast<Kit::CProgressUI*>(C(L"flashFileProgress"))->GetMaxValue(), 100);
    EXPECT_FALSE(C(L"flashFileProgress")->IsVisible());
    Picture("start");
}

TEST_F(DlgUpdateKit, OffersDownloadAndApplyEndToEnd)
{
    // The length is passed explicitly because the header contains a zero byte, at which a plain C
    // string would end. The file is 6 + 700 = 706 bytes, and only the last 700 are expected in the
    // flash.
    const std::string scope = std::string("HDR\0\xE8\x07", 6) + std::string(700, 'S');
    std::string usb(3000, 'U');
    usb[0] = char(0xC2);
    server_.Set("/s.bin", HttpReply{200, scope});
    server_.Set("/u.iic", HttpReply{200, usb});
    // The delay on the last reply keeps the check running long enough for the disabled button and
    // the "checking" picture to be seen.
    HttpReply slow{200, OfferXml({{0, "Usb_U1_01", "U1.01", server_.Url("/u.iic"), usb}})};
    slow.delay = std::chrono::milliseconds(300);
    // The replies are scripted in order: an empty one, the scope offer, then the USB offer. The
    // empty one is why checkBoxVersionSw1 stays hidden below while both hardware boxes have
    // something to show.
    server_.Script("/query", {HttpReply{200, "<updates/>"},
                              HttpReply{200, OfferXml({{0, "Scope_V1_10", "V1.10", server_.Url("/s.bin"), scope}})}, slow});
    person_->onMessage = [&](const std::wstring& text) {
        if (text == Text(4007))
            instrument_->Replug();
    };
    // The same button drives the whole run: it starts the check, then the download, then the
    // writing, and finally closes the window. Each click therefore has to wait until the model has
    // reached the next mode.
    ASSERT_TRUE(dialog_->ClickControl(L"btnOK"));
    EXPECT_FALSE(C(L"btnOK")->IsEnabled());
    Picture("checking");
    ASSERT_TRUE(WaitFor([&] { return dialog_->Model()->Mode() == UPDATE_MODE_DOWNLOAD; }));
    EXPECT_EQ(C(L"LabSelVersionHw1")->GetText(), L"Scope Firmware V1.10");
    EXPECT_TRUE(C(L"checkBoxVersionHw2")->IsVisible());
    EXPECT_FALSE(C(L"checkBoxVersionSw1")->IsVisible());
    Picture("offers");
    // Ticking one box ticks the other.
    dynamic_cast<Kit::CCheckBoxUI*>(C(L"checkBoxVersionHw1"))->SetCheck(true);
    EXPECT_TRUE(dynamic_cast<Kit::CCheckBoxUI*>(C(L"checkBoxVersionHw2"))->GetCheck());
    ASSERT_TRUE(dialog_->ClickControl(L"btnOK"));
    Picture("downloading");
    ASSERT_TRUE(WaitFor([&] { return dialog_->Model()->Mode() == UPDATE_MODE_USB_FIRMWARE; }));
    ASSERT_TRUE(dialog_->ClickControl(L"btnOK"));
    Picture("writing-firmware");
    ASSERT_TRUE(WaitFor([&] { return dialog_->Model()->Mode() == UPDATE_MODE_DONE; }));
    EXPECT_EQ(C(L"btnOK")->GetText(), Text(2479));
    Picture("done");
    // This is a copy of the firmware state at this moment, so it has to be taken after the writing
    // is done.
    const auto fw = instrument_->Firmware();
    EXPECT_EQ(std::string(fw.BootImage().begin(), fw.BootImage().begin() + 3000), usb);
    const auto flashed = fw.FlashedImage();
    // Guards the next line, which would read past the end of a shorter image.
    ASSERT_GE(flashed.size(), 700u);
    EXPECT_EQ(std::string(flashed.begin(), flashed.begin() + 700), scope.substr(6));
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"USBFireWare", L"USBVersion"), L"U1.01");
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"FireWare", L"FwVersion"), L"V1.10");
    ASSERT_TRUE(dialog_->ClickControl(L"btnOK"));
    EXPECT_TRUE(WaitFor([&] { return dialog_->IsClosed(); }));
    EXPECT_EQ(dialog_->GetResult(), 1);
}

// All three offers through the window: downloaded, the EEPROM written and read back, the replug
// asked for (4007) and done, the scope image flashed, the package unpacked and its verified
// program handed to the launcher, then the program asked to end.
TEST_F(DlgUpdateKit, ThreeOffersAreAppliedAndTheVerifiedProgramStartsLast)
{
    const std::string program = "#!/bin/sh\nexit 0\n";
    const auto zip = folder_.Path() / "pkg.zip";
    ASSERT_TRUE(WriteZip(zip.string(), {{"readme.txt", "read me"}, {"Setup.run", program}}));
    std::ifstream in(zip, std::ios::binary);
    const std::string package(std::istreambuf_iterator<char>(in), {});
    const std::string scope = std::string("HDR\0\xE8\x07", 6) + std::string(700, 'S');
    std::string usb(5000, 'U');
    usb[0] = char(0xC2);
    ServeThreeOffers(server_, package, scope, usb);
    // Starts as false and is set only in the message hook, so the test also fails if the replug is
    // never asked for.
    bool eepromBootedAfterReplug = false;
    person_->onMessage = [&](const std::wstring& text) {
        if (text != Text(4007))
            return;
        EXPECT_TRUE(launched_.empty());  // the software comes last
        instrument_->Replug();
        // Taken after Replug, since a copy made earlier would not show what the instrument booted.
        const auto fw = instrument_->Firmware();
        // The size is tested first, and && stops there if the image has fewer than 5000 bytes, so
        // begin() + 5000 is never formed past the end.
        eepromBootedAfterReplug = fw.BootImage().size() >= usb.size() &&
                                  std::string(fw.BootImage().begin(), fw.BootImage().begin() + 5000) == usb;
    };
    ASSERT_TRUE(dialog_->ClickControl(L"btnOK"));
    ASSERT_TRUE(WaitFor([&] { return dialog_->Model()->Mode() == UPDATE_MODE_DOWNLOAD; }));
    EXPECT_EQ(C(L"LabSelVersionSw1")->GetText(), L"Tessaryn V1.10");
    dynamic_cast<Kit::CCheckBoxUI*>(C(L"checkBoxVersionSw1"))->SetCheck(true);
    // Ticking the first hardware box is enough for both hardware offers, because the second one
    // follows it.
    dynamic_cast<Kit::CCheckBoxUI*>(C(L"checkBoxVersionHw1"))->SetCheck(true);
    ASSERT_TRUE(dialog_->ClickControl(L"btnOK"));
    ASSERT_TRUE(WaitFor([&] { return dialog_->Model()->Mode() == UPDATE_MODE_USB_FIRMWARE; }));
    ASSERT_TRUE(dialog_->ClickControl(L"btnOK"));
    // Waits for the exit request instead of UPDATE_MODE_DONE, as ending the program comes after
    // the launch checked below.
    ASSERT_TRUE(WaitFor([&] { return exitRequested_; }));
    EXPECT_EQ(std::count(person_->messages.begin(), person_->messages.end(), Text(4007)), 1);
    EXPECT_TRUE(eepromBootedAfterReplug);
    const auto flashed = instrument_->Firmware().FlashedImage();
    ASSERT_GE(flashed.size(), 700u);
    EXPECT_EQ(std::string(flashed.begin(), flashed.begin() + 700), scope.substr(6));
    // The package holds two files, but just one launch is expected: readme.txt must not be handed
    // over.
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_EQ(launched_[0], dialog_->Model()->UpdateFolder() / "Setup.run");
    EXPECT_EQ(digests_->Lookup(launched_[0]), Sha256Hex(program));
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"USBFireWare", L"USBVersion"), L"U1.01");
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"FireWare", L"FwVersion"), L"V1.10");
}

TEST_F(DlgUpdateKit, AFailedFirmwareStepIsShownAndManualModeTakesOnlyKnownFiles)
{
    // Has to be set before the write starts. It makes the simulated instrument refuse, so the
    // failure comes from the device and not from the chosen file.
    instrument_->EditFirmware([](Simulator::FirmwareModel& f) { f.switches.refuseBlock = 0; });
    ASSERT_TRUE(dialog_->ClickControl(L"btnManul"));
    EXPECT_TRUE(C(L"EditFilePath")->IsVisible());
    EXPECT_FALSE(C(L"btnOK")->IsEnabled());
    // Only a path; no such file is created. The refused choice must leave the button disabled and
    // show message 4171.
    person_->file = (folder_.Path() / "notes.txt").wstring();
    ASSERT_TRUE(dialog_->ClickControl(L"btnBrowser"));
    EXPECT_FALSE(C(L"btnOK")->IsEnabled());
    EXPECT_EQ(person_->messages.back(), Text(4171));
    Picture("manual");
    person_->file = folder_.Write("mine.bin", std::string(600, 'M')).wstring();
    ASSERT_TRUE(dialog_->ClickControl(L"btnBrowser"));
    ASSERT_TRUE(dialog_->ClickControl(L"btnOK"));
    // Waits for the text shown to the user, since the checks that follow are about what the window
    // offers after a failure: an enabled button for another try.
    ASSERT_TRUE(WaitFor([&] { return C(L"LabInfo")->GetText() == Text(2459); }));
    EXPECT_EQ(C(L"btnOK")->GetText(), Text(2421));
    EXPECT_TRUE(C(L"btnOK")->IsEnabled());
    Picture("failed");
    EXPECT_EQ(instrument_->Firmware().FlashCount(), 0);
    // The version must still be the one from kInstalledVersions; the ini file may change only
    // after a successful flash.
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"FireWare", L"FwVersion"), L"V1.0");
    ASSERT_TRUE(dialog_->ClickControl(L"btnClose"));
    EXPECT_TRUE(WaitFor([&] { return dialog_->IsClosed(); }));
    EXPECT_EQ(dialog_->GetResult(), 8);
}

// Keys go where the window system sends them, as a person types: to the window that has the
// focus. Escape in the manual mode's file dialog closes only that dialog; the next Escape goes
// to the update dialog and leaves the manual mode.
TEST_F(DlgUpdateKit, EscapeStillWorksAfterTheFileDialogWasCancelled)
{
    // Replaces Person with the real runner for this test. previousRunner_ still holds the runner
    // from before the fixture, so the destructor restores the right one.
    Kit::SetDialogRunner(std::make_shared<QtKit::QtDialogRunner>());
    auto typeEscape = [] {
        if (QWindow* focus = QGuiApplication::focusWindow())
            QTest::keyClick(focus, Qt::Key_Escape);
    };
    bool fileDialogSeen = false, leftManualMode = false;
    // ShowModal below blocks, so the steps are queued beforehand and run inside its event loop.
    QTimer::singleShot(0, [&] {
        auto* manual = qobject_cast<QPushButton*>(QtKitBackend::WidgetOf(*dialog_, C(L"btnManul")));
        QTest::mouseClick(manual, Qt::LeftButton);
        int tries = 500;
        std::function<void()> escapeFileDialog = [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Polls every 10 ms. Tries are used up only while the file dialog is open without
            // focus, because || skips the countdown when there is no dialog yet; 500 tries give it
            // about 5 seconds. After that the code goes on, and fileDialogSeen stays false.
            if (!files || (QGuiApplication::focusWindow() != files->windowHandle() && --tries > 0)) {
                QTimer::singleShot(10, escapeFileDialog);
                return;
            }
            fileDialogSeen = QGuiApplication::focusWindow() == files->windowHandle();
            typeEscape();
            if (files->isVisible())
                files->reject();  // the key went elsewhere
        };
        // Queued before the click, because the click does not return until the file dialog has
        // closed. The polls use tries and escapeFileDialog by reference, so both must live until
        // the last poll has run.
        QTimer::singleShot(0, escapeFileDialog);
        QTest::mouseClick(qobject_cast<QPushButton*>(QtKitBackend::WidgetOf(*dialog_, C(L"btnBrowser"))), Qt::LeftButton);
        // Closing the file dialog can leave no window focused for a moment, and typeEscape does
        // nothing without a focused window.
        QTest::qWaitFor([] { return QGuiApplication::focusWindow() != nullptr; }, 1000);  // a person's pause
        typeEscape();
        // The button is visible again only once manual mode has been left, so it is read before
        // Close ends the modal loop.
        leftManualMode = C(L"btnManul")->IsVisible();
        dialog_->Close(Kit::IDCLOSE);
    });
    dialog_->ShowModal();
    EXPECT_TRUE(fileDialogSeen);
    EXPECT_TRUE(leftManualMode);
}

}  // namespace
