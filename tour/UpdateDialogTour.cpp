#include "tour/UpdateDialogTour.h"

#include "update/DlgUpdate.h"
#include "update/InstrumentFirmware.h"
#include "tour/LoopbackUpdateService.h"

#include "simulator/SimulatedInstrument.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace Tessaryn::Update {
namespace {

namespace fs = std::filesystem;
using Testing::HttpReply;
using Testing::LoopbackHttpServer;

enum class Stage { Checking, Offers, Downloading, WritingFirmware, Failed, Manual };

// A program folder of its own for one entry, removed afterwards.
class SceneFolder {
public:
    SceneFolder()
    {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("tessaryn-tour-update-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~SceneFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    void Write(const fs::path& relative, const std::string& content) const
    {
        std::ofstream(path_ / relative, std::ios::binary) << content;
    }

private:
    fs::path path_;
};

// The dialog over the main window with its service, instrument and folder. Members go in the
// reverse order: the dialog (its workers joined), the service (which ends a held answer), then
// the manager.
class Scene {
public:
    Scene(Kit::HWND owner, Stage stage)
    {
        // The program's skin gives the texts in the chosen language.
        std::error_code ec;
        fs::create_directory_symlink(CResourceConfig::RunningProgramFolder() / "ZD350Skin", folder_.Path() / "ZD350Skin",
                                     ec);
        folder_.Write("cfg.ini", Testing::kInstalledVersions);
        server_ = std::make_unique<LoopbackHttpServer>();
        folder_.Write("NetServer.config", "[Server]\nBaseUrl=" + server_->Url("") + "\nAllowHttp=1\n");
        Script(stage);
        if (stage == Stage::Failed)
            instrument_->EditFirmware([](Simulator::FirmwareModel& f) { f.switches.refuseRequest = 0xA2; });
        registry_.Add(std::make_shared<Simulator::SimulatorBackend>(instrument_));
        config_ = std::make_unique<CResourceConfig>(folder_.Path());
        manager_ = std::make_unique<DownloadManager>(
            folder_.Path() / "NetServer.config",
            std::make_shared<VerifiedDigestStore>(folder_.Path() / "data" / "digests.txt"));
        devices_ = std::make_unique<InstrumentFirmware>(false, registry_);
        // Nothing the tour downloads is ever started, and the program goes on.
        dialog_ = std::make_unique<CDlgUpdate>(
            *config_, *manager_, *devices_, [](const fs::path&) { return false; }, [] {});
        dialog_->Create(owner, L"DUIDiaalogpAbout", Kit::WS_VISIBLE | Kit::WS_OVERLAPPEDWINDOW, Kit::WS_EX_WINDOWEDGE);
        dialog_->CenterWindow();
        dialog_->ShowWindow(true, false);
    }
    ~Scene()
    {
        if (dialog_ && !dialog_->IsClosed())
            dialog_->DestroyWindow();
        dialog_.reset();
        devices_.reset();
        server_.reset();
        manager_.reset();
    }

    CDlgUpdate& Dialog() { return *dialog_; }
    const UpdateDialogModel& Model() const { return *dialog_->Model(); }

private:
    // The service's answers: a newer program, scope firmware and USB controller firmware; the
    // check is held for the checking picture and the package stops part way for the
    // downloading one.
    void Script(Stage stage)
    {
        const std::string package = "PK\x03\x04" + std::string(100000, 'P');
        const std::string scope = std::string("HDR\0\xE8\x07", 6) + std::string(700, 'S');
        std::string usb(3000, 'U');
        usb[0] = char(0xC2);
        Testing::ServeThreeOffers(*server_, package, scope, usb);
        HttpReply held;
        held.holdUntilStopped = true;
        if (stage == Stage::Checking)
            server_->Set("/query", held);
        if (stage == Stage::Downloading) {
            // The package stops coming at 40 %.
            HttpReply part{200, package};
            part.holdAfter = long(package.size()) * 2 / 5;
            server_->Set("/p.zip", part);
        }
    }

    SceneFolder folder_;
    std::shared_ptr<Simulator::SimulatedInstrument> instrument_ = std::make_shared<Simulator::SimulatedInstrument>();
    Usb::UsbBackendRegistry registry_;
    std::unique_ptr<CResourceConfig> config_;
    std::unique_ptr<DownloadManager> manager_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::unique_ptr<InstrumentFirmware> devices_;
    std::unique_ptr<CDlgUpdate> dialog_;
};

// Brings the dialog to the stage as a user would: OK to check, tick the offers, OK to download,
// OK to write the USB controller's firmware; or Manual and a typed file.
bool Reach(QtKit::TourContext& context, Scene& scene, Stage stage)
{
    CDlgUpdate& dialog = scene.Dialog();
    const UpdateDialogModel& model = scene.Model();
    if (stage == Stage::Manual) {
        dialog.ClickControl(L"btnManul");
        if (auto* path = dialog.FindControlAs<Kit::CEditUI>(L"EditFilePath"))
            path->UserSetText(L"Scope_V1_10.bin");
        return model.Control(L"btnOK").enabled;
    }
    if (!dialog.ClickControl(L"btnOK"))
        return false;
    if (stage == Stage::Checking)
        return !model.Control(L"btnOK").enabled;
    if (!context.PumpUntil([&] { return model.Mode() == UPDATE_MODE_DOWNLOAD; }))
        return false;
    if (stage == Stage::Offers)
        return true;
    if (auto* box = dialog.FindControlAs<Kit::CCheckBoxUI>(L"checkBoxVersionSw1"))
        box->SetCheck(true);
    if (auto* box = dialog.FindControlAs<Kit::CCheckBoxUI>(L"checkBoxVersionHw1"))
        box->SetCheck(true);
    if (!dialog.ClickControl(L"btnOK"))
        return false;
    if (stage == Stage::Downloading)
        return context.PumpUntil([&] { return model.Control(L"flashFileProgress").value >= 35; });
    if (!context.PumpUntil([&] { return model.Mode() == UPDATE_MODE_USB_FIRMWARE; }) || !dialog.ClickControl(L"btnOK"))
        return false;
    if (stage == Stage::WritingFirmware)
        return context.PumpUntil([&] { return model.Control(L"LabelInstallTip").textKey == 4006; });
    return context.PumpUntil([&] { return model.Control(L"LabelFailTip").visible; });
}

QtKit::TourEntry Entry(std::string name, Stage stage)
{
    QtKit::TourEntry entry;
    entry.name = std::move(name);
    entry.grabMainWindow = false;
    entry.prepare = [stage](QtKit::TourContext& context) {
        Scene scene(context.MainWindow().GetHWND(), stage);
        const bool reached = Reach(context, scene, stage);
        return context.Grab(scene.Dialog()) && reached;
    };
    return entry;
}

}  // namespace

void AddUpdateDialogTourEntries(QtKit::ScreenshotTour& tour)
{
    tour.Add(Entry("update-checking", Stage::Checking));
    tour.Add(Entry("update-offers", Stage::Offers));
    tour.Add(Entry("update-downloading", Stage::Downloading));
    tour.Add(Entry("update-writing-firmware", Stage::WritingFirmware));
    tour.Add(Entry("update-failed", Stage::Failed));
    tour.Add(Entry("update-manual", Stage::Manual));
}

}  // namespace Tessaryn::Update
