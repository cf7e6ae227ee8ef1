// Picture files, PDF, printing and preview of the views' exports.
#include "platform/kit/Window.h"
#include "platform/qt/AppShell.h"
#include "platform/qt/QtDialogRunner.h"
#include "platform/qt/RasterCanvas.h"
#include "tests/qt/TempFolder.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <unistd.h>

using namespace Tessaryn;

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t Count(const std::string& text, const std::regex& pattern)
{
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator());
}

QImage Picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    return image;
}

// Answers file dialogs with a fixed path (none = cancelled) and runs the print preview by
// showing it until it has painted its pages.
class ExportRunner : public Kit::IDialogRunner {
public:
    std::optional<std::wstring> savePath;
    int previewPaints = 0;
    int toolkitDialogs = 0;

    void RunModal(Kit::CWindowWnd&) override {}
    int MessageBox(Kit::HWND, const std::wstring&, const std::wstring&, Kit::UINT) override { return 0; }
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return savePath; }
    int RunToolkitDialog(ToolkitDialog kind, void* dialog) override
    {
        ++toolkitDialogs;
        if (kind != ToolkitDialog::PrintPreview)
            return 0;
        auto* preview = static_cast<QPrintPreviewDialog*>(dialog);
        QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, [this] { ++previewPaints; });
        preview->show();
        for (int i = 0; i < 200 && previewPaints == 0; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        preview->close();
        return 0;
    }
};

class RunnerScope {
public:
    explicit RunnerScope(std::shared_ptr<Kit::IDialogRunner> runner) : old_(Kit::SetDialogRunner(std::move(runner))) {}
    ~RunnerScope() { Kit::SetDialogRunner(old_); }

private:
    std::shared_ptr<Kit::IDialogRunner> old_;
};

} // namespace

// The PDF export: one page of the picture's size in points, filled by one image of its size.
TEST(ExportImages, PdfHasOnePageThePicturesSize)
{
    TestSupport::TempFolder f;
    const auto pdf = f.Path() / "view.pdf";
    ASSERT_TRUE(QtKit::SaveImagePdf(pdf.string(), Picture(320, 200)));
    const std::string content = ReadAll(pdf);
    EXPECT_EQ(content.rfind("%PDF", 0), 0u);
    EXPECT_EQ(Count(content, std::regex("/Type\\s*/Page[^s]")), 1u);
    EXPECT_EQ(Count(content, std::regex("/MediaBox\\s*\\[\\s*0\\s+0\\s+320(\\.0+)?\\s+200(\\.0+)?\\s*\\]")), 1u)
        << content.substr(content.find("/MediaBox"), 60);
    EXPECT_EQ(Count(content, std::regex("/Subtype\\s*/Image")), 1u);
    EXPECT_EQ(Count(content, std::regex("/Width\\s+320\\b")), 1u);
    EXPECT_EQ(Count(content, std::regex("/Height\\s+200\\b")), 1u);
}

// A picture or PDF that cannot be written: false, nothing under the name, an older file intact.
TEST(ExportImages, FailedSavesLeaveNothingAndKeepOlderFiles)
{
    TestSupport::TempFolder f;
    const QImage image = Picture(8, 8);
    using Saver = bool (*)(const std::string&, const QImage&);
    for (Saver save : {Saver(&QtKit::SaveImageByExtension), Saver(&QtKit::SaveImagePdf)}) {
        EXPECT_FALSE(save((f.Path() / "missing" / "a.png").string(), image));
        EXPECT_FALSE(save((f.Path() / (std::string(300, 'n') + ".png")).string(), image));
        EXPECT_FALSE(save((f.Path() / "null.png").string(), QImage()));
        EXPECT_FALSE(std::filesystem::exists(f.Path() / "null.png"));
        const auto locked = f.Path() / "locked";
        std::filesystem::create_directories(locked);
        f.Write("locked/old.png", "older");
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        if (::geteuid() != 0) {
            EXPECT_FALSE(save((locked / "old.png").string(), image));
        }
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        EXPECT_EQ(ReadAll(locked / "old.png"), "older");
    }
}

// A UTF-8 path reaches the file system as it is.
TEST(ExportImages, Utf8PathsAreKept)
{
    TestSupport::TempFolder f;
    const std::string path = (f.Path() / "Schwelle \xC3\xBC.png").string();
    ASSERT_TRUE(QtKit::SaveImageByExtension(path, Picture(4, 4)));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path)));
}

// Without a printer the print goes to the PDF the user picks: one landscape page; a cancelled
// pick writes nothing.
TEST(ExportImages, PrintWithoutPrinterGoesToThePickedPdf)
{
    if (QtKit::HavePrinter())
        GTEST_SKIP() << "a printer is installed";
    TestSupport::TempFolder f;
    auto runner = std::make_shared<ExportRunner>();
    RunnerScope scope(runner);
    const std::vector<QImage> pages{Picture(400, 300)};

    runner->savePath.reset();
    EXPECT_EQ(QtKit::PrintImagesWithDialog(pages, L"Tessaryn"), QtKit::PrintOutcome::Cancelled);
    EXPECT_TRUE(std::filesystem::is_empty(f.Path()));

    const auto pdf = f.Path() / "print.pdf";
    runner->savePath = pdf.wstring();
    ASSERT_EQ(QtKit::PrintImagesWithDialog(pages, L"Tessaryn"), QtKit::PrintOutcome::Printed);
    const std::string content = ReadAll(pdf);
    EXPECT_EQ(Count(content, std::regex("/Type\\s*/Page[^s]")), 1u);
    std::smatch box;
    ASSERT_TRUE(std::regex_search(content, box, std::regex("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)")));
    EXPECT_GT(std::stod(box[1]), std::stod(box[2])) << "landscape";

    EXPECT_EQ(QtKit::PrintImagesWithDialog({QImage()}, L"Tessaryn"), QtKit::PrintOutcome::Failed);
}

// The preview runs through the dialog runner and paints the pages; nothing to show is refused.
TEST(ExportImages, PreviewRunsThroughTheRunnerAndPaints)
{
    auto runner = std::make_shared<ExportRunner>();
    RunnerScope scope(runner);
    EXPECT_TRUE(QtKit::PreviewImages({Picture(400, 300)}, L"Print preview"));
    EXPECT_EQ(runner->toolkitDialogs, 1);
    EXPECT_GE(runner->previewPaints, 1);
    EXPECT_FALSE(QtKit::PreviewImages({}, L"Print preview"));
    EXPECT_EQ(runner->toolkitDialogs, 1);
}

// The real runner opens Qt's preview window modally; closing it returns.
TEST(ExportImages, RealPreviewDialogOpensAndCloses)
{
    RunnerScope scope(std::make_shared<QtKit::QtDialogRunner>());
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->windowTitle() == "Preview";
            modal->close();
        }
    });
    timer.start(20);
    EXPECT_TRUE(QtKit::PreviewImages({Picture(200, 100)}, L"Preview"));
    EXPECT_TRUE(seen);
}
