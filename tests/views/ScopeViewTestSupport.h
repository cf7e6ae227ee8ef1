/*
 * Lets a time-domain view run without a window: what it paints is recorded as calls that a test
 * looks up by canvas size, call name or colour. MakeView installs the surface factory and a fixed
 * text measurer before it lays out the plot; PushFrame puts samples into the store, and DrawFrame
 * has the view prepare and paint them under its lock. The panel and dialog doubles keep what was
 * set on them in public fields. SetUp comes first, since it binds the GUI thread and sets the
 * channels.
 */
#pragma once
// A time-domain view on its own store and hub, drawing on recording canvases, and doubles of
// its panels and dialog.
#include "core/OscControl.h"
#include "core/ScopeStateStore.h"
#include "platform/RecordingCanvas.h"
#include "platform/kit/MessageDispatcher.h"
#include "views/ScopeView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tessaryn::UI::Testing {

// Reached only when a test is failing, so its length costs a passing run nothing.
inline constexpr auto kGenerous = std::chrono::seconds(10);

// Waits (without handling window messages) until pred holds; false after kGenerous.
inline bool WaitUntil(const std::function<bool()>& pred)
{
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + kGenerous;
    while (!pred()) {
        // The condition is tested before the clock, so one that already holds returns true without
        // a wait.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Every surface a view draws on, kept so the test can read what went where.
class RecordingSurfaces {
public:
    // The returned function keeps a pointer to this object, which must therefore outlive every
    // view that may still ask for a surface.
    SurfaceFactory Factory()
    {
        return [this](int w, int h) -> std::unique_ptr<IViewSurface> {
            // The canvas is shared by the surface and the list, so its recorded calls stay
            // readable after the view has dropped the surface.
            auto canvas = std::make_shared<RecordingCanvas>(w, h);
            std::lock_guard lock(mutex_);
            canvases_.push_back(canvas);
            return std::make_unique<Surface>(canvas);
        };
    }
    // The newest canvas of the size.
    std::shared_ptr<RecordingCanvas> Last(int w, int h) const
    {
        std::lock_guard lock(mutex_);
        // The search runs from the back, so after a view has replaced a surface by one of equal
        // size the stale canvas is not returned.
        for (auto it = canvases_.rbegin(); it != canvases_.rend(); ++it) {
            if ((*it)->Width() == w && (*it)->Height() == h) {
                return *it;
            }
        }
        // Null means that no surface of exactly this size was made; callers that dereference the
        // result rely on a layout of that size.
        return nullptr;
    }
    // Every canvas of the size, oldest first.
    std::vector<std::shared_ptr<RecordingCanvas>> All(int w, int h) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<RecordingCanvas>> out;
        for (const auto& c : canvases_) {
            if (c->Width() == w && c->Height() == h) out.push_back(c);
        }
        return out;
    }
    // Every canvas, oldest first.
    std::vector<std::shared_ptr<RecordingCanvas>> Canvases() const
    {
        std::lock_guard lock(mutex_);
        // The list is copied under the lock, so the caller can walk it while a view adds canvases.
        return canvases_;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return canvases_.size();
    }

private:
    struct Surface : IViewSurface {
        explicit Surface(std::shared_ptr<RecordingCanvas> c) : canvas(std::move(c)) {}
        ICanvas& Canvas() override { return *canvas; }
        // The image is plain opaque white of the right size; recorded calls are not rendered into
        // it.
        ArgbImage TakeImage() override { return ArgbImage(canvas->Width(), canvas->Height(), 0xFFFFFFFF); }
        std::shared_ptr<RecordingCanvas> canvas;
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<RecordingCanvas>> canvases_;
};

// The measurement panel's list: row 0 is the fixed row.
class MeasurePanelDouble : public IMeasureResultPanel {
public:
    void Show(bool show) override { shown = show; }
    bool IsShown() const override { return shown; }
    void Move(Kit::RECT rc) override { place = rc; }
    bool HasList() const override { return true; }
    int GetCurSel() const override { return selection; }
    int GetCount() const override { return int(rows.size()); }
    void SelectItem(int row) override { selection = row; }
    bool RemoveAt(int row) override
    {
        // A row outside the list is refused and nothing changes; otherwise the rows below move up
        // by one.
        if (row < 0 || row >= int(rows.size())) return false;
        rows.erase(rows.begin() + row);
        return true;
    }
    void AppendRow() override { rows.emplace_back(25); }
    // Results are written by the view's result pacer: Text and writes read them from the test.
    void SetText(int row, int index, const std::wstring& text) override
    {
        std::lock_guard lock(mutex);
        // Counted before the range check, so a write to a row that has been removed counts too,
        // though it stores nothing.
        ++writes;
        if (row >= 0 && row < int(rows.size()) && index >= 0 && index < 25) rows[std::size_t(row)][std::size_t(index)] = text;
    }
    // A column owns three consecutive texts and shows the first: column 2 reads index 6, and
    // column 8 reads index 24, the last of the 25.
    std::wstring GetCellText(int row, int column) const override { return Text(row, 3 * column); }
    std::wstring Text(int row, int index) const
    {
        std::lock_guard lock(mutex);
        // A missing row reads as empty text; the index is not checked and must lie in 0 to 24.
        if (row < 0 || row >= int(rows.size())) return L"";
        return rows[std::size_t(row)][std::size_t(index)];
    }
    int Writes() const
    {
        std::lock_guard lock(mutex);
        return writes;
    }
    mutable std::mutex mutex;
    int writes = 0;
    bool shown = false;
    Kit::RECT place{};
    int selection = -1;
    // The fixed row exists from the start, so GetCount is 1 before anything is appended.
    std::vector<std::vector<std::wstring>> rows{std::vector<std::wstring>(25)};
};

class DecodePanelDouble : public IDecodePanel {
public:
    void Show(bool show) override { shown = show; }
    bool IsShown() const override { return shown; }
    void Move(Kit::RECT) override {}
    int CurrentChannel() const override { return current; }
    // The channel is used directly as an index and must be 0 to 3.
    void SetChannelTabProtocol(int protocol, int channel) override { protocols[std::size_t(channel)] = protocol; }
    void SelectChannelTab(int channel) override { current = channel; }
    void DisableChannelTab(int channel, int) override { disabled[std::size_t(channel)] = true; }
    void FillRows(int protocol, const DecodedPackets& packets, int) override
    {
        filledProtocol = protocol;
        filledRows = int(packets.size());
    }
    bool shown = false;
    int current = 0;
    std::array<int, 4> protocols{};
    std::array<bool, 4> disabled{};
    // Here and in filledRows, -1 means that FillRows was not called, which keeps it apart from
    // protocol 0 and from an empty packet list.
    int filledProtocol = -1;
    int filledRows = -1;
};

class MeasureDialogDouble : public IMeasureDialog {
public:
    // Runs in place of the modal loop; a test can replace it to act while the dialog would be open
    // and to choose the result.
    std::function<int()> onShow = [] { return 1; };
    void SetMode(int m) override { mode = m; }
    void SetChannelList(std::vector<int> c) override { channels = std::move(c); }
    void SetTitle(const std::wstring&) override {}
    int ShowModal(Kit::HWND) override { return onShow(); }
    std::wstring GetChannelText() const override { return L"A"; }
    std::wstring GetTypeText() const override { return L"Frequency"; }
    std::wstring GetPartText() const override { return L"1"; }
    MeasureItem GetItem() const override { return MeasureItem{0, 0, 0, 5, 0}; }
    int mode = -1;
    std::vector<int> channels;
};

// A sine of the given amplitude and cycles over n samples.
inline std::vector<float> Sine(int n, float amplitude, float cycles)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Dividing by n leaves the last sample one step short of the full cycle: with n = 1000 and
        // one cycle, sample 250 is the peak and sample 999 is just below zero.
        v[std::size_t(i)] = amplitude * std::sin(6.2831853f * cycles * float(i) / float(n));
    }
    return v;
}

class ScopeViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kit::MessageDispatcher::Instance().BindGuiThread();
        ChannelSettings channels;
        // The section is read, changed and written back, so fields not set here keep the values
        // the store gave them.
        store.GetSection<STORE_CHANNELS>(channels);
        for (auto& c : channels) {
            c.rangeCode = 0;
            c.timeBaseIndex = 12;
        }
        channels[0].rangeCode = 14; // A on, +-4 V
        store.SetSection<STORE_CHANNELS>(channels);
    }
    void TearDown() override
    {
        // The view goes first, then the queue is emptied: the dispatcher is shared by the whole
        // process, and leftovers would otherwise be handled in the next test.
        view.reset();
        Kit::MessageDispatcher::Instance().ProcessPending();
    }

    void MakeView(int width = 800, int height = 400)
    {
        // The view gets id 1, the id that file requests and measurements in the tests use to
        // address it.
        view = std::make_unique<CScopeView>(1, 0, store, hub);
        view->SetSurfaceFactory(surfaces.Factory());
        view->SetTextMeasurer([](const std::wstring& text, const Font&) {
            return SizeF{6.0f * float(text.size()), 12.0f};
        });
        // The layout is called with the view lock held by the caller, as are the calls in
        // DrawFrame.
        std::lock_guard lock(view->ViewLock());
        view->LayoutPlotArea(width, height);
    }

    void SwitchChannels(std::initializer_list<std::pair<int, int>> codes)
    {
        ChannelSettings channels;
        store.GetSection<STORE_CHANNELS>(channels);
        for (auto [c, code] : codes) {
            channels[std::size_t(c)].rangeCode = code;
        }
        // Written once after all codes are set, so the store gets a single change; channels not
        // listed keep their range.
        store.SetSection<STORE_CHANNELS>(channels);
    }

    void PushFrame(int channel, const std::vector<float>& samples, int capacity = -1)
    {
        // A negative capacity stands for the sample count, so 1000 samples arrive as a full frame
        // of 1000; a larger capacity gives a partly filled one.
        store.PushChannelPiece(channel, samples.data(), int32_t(samples.size()),
                               capacity < 0 ? int32_t(samples.size()) : capacity, true);
    }

    // Prepares and draws the current frame; returns the canvas of the whole picture.
    std::shared_ptr<RecordingCanvas> DrawFrame()
    {
        // Held over all three calls, so a message delivered on another thread cannot change the
        // view between preparing, painting and reading the area.
        std::lock_guard lock(view->ViewLock());
        view->PrepareDisplayData();
        view->Redraw();
        const RectF area = view->DrawingArea();
        return surfaces.Last(int(area.w), int(area.h));
    }

    // Polylines drawn in the colour.
    static std::vector<CanvasCall> Lines(const RecordingCanvas& canvas, ArgbColor colour)
    {
        std::vector<CanvasCall> out;
        for (const auto& call : canvas.CallsOf("DrawLines")) {
            // The match is exact and includes alpha, so the same hue at another opacity is left
            // out.
            if (call.color == colour) out.push_back(call);
        }
        return out;
    }

    // The view is declared last and so destroyed first; it refers to the store and the hub, and
    // its factory to the surfaces.
    ScopeStateStore store;
    COscControl hub;
    RecordingSurfaces surfaces;
    std::unique_ptr<CScopeView> view;
};

} // namespace Tessaryn::UI::Testing
