// The GUI-thread requests of a time-domain view: clipboard text and picture, preview through
// the dialog runner, a print that cannot start.
#include "ScopeViewTestSupport.h"

#include "core/ResourceConfig.h"
#include "platform/qt/AppShell.h"
#include "platform/qt/RasterCanvas.h"
#include "views/ViewExports.h"
#include "views/ViewSurface.h"

#include <filesystem>

#include <QClipboard>
#include <QGuiApplication>
#include <QPrintPreviewDialog>

namespace Tessaryn::UI::Testing {
namespace {

// Runs print, preview, PDF and clipboard requests of a time-domain view on the calling thread and
// checks what comes out: clipboard contents, the dialogs asked for, pixels and a PDF file. The
// recording runner takes the place of the installed dialog runner, so no dialog opens and a test
// can see which ones were wanted. The fixture swaps it in before making the view and puts the old
// one back before the base teardown. Requests go through one helper that separates "handled" from
// "succeeded".
class Runner : public Kit::IDialogRunner {
public:
    void RunModal(Kit::CWindowWnd&) override {}
    int MessageBox(Kit::HWND, const std::wstring& text, const std::wstring&, Kit::UINT) override
    {
        boxes.push_back(text);
        return 0;
    }
    // No file name stands for a user who declines the dialog; the print test relies on this.
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return std::nullopt; }
    int RunToolkitDialog(ToolkitDialog kind, void* dialog) override
    {
        kinds.push_back(kind);
        // The kind says what the untyped pointer really is, so the cast is made only for a
        // preview. The title is copied during the call and the pointer is not kept.
        if (kind == ToolkitDialog::PrintPreview)
            title = static_cast<QPrintPreviewDialog*>(dialog)->windowTitle().toStdWString();
        return 0;
    }
    std::vector<std::wstring> boxes;
    std::vector<ToolkitDialog> kinds;
    std::wstring title;
};

class ExportGuiTest : public ScopeViewFixture {
protected:
    void SetUp() override
    {
        ScopeViewFixture::SetUp();
        // The call returns the runner it replaces, which TearDown needs to restore it.
        old = Kit::SetDialogRunner(runner);
        MakeView();
        std::lock_guard lock(view->ViewLock());
        view->UpdateAxesAndMarker();
    }
    void TearDown() override
    {
        Kit::SetDialogRunner(old);
        ScopeViewFixture::TearDown();
    }
    bool Run(int kind)
    {
        FileRequest request;
        request.kind = kind;
        bool ok = false;
        // The return value 0 only says that the request kind was handled; whether the job
        // succeeded comes back in ok.
        EXPECT_EQ(RunViewFileRequest(*view, request, cancel, &ok), 0);
        return ok;
    }
    std::shared_ptr<Runner> runner = std::make_shared<Runner>();
    std::shared_ptr<Kit::IDialogRunner> old;
    std::atomic<bool> cancel{false};
};

TEST_F(ExportGuiTest, ClipboardTakesTheTableAndThePicture)
{
    // A marker text: if it is still there after the failed copy, the failure left the clipboard
    // alone.
    QGuiApplication::clipboard()->setText("before");
    EXPECT_FALSE(Run(FILE_REQ_COPY_TEXT)) << "no frame, no text";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    PushFrame(0, {0.5f, -0.25f});
    ASSERT_TRUE(Run(FILE_REQ_COPY_TEXT));
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("T ")) << text.toStdString();
    // Values have eight decimals and the same five leading blanks with or without a sign, so a
    // minus widens the column.
    EXPECT_TRUE(text.contains("     0.50000000 ")) << text.toStdString();
    EXPECT_TRUE(text.contains("     -0.25000000 ")) << text.toStdString();

    ASSERT_TRUE(Run(FILE_REQ_COPY_BITMAP));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(800, 400));
}

TEST_F(ExportGuiTest, PreviewRunsThroughTheRunnerAndAPrintThatCannotStartSaysSo)
{
    ASSERT_TRUE(Run(FILE_REQ_PREVIEW));
    // Stops the test here if no dialog was asked for, since the next line indexes the list.
    ASSERT_EQ(runner->kinds.size(), 1u);
    EXPECT_EQ(runner->kinds[0], Kit::IDialogRunner::ToolkitDialog::PrintPreview);
    EXPECT_EQ(runner->title, GetResourceConfig().GetPromptText(kTextPrintPreviewTitle));
    // Without a printer the print asks for a PDF; declining prints nothing and is no failure.
    if (!QtKit::HavePrinter()) {
        // The runner's FileDialog returns no name, so the PDF offer is declined. With a printer
        // present this part is skipped and nothing gets printed.
        EXPECT_FALSE(Run(FILE_REQ_PRINT));
        EXPECT_TRUE(runner->boxes.empty());
    }
}

// Print, preview and PDF take the picture the view shows, and the picture copy the window's
// pixels: both carry the rulers, which the bitmap series' rendering leaves out.
TEST_F(ExportGuiTest, PrintPdfAndPictureCopyCarryTheRulers)
{
    // Real raster surfaces, because this test looks at pixels rather than recorded calls.
    view->SetSurfaceFactory(RasterSurfaceFactory());
    PushFrame(0, Sine(1000, 1.0f, 1.0f));
    {
        std::lock_guard lock(view->ViewLock());
        // The layout comes first: PlotRect, handed to the ruler set below, has to belong to the
        // 800 by 400 picture.
        view->LayoutPlotArea(800, 400);
        CRulerSet& set = *view->RulerSets(RULER_TIME).front();
        set.AddCursor(std::make_unique<RulerCursor>(RULER_TIME, 1));
        // Cursor positions are shares of the plot width, the same unit rulerAt takes.
        set.First()->position = 0.3f;
        set.Last()->position = 0.7f;
        set.SetPlotRect(view->PlotRect());
    }
    DrawFrame();
    const RectF plot = view->PlotRect();
    const QColor ruler = QColor::fromRgba(view->XAxes().front()->Argb());
    // A dashed line in the ruler's colour down the plot at that share of its width.
    auto rulerAt = [&](const QImage& image, float share) {
        const int x = int(plot.x + share * plot.w);
        int hits = 0;
        // Looks at three columns to absorb rounding of x. The line is dashed, so hits worth a
        // quarter of the plot height are enough: more than 80 for a plot 320 high.
        for (int y = int(plot.y); y < int(plot.y + plot.h) && y < image.height(); ++y)
            for (int dx = -1; dx <= 1; ++dx)
                hits += image.pixelColor(x + dx, y).rgb() == ruler.rgb() ? 1 : 0;
        return hits > int(plot.h) / 4;
    };
    const QImage shown = QtKit::ToQImage(ComposedImage(*view));
    ASSERT_EQ(shown.size(), QSize(800, 400));
    EXPECT_TRUE(rulerAt(shown, 0.3f) && rulerAt(shown, 0.7f)) << "print, preview and PDF";
    // The counter-check: the same cursor is absent here, so the test above cannot be satisfied by
    // the trace or the grid.
    EXPECT_FALSE(rulerAt(QtKit::ToQImage(view->RenderToBitmap()), 0.3f)) << "the bitmap series";

    ASSERT_TRUE(Run(FILE_REQ_COPY_BITMAP));
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_TRUE(rulerAt(copied, 0.3f) && rulerAt(copied, 0.7f)) << "the picture copy";

    const auto pdf = std::filesystem::temp_directory_path() / "tessaryn-rulers-test.pdf";
    FileRequest request;
    request.kind = FILE_REQ_PDF;
    request.path = pdf.string();
    bool ok = false;
    ASSERT_EQ(RunViewFileRequest(*view, request, cancel, &ok), 0);
    EXPECT_TRUE(ok);
    // Only checks that something was written; the rulers were already checked in the composed
    // picture.
    EXPECT_GT(std::filesystem::file_size(pdf), 0u);
    std::filesystem::remove(pdf);
}

} // namespace
} // namespace Tessaryn::UI::Testing
