// Drawing checked by pixels (raster canvas) and by calls (recording canvas); image files,
// printing to PDF, the clipboard and the single-instance lock.
#include "platform/RecordingCanvas.h"
#include "platform/qt/AppShell.h"
#include "platform/qt/RasterCanvas.h"
#include "tests/qt/TempFolder.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>

using namespace Tessaryn;
using Tessaryn::QtKit::RasterCanvas;

namespace {

constexpr ArgbColor kWhite = 0xFFFFFFFF;
constexpr ArgbColor kRed = 0xFFFF0000;
constexpr ArgbColor kBlue = 0xFF0000FF;
constexpr ArgbColor kGreen = 0xFF00FF00;

// One scene for both canvases: a filled rectangle, a horizontal line, a clipped fill, a label.
void DrawScene(ICanvas& c)
{
    c.SetAntiAlias(false);
    c.Clear(kWhite);
    c.FillRectangle(kRed, RectF{10, 10, 20, 10});
    c.DrawLine(Pen{kBlue, 1.0f}, PointF{0, 40.5f}, PointF{63, 40.5f});
    c.SetClip(RectF{50, 0, 14, 64});
    c.FillRectangle(kGreen, RectF{40, 50, 24, 10});  // only x >= 50 lands
    c.ResetClip();
    c.FillPolygon(kBlue, {{40, 10}, {60, 10}, {50, 30}});
    c.DrawText(L"1.00 V", Font{}, 0xFF000000, RectF{0, 0, 64, 12});
}

TEST(RasterCanvas, DrawsTheScenePixelForPixel)
{
    RasterCanvas canvas(64, 64);
    DrawScene(canvas);
    const QImage& img = canvas.Image();
    struct Probe {
        int x, y;
        ArgbColor color;
    } probes[] = {
        {15, 15, kRed},   {29, 19, kRed},   {30, 15, kWhite},  // rectangle and its right edge
        {5, 40, kBlue},   {5, 42, kWhite},                     // the line, one pixel high
        {55, 55, kGreen}, {45, 55, kWhite},                    // clipped fill
        {50, 15, kBlue},  {41, 28, kWhite},                    // triangle inside and outside
    };
    for (const Probe& p : probes)
        EXPECT_EQ(img.pixel(p.x, p.y), p.color) << p.x << "," << p.y;
    // Some text pixels are dark.
    bool dark = false;
    for (int y = 0; y < 12 && !dark; ++y)
        for (int x = 0; x < 64 && !dark; ++x)
            dark = qGray(img.pixel(x, y)) < 128;
    EXPECT_TRUE(dark);
    const SizeF size = canvas.MeasureText(L"1.00 V", Font{});
    EXPECT_GT(size.w, 10.0f);
    EXPECT_GT(size.h, 5.0f);
    EXPECT_EQ(canvas.ToArgbImage().Pixel(15, 15), kRed);
}

// The picture is handed over without a copy and reads the same as a copy, translucent pixels
// included; a picture drawn in adopted pixels starts from them.
TEST(RasterCanvas, HandsThePictureOverAndDrawsInAdoptedPixels)
{
    constexpr ArgbColor kHalfRed = 0x80FF0000;
    RasterCanvas canvas(8, 4, kHalfRed);
    canvas.FillRectangle(kBlue, RectF{0, 0, 2, 2});
    const ArgbImage copy = canvas.ToArgbImage();
    ArgbImage taken = canvas.TakeArgbImage();
    ASSERT_EQ(taken.Width(), 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(taken.Pixel(x, y), copy.Pixel(x, y)) << x << "," << y;
    EXPECT_EQ(taken.Pixel(1, 1), kBlue);
    EXPECT_EQ(qAlpha(taken.Pixel(5, 3)), 0x80);
    EXPECT_NEAR(qRed(taken.Pixel(5, 3)), 0xFF, 1);
    const ArgbColor* pixels = taken.Data();
    RasterCanvas again(RasterCanvas::Adopt{}, std::move(taken));
    again.FillRectangle(kGreen, RectF{6, 0, 2, 1});
    const ArgbImage second = again.TakeArgbImage();
    EXPECT_EQ(second.Data(), pixels);  // the same memory all along
    EXPECT_EQ(second.Pixel(1, 1), kBlue);
    EXPECT_EQ(second.Pixel(7, 0), kGreen);
    EXPECT_EQ(second.Pixel(5, 3), copy.Pixel(5, 3));
    EXPECT_TRUE(QtKit::IsOpaque(ArgbImage(33, 3, kWhite)));
    ArgbImage holed(33, 3, kWhite);
    holed.SetPixel(32, 2, kHalfRed);
    EXPECT_FALSE(QtKit::IsOpaque(holed));
}

// A picture handed over is converted back from premultiplied pixels unless every pixel is
// known to be opaque; what is known follows the last clear and the copied pictures.
TEST(RasterCanvas, HandsOverTranslucentPixelsUnpremultipliedWhateverItStartedFrom)
{
    constexpr ArgbColor kHalfRed = 0x80FF0000;
    const auto halfRed = [](ArgbColor p) { return qAlpha(p) == 0x80 && std::abs(qRed(p) - 0xFF) <= 1; };
    {
        RasterCanvas canvas(4, 4, kWhite);
        canvas.Clear(kHalfRed);
        EXPECT_TRUE(halfRed(canvas.TakeArgbImage().Pixel(2, 2)));
    }
    {
        // An opaque picture over part of a translucent canvas leaves the rest translucent.
        RasterCanvas canvas(8, 4, kHalfRed);
        canvas.CopyFrom(ArgbImage(4, 4, kWhite), true);
        const ArgbImage taken = canvas.TakeArgbImage();
        EXPECT_EQ(taken.Pixel(1, 1), kWhite);
        EXPECT_TRUE(halfRed(taken.Pixel(6, 1)));
    }
    {
        RasterCanvas canvas(4, 4, kWhite);
        canvas.CopyFrom(ArgbImage(4, 4, kHalfRed));
        canvas.FillRectangle(kBlue, RectF{0, 0, 1, 1});
        const ArgbImage taken = canvas.TakeArgbImage();
        EXPECT_TRUE(halfRed(taken.Pixel(3, 3)));
        EXPECT_EQ(taken.Pixel(0, 0), kBlue);
    }
}

// A presented picture is read shared; the one it replaces comes back for the next frame only
// when no reader holds it.
TEST(FrontBuffer, GivesBackTheReplacedPictureOnceNoOneReadsIt)
{
    FrontBuffer front;
    EXPECT_TRUE(front.Present(ArgbImage(4, 4, kRed)).IsNull());
    std::shared_ptr<const ArgbImage> reader = front.Shared();
    EXPECT_TRUE(front.Present(ArgbImage(4, 4, kBlue)).IsNull());  // the red one is still read
    EXPECT_EQ(reader->Pixel(0, 0), kRed);
    const ArgbImage spare = front.Present(ArgbImage(4, 4, kGreen));
    EXPECT_EQ(spare.Pixel(0, 0), kBlue);
    EXPECT_EQ(front.Shared()->Pixel(0, 0), kGreen);
    EXPECT_EQ(front.Copy().Pixel(0, 0), kGreen);
    EXPECT_EQ(front.Generation(), 3u);
}

TEST(RecordingCanvas, RecordsTheSameSceneAsCalls)
{
    RecordingCanvas canvas(64, 64);
    DrawScene(canvas);
    const auto fills = canvas.CallsOf("FillRectangle");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].numbers, (std::vector<float>{10, 10, 20, 10}));
    EXPECT_EQ(fills[0].color, kRed);
    EXPECT_FALSE(fills[0].antiAlias);
    EXPECT_EQ(canvas.CallsOf("FillPolygon")[0].numbers, (std::vector<float>{40, 10, 60, 10, 50, 30}));
    EXPECT_EQ(canvas.Texts(), std::vector<std::wstring>{L"1.00 V"});
    EXPECT_EQ(canvas.MeasureText(L"abcd", Font{L"x", 10.0f}).w, 24.0f);
}

TEST(ImageFiles, WriterFollowsTheExtension)
{
    TestSupport::TempFolder f;
    RasterCanvas canvas(16, 8, kRed);
    struct Case {
        const char* name;
        const char* format;
    } cases[] = {{"a.BMP", "bmp"}, {"b.bmp", "bmp"}, {"e.Bmp", "bmp"}, {"f.bmp.jpg", "jpeg"}, {"c.jpg", "jpeg"}, {"d.PNG", "png"}};
    for (const Case& c : cases) {
        const std::string path = (f.Path() / c.name).string();
        ASSERT_TRUE(QtKit::SaveImageByExtension(path, canvas.Image())) << c.name;
        QImageReader reader(QString::fromStdString(path));
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format().toStdString(), c.format) << c.name;
        EXPECT_EQ(reader.size(), QSize(16, 8));
    }
    EXPECT_FALSE(QtKit::SaveImageByExtension((f.Path() / "missing/x.BMP").string(), canvas.Image()));
}

TEST(Printing, WritesOnePdfPagePerImage)
{
    TestSupport::TempFolder f;
    const auto pdf = f.Path() / "out.pdf";
    std::vector<QImage> pages{QImage(100, 50, QImage::Format_RGB32), QImage(50, 100, QImage::Format_RGB32)};
    pages[0].fill(Qt::red);
    pages[1].fill(Qt::blue);
    ASSERT_TRUE(QtKit::PrintImages(pages, L"Tessaryn", pdf.wstring()));
    std::ifstream in(pdf, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.rfind("%PDF", 0), 0u);
    EXPECT_NE(content.find("/Count 2"), std::string::npos);
    EXPECT_FALSE(QtKit::PrintImages({}, L"Tessaryn", (f.Path() / "empty.pdf").wstring()));
}

TEST(Clipboard, TakesTextAndImages)
{
    QtKit::SetClipboardText(L"A\t1.00 V");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "A\t1.00 V");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QtKit::SetClipboardImage(image);
    EXPECT_EQ(QGuiApplication::clipboard()->image().pixel(1, 1), QColor(Qt::green).rgb());
}

TEST(SingleInstance, SecondStartIsRefusedAndRaisesTheFirst)
{
    TestSupport::TempFolder f;
    QtKit::SingleInstance first("ScopeMutex", f.Path().string());
    ASSERT_TRUE(first.Acquire());
    int raised = 0;
    ASSERT_TRUE(first.Listen([&] { ++raised; }));
    {
        QtKit::SingleInstance second("ScopeMutex", f.Path().string());
        EXPECT_FALSE(second.Acquire());
        // The knock is answered by the first instance's loop, which runs on this thread too,
        // so knock from a worker.
        bool answered = false;
        std::thread knock([&] { answered = second.RaiseFirstInstance(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 5000));
        knock.join();
        EXPECT_TRUE(answered);
    }
    QtKit::SingleInstance other("OtherName", f.Path().string());
    EXPECT_TRUE(other.Acquire());
}

TEST(SingleInstance, TheLockGoesWithItsOwner)
{
    TestSupport::TempFolder f;
    {
        QtKit::SingleInstance first("ScopeMutex", f.Path().string());
        ASSERT_TRUE(first.Acquire());
    }
    QtKit::SingleInstance again("ScopeMutex", f.Path().string());
    EXPECT_TRUE(again.Acquire());
    EXPECT_FALSE(QtKit::SingleInstance("ScopeMutex", f.Path().string()).RaiseFirstInstance(200));
}

}  // namespace
