/*
 * Shows the reference wave and probe libraries with sample entries and opens the edit dialog of
 * one entry by simulated clicks. The reference dialog works on the running program's store, so its
 * entry sets the real channels and waves aside, fills in samples, and puts the real ones back in
 * the finish step. The probe dialog is handed its own list, so that entry has nothing to restore.
 */
#include "tour/LibraryDialogsTour.h"

#include "core/ScopeStateStore.h"
#include "files/ProbeDialog.h"
#include "files/ReferWaveDialog.h"

#include <map>
#include <memory>

namespace Tessaryn {
namespace {

ReferenceWave Wave(const wchar_t* name, int32_t number, uint32_t colour)
{
    ReferenceWave w;
    w.name = name;
    w.number = number;
    w.colour = colour;
    w.samples = {1, 0, 2, 0};
    // Both sizes are the number of values given in `samples`; change them together.
    w.byteCount = w.bufferSize = 4;
    return w;
}

// A click and a double click on a library entry, as a user opens its edit dialog.
void EditLibraryEntry(Kit::CWindowWnd& dialog, int index)
{
    auto* window = dynamic_cast<LibraryTreeDialog*>(&dialog);
    auto* library = window ? window->FindControlAs<Kit::CTreeNodeUI>(L"TreeLibrary") : nullptr;
    // An index past the end gives no node, and then nothing is clicked.
    Kit::CTreeNodeUI* node = library && index < library->GetCountChild() ? library->GetChildNode(index) : nullptr;
    if (!node || !node->GetTreeView()) {
        return;
    }
    node->GetTreeView()->UserClickNode(node);
    node->GetTreeView()->UserDoubleClickNode(node);
}

// What the reference entry changed in the running program's store, put back afterwards.
struct SavedReferenceState {
    ChannelSettings channels{};
    std::map<int32_t, ReferenceWave> waves;
};

}  // namespace

void TourSetUpReferenceStore(ScopeStateStore& store)
{
    auto channels = store.GetSection<STORE_CHANNELS>();
    // The first three channels get range code 10; the fourth gets 0, which the logic view's tour
    // treats as off.
    for (int c = 0; c < 4; ++c) channels[std::size_t(c)].rangeCode = c == 3 ? 0 : 10;
    store.SetSection<STORE_CHANNELS>(channels);
    // The waves are reached only inside this callback, here and in the entry below, though the
    // queues themselves go unused.
    store.WriteChannelFrames([&store](ChannelFrameQueues&) {
        auto& waves = store.ReferenceWaves();
        // Two waves share the name "A" and differ by number, and the numbers do not follow the key
        // order.
        waves[10000] = Wave(L"A", 2, 0xFF0000FF);
        waves[10001] = Wave(L"Motor", 1, 0xFFFF0000);
        waves[10002] = Wave(L"A", 3, 0xFF008000);
        waves[10001].shown = 1;
    });
}

ProbeList TourUserProbes()
{
    return {ProbeRecord{100, 8, L"Zange 20A", L"Ampere", L"A", L"Current clamp, 20 A range", L"10.0", L"0.0", 10.0,
                        0.0},
            ProbeRecord{101, 3, L"x1(2)", L"Volt", L"V", L"", L"1.0", L"0.0", 1.0, 0.0}};
}

void AddLibraryDialogTourEntries(QtKit::ScreenshotTour& tour)
{
    // Shared by the prepare and finish steps, which run after this function has returned.
    auto saved = std::make_shared<SavedReferenceState>();
    QtKit::TourEntry reference;
    reference.name = "reference-library";
    reference.grabMainWindow = false;
    reference.prepare = [saved](QtKit::TourContext& context) {
        ScopeStateStore& store = GetScopeStateStore();
        saved->channels = store.GetSection<STORE_CHANNELS>();
        // The saved map is empty at this point, so the swap also empties the store's and the
        // dialog lists only the samples.
        store.WriteChannelFrames([&](ChannelFrameQueues&) { saved->waves.swap(store.ReferenceWaves()); });
        TourSetUpReferenceStore(store);
        RunReferenceWaveDialog(store, context.MainWindow().GetHWND());
        return true;
    };
    reference.answer = [](Kit::CWindowWnd& dialog, int depth) {
        // Only the library dialog itself, at depth 0, is clicked; the edit dialog it opens is not.
        if (depth == 0) EditLibraryEntry(dialog, 1);  // the checked wave: the others are locked
    };
    reference.finish = [saved](QtKit::TourContext&) {
        ScopeStateStore& store = GetScopeStateStore();
        store.WriteChannelFrames([&](ChannelFrameQueues&) {
            // Swap first, then clear: this drops the samples, not the real waves, and leaves the
            // saved map empty for another run.
            store.ReferenceWaves().swap(saved->waves);
            saved->waves.clear();
        });
        store.SetSection<STORE_CHANNELS>(saved->channels);
    };
    tour.Add(std::move(reference));

    QtKit::TourEntry probes;
    probes.name = "probe-library";
    probes.grabMainWindow = false;
    probes.prepare = [](QtKit::TourContext& context) {
        RunProbeDialog(TourUserProbes(), context.MainWindow().GetHWND());
        return true;
    };
    probes.answer = [](Kit::CWindowWnd& dialog, int depth) {
        if (depth == 0) EditLibraryEntry(dialog, 0);
    };
    tour.Add(std::move(probes));
}

}  // namespace Tessaryn
