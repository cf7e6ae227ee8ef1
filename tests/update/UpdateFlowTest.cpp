// The update dialog's behaviour end to end: offers from a loopback update service, verified
// downloads, the USB controller's EEPROM and the scope firmware on the simulated instrument,
// and the software package handed to a stand-in launcher.
#include "update/InstrumentFirmware.h"
#include "update/UpdateDialogModel.h"

#include "simulator/SimulatedInstrument.h"

#include "tour/LoopbackUpdateService.h"
#include "UpdateTestSupport.h"
#include "../qt/TempFolder.h"
#include "../utilities/ZipWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <thread>

using namespace Tessaryn;
using namespace Tessaryn::Update;
using namespace Tessaryn::Update::Testing;
using Tessaryn::Simulator::FirmwareModel;
using Tessaryn::Simulator::SimulatedInstrument;

namespace {

// Posted messages wait here until the test's "user-interface thread" takes them.
class QueueSink : public IUpdateMessageSink {
public:
    // Called from worker threads as well as the test's thread, so the queue is touched under the
    // lock.
    void Post(UINT message, std::uintptr_t wParam) override
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(message, wParam);
        changed_.notify_all();
    }
    // Takes the oldest message, or returns false once the deadline passes with the queue empty.
    // The deadline is a point in time, not a duration, so a caller that loops over Take has one
    // limit for the whole loop.
    bool Take(std::pair<UINT, std::uintptr_t>& m, std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wake-ups and also lets a message posted before
        // this call through without waiting.
        if (!changed_.wait_until(lock, deadline, [&] { return !queue_.empty(); }))
            return false;
        m = queue_.front();
        queue_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<UINT, std::uintptr_t>> queue_;
};

// The simulator's backend, counting the connections open at any moment.
class CountingBackend : public Usb::IUsbBackend {
public:
    explicit CountingBackend(std::shared_ptr<Usb::IUsbBackend> inner) : inner_(std::move(inner)) {}
    std::string Name() const override { return inner_->Name(); }
    int DeviceCount() override { return inner_->DeviceCount(); }
    // Wraps the connection so that its lifetime is counted. A failed open yields null and leaves
    // the count alone.
    std::unique_ptr<Usb::IUsbConnection> Open(int index) override
    {
        auto connection = inner_->Open(index);
        return connection ? std::make_unique<Counted>(std::move(connection), open_) : nullptr;
    }
    int OpenConnections() const { return *open_; }

private:
    class Counted : public Usb::IUsbConnection {
    public:
        Counted(std::unique_ptr<Usb::IUsbConnection> inner, std::shared_ptr<std::atomic<int>> open)
            : inner_(std::move(inner)), open_(std::move(open))
        {
            // The count rises here and falls in the destructor, so it follows ownership of the
            // connection object and needs no call from the code under test.
            ++*open_;
        }
        ~Counted() override { --*open_; }
        std::string DeviceName() override { return inner_->DeviceName(); }
        std::vector<Usb::EndpointInfo> Endpoints() override { return inner_->Endpoints(); }
        Usb::ConfigurationFacts Configuration() override { return inner_->Configuration(); }
        bool IsConnected() override { return inner_->IsConnected(); }
        bool ControlTransfer(const Usb::VendorRequest& request, uint8_t* data, int& length, int timeoutMs) override
        {
            return inner_->ControlTransfer(request, data, length, timeoutMs);
        }
        std::shared_ptr<Usb::UsbTransferOp> BeginBulk(uint8_t address, uint8_t* buffer, int length) override
        {
            return inner_->BeginBulk(address, buffer, length);
        }
        void AbortEndpoint(uint8_t address) override { inner_->AbortEndpoint(address); }

    private:
        std::unique_ptr<Usb::IUsbConnection> inner_;
        std::shared_ptr<std::atomic<int>> open_;
    };

    std::shared_ptr<Usb::IUsbBackend> inner_;
    // Shared with the connections, so one that outlives the backend still has a counter to
    // decrement. It is atomic because connections are opened and closed on worker threads while
    // the test reads it.
    std::shared_ptr<std::atomic<int>> open_ = std::make_shared<std::atomic<int>>(0);
};

// Threads of this process now.
std::size_t ThreadCount()
{
    // Linux keeps one directory entry per thread here. If the directory cannot be opened, the
    // iterator equals the end iterator and the result is 0 instead of an exception.
    std::error_code ec;
    return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task", ec), {}));
}

// Waits (bounded) for a condition another thread brings about.
bool Eventually(const std::function<bool()>& done)
{
    // Unlike PumpUntil, this hands no messages to the dialog, so it suits conditions that a worker
    // fulfils by itself, such as closing its connection. The condition is read repeatedly while
    // that worker runs and must be safe to read then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes a repeatable pattern with a chosen first byte, as text so that it can be served and
// compared as a string. n must be at least 1, since byte 0 is written unconditionally.
std::string Image(std::size_t n, char first)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char(i * 37 + 11);
    s[0] = first;
    return s;
}

class UpdateFlow : public ::testing::Test {
protected:
    // Both configuration files are written before the objects that are given their paths are
    // built. The subclass passes other timing through the parameter, because devices_ receives it
    // here and the fixture does not change it later.
    explicit UpdateFlow(FirmwareTiming timing = FirmwareTiming{0, 0, 0, 0, 0, 0, 0, 2000, 500})
    {
        folder_.Write("cfg.ini", kInstalledVersions);
        folder_.Write("NetServer.config", "[Server]\nBaseUrl=" + server_.Url("") + "\nAllowHttp=1\n");
        registry_.Add(backend_);
        config_ = std::make_unique<CResourceConfig>(folder_.Path());
        digests_ = std::make_shared<VerifiedDigestStore>(folder_.Path() / "data" / "digests.txt");
        manager_ = std::make_unique<DownloadManager>(folder_.Path() / "NetServer.config", digests_);
        devices_ = std::make_unique<InstrumentFirmware>(false, registry_, timing, EepromTiming{0, 0, 65536});
        UpdateDialogHost host;
        // The box is recorded first and the replug happens inside the callback, so the instrument
        // has restarted by the time the dialog gets its answer.
        host.messageBox = [this](int key) {
            boxes_.push_back(key);
            if (key == 4007 && replugOn4007_)
                instrument_->Replug();  // the user re-plugs the instrument as asked
        };
        host.browse = [this] { return browsed_; };
        // Reports success without starting a process; tests look at launched_ instead.
        host.launch = [this](const std::filesystem::path& p) {
            launched_.push_back(p);
            return true;
        };
        host.requestExit = [this] { exitRequested_ = true; };
        host.close = [this](int r) { closed_ = r; };
        model_ = std::make_unique<UpdateDialogModel>(*config_, *manager_, *devices_, host);
        model_->InitWindow(sink_);
    }
    // Members are destroyed in reverse order, so boxes_ and launched_ would go before model_. The
    // host callbacks write to them through this, hence the dialog is destroyed first.
    ~UpdateFlow() override { model_.reset(); }

    // Hands posted messages to the dialog until the condition holds (bounded).
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            std::pair<UINT, std::uintptr_t> m;
            if (!sink_->Take(m, deadline))
                return false;
            model_->HandleMessage(m.first, m.second);
        }
        return true;
    }

    // Builds the three payloads and serves them. They are kept in members so that tests can
    // compare what arrives, byte for byte.
    void OfferAll()
    {
        std::string zip = (folder_.Path() / "pkg.zip").string();
        ASSERT_TRUE(WriteZip(zip, {{"readme.txt", "read me"}, {"Setup.run", "#!/bin/sh\nexit 0\n"}}));
        package_ = ReadFile(zip);
        // The explicit length 6 keeps the zero byte inside the literal. Bytes E8 07 read as tag
        // 2024, so these six bytes are a header and 522 bytes of image follow.
        scope_ = std::string("HDR\0\xE8\x07", 6) + Image(522, 'S');
        // 5000 bytes need two EEPROM pieces, 4096 and 904, and the first byte is one the EEPROM
        // writer accepts.
        usb_ = Image(5000, '\xC2');
        ServeThreeOffers(server_, package_, scope_, usb_);
    }

    // Leaves the dialog at the USB firmware step with the downloads finished. An ASSERT in here
    // ends just this helper, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void CheckAndDownload()
    {
        model_->OnOK();
        ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_DOWNLOAD; }));
        ASSERT_TRUE(model_->Control(L"checkBoxVersionHw2").visible);
        // One tick is enough: the other offers are downloaded along with it.
        model_->OnCheckVersionChanged(L"checkBoxVersionHw1", true);
        model_->OnOK();
        ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_USB_FIRMWARE; }));
    }

    TestSupport::TempFolder folder_;
    LoopbackHttpServer server_;
    Usb::UsbBackendRegistry registry_;
    std::shared_ptr<SimulatedInstrument> instrument_ = std::make_shared<SimulatedInstrument>();
    std::shared_ptr<CountingBackend> backend_ =
        std::make_shared<CountingBackend>(std::make_shared<Simulator::SimulatorBackend>(instrument_));
    std::unique_ptr<CResourceConfig> config_;
    std::shared_ptr<VerifiedDigestStore> digests_;
    std::unique_ptr<DownloadManager> manager_;
    std::unique_ptr<InstrumentFirmware> devices_;
    std::shared_ptr<QueueSink> sink_ = std::make_shared<QueueSink>();
    std::unique_ptr<UpdateDialogModel> model_;
    std::vector<int> boxes_;
    std::vector<std::filesystem::path> launched_;
    // What the browse callback returns; empty stands for a dialog closed without a choice.
    std::optional<std::wstring> browsed_;
    bool exitRequested_ = false;
    // Set to false to play a user who confirms box 4007 without re-plugging the instrument.
    bool replugOn4007_ = true;
    // -1 means the dialog has not asked to close; the tests see 1 after OK and 2 after Cancel.
    int closed_ = -1;
    std::string package_, scope_, usb_;
};

TEST_F(UpdateFlow, ThreeOffersAreDownloadedAndAppliedInTurn)
{
    OfferAll();
    ASSERT_NO_FATAL_FAILURE(CheckAndDownload());
    EXPECT_EQ(model_->Control(L"LabSelVersionSw1").text, L"Tessaryn V1.10");  // 1.10 is newer than 1.9
    EXPECT_EQ(model_->Control(L"LabSelVersionHw1").text, L"Scope Firmware V1.10");
    EXPECT_EQ(model_->Control(L"LabSelVersionHw2").text, L"USB Firmware U1.01");
    EXPECT_EQ(ReadFile(model_->LocalFile(DOWNLOAD_KIND_USB_FIRMWARE)), usb_);

    // A single OK starts the whole chain. The scope step and the package follow from handled
    // messages, with the replug done by the box callback in between.
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return exitRequested_; }));
    // The EEPROM holds the image and the instrument booted it after the replug.
    const auto fw = instrument_->Firmware();
    // Just the first 5000 bytes are compared, the length of the served image.
    EXPECT_EQ(std::string(fw.BootImage().begin(), fw.BootImage().begin() + std::ptrdiff_t(usb_.size())), usb_);
    // The scope image was flashed byte for byte (header left out, last block padded).
    const auto image = fw.FlashedImage();
    const std::string flashed(image.begin(), image.end());
    // The flash holds 768 bytes, so the 246 bytes of padding are cut off before comparing, and the
    // 6-byte header is dropped from the served file.
    EXPECT_EQ(flashed.substr(0, 522), scope_.substr(6));
    // The package was unpacked and its verified program handed over.
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_EQ(launched_[0], model_->UpdateFolder() / "Setup.run");
    // The digest is stored under the path of the unpacked program, not just for the package it
    // came in.
    EXPECT_EQ(digests_->Lookup(launched_[0]), Sha256Hex("#!/bin/sh\nexit 0\n"));
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"USBFireWare", L"USBVersion"), L"U1.01");
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"FireWare", L"FwVersion"), L"V1.10");
    EXPECT_EQ(std::count(boxes_.begin(), boxes_.end(), 4007), 1);
}

// Each offer line tells its own state: the one downloading says so while the others wait.
TEST_F(UpdateFlow, EachOfferLineShowsItsOwnDownloadState)
{
    OfferAll();
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_DOWNLOAD; }));
    model_->OnCheckVersionChanged(L"checkBoxVersionHw1", true);
    model_->OnOK();
    // The order is software, scope, USB controller. Key 2412 is the line being downloaded, 4021
    // one still waiting and 2479 one that is finished.
    const auto states = [&] {
        return std::vector<int>{model_->Control(L"LabelSoftDownloadState").textKey,
                                model_->Control(L"LabelHardDownloadState").textKey,
                                model_->Control(L"LabelHardDownloadState2").textKey};
    };
    EXPECT_EQ(states(), (std::vector<int>{2412, 4021, 4021}));
    // The pump returns right after the message that turned this line, so the next line can be
    // checked at the moment it took over.
    ASSERT_TRUE(PumpUntil([&] { return states()[0] == 2479; }));
    EXPECT_EQ(states(), (std::vector<int>{2479, 2412, 4021}));
    ASSERT_TRUE(PumpUntil([&] { return states()[1] == 2479; }));
    EXPECT_EQ(states(), (std::vector<int>{2479, 2479, 2412}));
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_USB_FIRMWARE; }));
    EXPECT_EQ(states(), (std::vector<int>{2479, 2479, 2479}));
}

TEST_F(UpdateFlow, AFirmwareFileChangedAfterItsDownloadIsNeverFlashed)
{
    OfferAll();
    ASSERT_NO_FATAL_FAILURE(CheckAndDownload());
    // The temporary stream closes at the end of the statement, so the changed file is complete on
    // disk before OK is pressed. Here the image is intact but one byte longer than the verified
    // one.
    std::ofstream(model_->LocalFile(DOWNLOAD_KIND_USB_FIRMWARE), std::ios::binary) << Image(5000, '\xC2') << "x";
    std::ofstream(model_->LocalFile(DOWNLOAD_KIND_SCOPE_FIRMWARE), std::ios::binary) << "tampered";
    model_->OnOK();
    // No pumping is needed: the digest check refuses the file within OnOK itself.
    EXPECT_EQ(boxes_.back(), 4170);
    EXPECT_EQ(model_->Control(L"LabelHardDownloadState2").color, kColorRed);
    EXPECT_TRUE(instrument_->VendorRequests().size() <= 2);  // the version read only
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"USBFireWare", L"USBVersion"), L"U1.00");
}

TEST_F(UpdateFlow, AFailedFirmwareStepWritesNothingAndOkRetries)
{
    OfferAll();
    ASSERT_NO_FATAL_FAILURE(CheckAndDownload());
    // 0xA2 is the request for EEPROM access, so the loader still gets into RAM and the step fails
    // at the write.
    instrument_->EditFirmware([](FirmwareModel& f) { f.switches.refuseRequest = 0xA2; });
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Control(L"LabelFailTip").visible; }));
    EXPECT_EQ(model_->Control(L"LabelFailTip").textKey, 4172);
    EXPECT_EQ(model_->Mode(), UPDATE_MODE_USB_FIRMWARE);
    EXPECT_TRUE(model_->Control(L"btnOK").enabled);
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"USBFireWare", L"USBVersion"), L"U1.00");
    // The user re-plugs and tries again.
    instrument_->EditFirmware([](FirmwareModel& f) { f.switches.refuseRequest = -1; });
    instrument_->Replug();
    replugOn4007_ = false;
    model_->OnOK();
    // boxes_ was not cleared, so a count of 1 also shows that the failed attempt did not ask for a
    // replug.
    ASSERT_TRUE(PumpUntil([&] { return std::count(boxes_.begin(), boxes_.end(), 4007) == 1; }));
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"USBFireWare", L"USBVersion"), L"U1.01");
    // Not re-plugged this time: the scope firmware step finds only the loader and fails.
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_SCOPE_FIRMWARE; }));
    EXPECT_TRUE(model_->Control(L"LabelFailTip").visible);
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"FireWare", L"FwVersion"), L"V1.0");
    EXPECT_TRUE(launched_.empty());
}

TEST_F(UpdateFlow, NoServiceOrNoAnswerGivesTheButtonsBack)
{
    // No service configured says so; one that may not be used cannot be reached.
    const struct {
        const char* config;
        int message;
    } cases[] = {{"[Server]\nBaseUrl=\n", 4302}, {"[Server]\nBaseUrl=ftp://192.0.2.1/x\n", 2402}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto& c = cases[attempt];
        // The rewritten file takes effect although manager_ was built earlier, so the settings are
        // read again for a check.
        folder_.Write("NetServer.config", c.config);
        boxes_.clear();
        model_->OnOK();
        // The box is there as soon as OnOK returns, without pumping, since neither address gets as
        // far as a request.
        EXPECT_EQ(boxes_, std::vector<int>{c.message});
        EXPECT_EQ(model_->Mode(), UPDATE_MODE_CHECK);
        for (const wchar_t* b : {L"btnOK", L"btnManul", L"btnCancel", L"btnClose"})
            EXPECT_TRUE(model_->Control(b).enabled) << attempt;
    }
    // A service that answers nothing in time: the failure comes once, and the next check works.
    folder_.Write("NetServer.config", "[Server]\nBaseUrl=" + server_.Url("") + "\nAllowHttp=1\nAnswerTimeoutMs=100\n");
    // The server accepts the request and holds back the answer, so the check can end only through
    // the 100 ms limit set above.
    HttpReply hold;
    hold.holdUntilStopped = true;
    server_.Set("/query", hold);
    boxes_.clear();
    model_->OnOK();
    // While a check is running OK is disabled, which keeps a second one from being started.
    EXPECT_FALSE(model_->Control(L"btnOK").enabled);
    ASSERT_TRUE(PumpUntil([&] { return model_->Control(L"btnOK").enabled; }));
    EXPECT_EQ(boxes_, std::vector<int>{4174});
    EXPECT_EQ(model_->Mode(), UPDATE_MODE_CHECK);
}

TEST_F(UpdateFlow, VersionsAreComparedAsVersionsAndEqualOnesAreNotOffered)
{
    // The replies are used in turn by the three queries of one check. The "v1.9" offer equals the
    // installed version despite its small letter, V0.99 is older than V1.0 because 0 is less than
    // 1, and type 5 is ignored although its version is higher.
    server_.Script("/query", {HttpReply{200, OfferXml({{2, "Same", "v1.9", server_.Url("/a.zip"), "a"}})},
                              HttpReply{200, OfferXml({{0, "Old", "V0.99", server_.Url("/s.bin"), "s"},
                                                       {5, "Other", "V9", server_.Url("/o.bin"), "o"}})},
                              HttpReply{200, "<updates/>"}});
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Control(L"btnOK").enabled; }));
    EXPECT_TRUE(model_->Offers().empty());
    EXPECT_EQ(model_->Mode(), UPDATE_MODE_CHECK);
    EXPECT_EQ(model_->Control(L"LabInfo").textKey, 2415);
}

TEST_F(UpdateFlow, ADownloadThatKeepsFailingOffersARetry)
{
    OfferAll();
    // Three refusals use up the attempts of one round, and the fourth reply serves the retry.
    server_.Script("/s.bin", {HttpReply{404, ""}, HttpReply{404, ""}, HttpReply{404, ""}, HttpReply{200, scope_}});
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_DOWNLOAD; }));
    model_->OnOK();
    EXPECT_EQ(boxes_, std::vector<int>{2406});  // nothing ticked
    model_->OnCheckVersionChanged(L"checkBoxVersionSw1", true);
    // Ticking the software line ticks this one too, so the offers are taken together.
    EXPECT_TRUE(model_->Control(L"checkBoxVersionHw2").checked);
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_RETRY; }));
    EXPECT_EQ(model_->Control(L"LabelHardDownloadState").color, kColorRed);
    EXPECT_EQ(model_->Control(L"btnOK").textKey, 4001);
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_USB_FIRMWARE; }));
    // Three failed attempts and one successful one. A higher count would mean that the retry
    // fetched the file more than once.
    EXPECT_EQ(server_.Hits("/s.bin"), 4);
}

TEST_F(UpdateFlow, ManualMode)
{
    model_->OnManual();
    EXPECT_TRUE(model_->Manual());
    EXPECT_FALSE(model_->Control(L"btnOK").enabled);
    struct Case {
        const wchar_t* path;
        bool ok;
        int mode;
    };
    // The extension alone decides: letter case and surrounding blanks do not matter, and the files
    // need not exist. A refused path leaves the mode as it was, so the last two cases expect the
    // mode of the .iic case before them and the order matters.
    for (const Case& c : {Case{L"C:/x/setup.EXE", true, UPDATE_MODE_INSTALL_SOFTWARE},
                          Case{L" fw.bin ", true, UPDATE_MODE_SCOPE_FIRMWARE},
                          Case{L"usb.iic", true, UPDATE_MODE_USB_FIRMWARE},
                          Case{L"package.zip", false, UPDATE_MODE_USB_FIRMWARE},
                          Case{L"noextension", false, UPDATE_MODE_USB_FIRMWARE}}) {
        model_->OnEditFilePathChanged(c.path);
        EXPECT_EQ(model_->Control(L"btnOK").enabled, c.ok) << c.path;
        EXPECT_EQ(model_->Mode(), c.mode) << c.path;
    }
    // A browsed file of another kind is refused as a typed one is.
    browsed_ = (folder_.Path() / "notes.txt").wstring();
    model_->OnBrowse();
    EXPECT_FALSE(model_->Control(L"btnOK").enabled);
    EXPECT_EQ(boxes_.back(), 4171);
    // The user's own scope image, flashed without a digest and recorded nowhere.
    const auto image = folder_.Write("mine.bin", Image(300, 'M'));
    browsed_ = image.wstring();
    model_->OnBrowse();
    EXPECT_EQ(model_->Mode(), UPDATE_MODE_SCOPE_FIRMWARE);
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_DONE; }));
    EXPECT_EQ(model_->Control(L"LabInfo1").textKey, 2443);
    EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"FireWare", L"FwVersion"), L"V1.0");
    model_->OnOK();
    EXPECT_EQ(closed_, 1);
    // Cancel in manual mode goes back instead of closing.
    closed_ = -1;
    // The close callback merely records its argument, so the same dialog can be used again after
    // it has asked to close.
    model_->OnManual();
    model_->OnCancel();
    EXPECT_EQ(closed_, -1);
    EXPECT_FALSE(model_->Manual());
    EXPECT_EQ(model_->Mode(), UPDATE_MODE_CHECK);
    model_->OnCancel();
    EXPECT_EQ(closed_, 2);
}

TEST_F(UpdateFlow, APackageWithoutAProgramStartsNothing)
{
    OfferAll();
    std::string zip = (folder_.Path() / "pkg.zip").string();
    // OfferAll left a package under this name; it is removed so that the new one starts from an
    // empty file.
    std::filesystem::remove(zip);
    ASSERT_TRUE(WriteZip(zip, {{"Setup.run", "x"}, {"docs/", ""}}));
    package_ = ReadFile(zip);
    server_.Set("/p.zip", HttpReply{200, package_});
    // The first reply is the software query, and the other two leave both firmware kinds without
    // an offer. The dialog therefore goes from the download straight to the install step.
    server_.Script("/query", {HttpReply{200, OfferXml({{2, "Tessaryn_V1_10", "V1.10", server_.Url("/p.zip"), package_}})},
                              HttpReply{200, "<updates/>"}, HttpReply{200, "<updates/>"}});
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_DOWNLOAD; }));
    model_->OnCheckVersionChanged(L"checkBoxVersionSw1", true);
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_INSTALL_SOFTWARE; }));
    model_->OnOK();
    // The refusal comes within OnOK, after the package was downloaded and accepted, so it concerns
    // the contents and not the transfer.
    EXPECT_EQ(boxes_.back(), 4173);
    EXPECT_TRUE(launched_.empty());
    EXPECT_FALSE(exitRequested_);
}

// Each failure of a firmware step, automatic mode: the step ends in its message, cfg.ini stays as
// it was, the device is closed and the worker gone; with the fault away, OK tries again and
// records the version.
struct FirmwareFailureCase {
    const char* name;
    bool usb;  // the USB controller's step, else the scope's
    // Applied after the download and just before OK, so the check and the download meet a healthy
    // instrument.
    std::function<void(SimulatedInstrument&)> arrange;
    // Text key expected on LabelFailTip.
    int message;
};

// Found by googletest through argument-dependent lookup; a failing case then prints its name
// instead of the raw bytes of the struct.
void PrintTo(const FirmwareFailureCase& c, std::ostream* os) { *os << c.name; }

class FirmwareFailure : public UpdateFlow, public ::testing::WithParamInterface<FirmwareFailureCase> {
protected:
    // Busy polls end after 50 ms.
    FirmwareFailure() : UpdateFlow(FirmwareTiming{0, 0, 0, 1, 0, 0, 0, 50, 500}) {}
};

TEST_P(FirmwareFailure, EndsInItsMessageAndOkRetries)
{
    const FirmwareFailureCase& c = GetParam();
    OfferAll();
    const std::string none = "<updates/>";
    // One kind of firmware is offered at a time, so the step under test is the first and last one
    // and success ends in UPDATE_MODE_DONE.
    const std::string offer = c.usb ? OfferXml({{0, "Usb_U1_01", "U1.01", server_.Url("/u.iic"), usb_}})
                                    : OfferXml({{0, "Scope_V1_10", "V1.10", server_.Url("/s.bin"), scope_}});
    // The queries come in the order software, scope, USB controller, so the position of the offer
    // decides which kind it is.
    server_.Script("/query", {HttpReply{200, none}, HttpReply{200, c.usb ? none : offer}, HttpReply{200, c.usb ? offer : none}});
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_DOWNLOAD; }));
    // This box serves for either kind, as the single firmware offer is selected through it.
    model_->OnCheckVersionChanged(L"checkBoxVersionHw1", true);
    model_->OnOK();
    const int applying = c.usb ? UPDATE_MODE_USB_FIRMWARE : UPDATE_MODE_SCOPE_FIRMWARE;
    // Waiting for the button as well as the mode makes sure the step can be started when the file
    // and thread baselines below are taken.
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == applying && model_->Control(L"btnOK").enabled; }));
    const std::string installed = ReadFile(folder_.Path() / "cfg.ini");
    const std::size_t threads = ThreadCount();

    c.arrange(*instrument_);
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Control(L"LabelFailTip").visible; }));
    EXPECT_EQ(model_->Control(L"LabelFailTip").textKey, c.message);
    EXPECT_EQ(model_->Mode(), applying);
    EXPECT_TRUE(model_->Control(L"btnOK").enabled);
    EXPECT_EQ(ReadFile(folder_.Path() / "cfg.ini"), installed);
    // The message that ends the step can be handled before the worker has let go of its
    // connection, so this has to be waited for.
    EXPECT_TRUE(Eventually([&] { return backend_->OpenConnections() == 0; }));
    // Compared with <= because unrelated threads counted in the baseline may have ended in the
    // meantime.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads; }));
    EXPECT_EQ(instrument_->Firmware().FlashCount(), 0);

    // The fault gone and the instrument plugged in again, OK tries the step once more.
    instrument_->EditFirmware([](FirmwareModel& f) { f.switches = {}; });
    // Needed besides clearing the switches: an unplugged instrument has to come back, and one left
    // running the loader has to boot again.
    instrument_->Replug();
    model_->OnOK();
    ASSERT_TRUE(PumpUntil([&] { return model_->Mode() == UPDATE_MODE_DONE; }));
    if (c.usb) {
        EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"USBFireWare", L"USBVersion"), L"U1.01");
    } else {
        EXPECT_EQ(ReadIniString(folder_.Path() / "cfg.ini", L"FireWare", L"FwVersion"), L"V1.10");
    }
    EXPECT_TRUE(Eventually([&] { return backend_->OpenConnections() == 0; }));
}

// Both lambdas hold request by value, because the result is stored in a test case and runs long
// after this function has returned.
auto Refuse(int request)
{
    return [request](SimulatedInstrument& i) { i.EditFirmware([request](FirmwareModel& f) { f.switches.refuseRequest = request; }); };
}

// The keys follow the stage that fails: 4172 for the USB controller's step, and for the scope 4008
// without a device, 4000 at the start, 2430 while preparing and 4004 while writing. The names
// become part of the test names, which is why they have no spaces, unlike those in the
// FirmwareTest tables.
INSTANTIATE_TEST_SUITE_P(
    Switches, FirmwareFailure,
    ::testing::Values(
        FirmwareFailureCase{"UsbRamLoadRefused", true, Refuse(0xA0), 4172},
        FirmwareFailureCase{"UsbEepromWriteRefused", true, Refuse(0xA2), 4172},
        FirmwareFailureCase{"UsbShortTransfers", true, [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.shortTransfers = true; }); }, 4172},
        FirmwareFailureCase{"UsbUnpluggedWhileWriting", true, [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.unplugAfter = 4; }); }, 4172},
        FirmwareFailureCase{"ScopeNoDevice", false, [](SimulatedInstrument& i) { i.Unplug(); }, 4008},
        FirmwareFailureCase{"ScopeSetupRefused", false, Refuse(0xD5), 4000},
        FirmwareFailureCase{"ScopeEnableRefused", false, Refuse(0xD4), 4000},
        FirmwareFailureCase{"ScopePrepareRefused", false, Refuse(0xD6), 2430},
        FirmwareFailureCase{"ScopeStatusRefused", false, Refuse(0xD7), 2430},
        FirmwareFailureCase{"ScopeBusyForEver", false, [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.busyForever = true; }); }, 2430},
        FirmwareFailureCase{"ScopeShortTransfers", false, [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.shortTransfers = true; }); }, 2430},
        FirmwareFailureCase{"ScopeBlockRefused", false, [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.refuseBlock = 1; }); }, 4004},
        FirmwareFailureCase{"ScopeUnpluggedWhileWriting", false, [](SimulatedInstrument& i) { i.EditFirmware([](FirmwareModel& f) { f.switches.unplugAfter = 8; }); }, 4004}),
    [](const ::testing::TestParamInfo<FirmwareFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
