#pragma once
// The processing stage of the spectrum analysis. For every frame it takes the newest block
// of each channel that is on, derives the selected math channels (fixed operations and user
// formulas), windows and transforms every source, converts the amplitudes into the chosen
// unit, tracks a display range per source, runs the spectrum measurements, stores the result
// set in the store and announces it with MSG_SPECTRUM_READY.
#include "analysis/FftCore.h"
#include "analysis/SpectrumFrame.h"
#include "analysis/SpectrumMeasure.h"
#include "core/ChannelValueRecord.h"
#include "core/FftSettings.h"
#include "core/IThread.h"
#include "core/Subscriber.h"
#include "core/WaveBlock.h"
#include "math/FormulaMachine.h"
#include "math/MathChannelSelection.h"

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace Tessaryn {

class COscControl;
class ScopeStateStore;

// The frequency span in MHz of an FFT range index 0-16 (20 MHz down to 100 Hz); 80 otherwise.
float FrequencySpanValue(int fftRangeIndex);

class CFftDataPorcess : public CSubscriber, public CIThread {
public:
    // A stage on the process-wide hub and store, or on the given ones (tests).
    explicit CFftDataPorcess(COscControl* hub = nullptr, ScopeStateStore* store = nullptr);
    ~CFftDataPorcess() override;

    int OnMessage(const OscMessage* message) override;

    // Replays: recompute from the store's newest frame on the calling thread.
    void RecomputeNow();

    // For the main window and tests.
    bool MeasurementsPresent() const;
    std::map<int, SpectrumRange> PersistentRanges() const;

protected:
    void OnProcess() override;
    void OnStart() override;
    void OnStop() override;

private:
    void LoadSettings();
    void BuildFormulaChannels();
    void ReloadSpectrumMeasureList(bool removal);
    void CopyChannelFrames(const std::array<std::deque<WaveBlock>, 4>& queues);
    void BuildMathSources();
    bool EvaluateUserFormula(int formulaId, float* out, int slot);
    bool FormulaInputsReady(int formulaId) const;
    void ComputeSpectra();
    void ComputeSource(int id, ChannelSource& source);
    void TrackSpectrumRange(int id, int count, const float* values);
    void ClearInputs();
    COscControl& Hub() const;
    ScopeStateStore& Store() const;

    COscControl* hub_;
    ScopeStateStore* store_;
    mutable std::recursive_mutex mutex_;  // inputs, ranges, settings and the computation
    FormulaDataBlock formulaBlock_;
    bool builtinsReady_ = false;
    SpectrumFrame input_;
    FftSettings settings_;
    int windowInUse_ = 1;
    FftWindowCache windowCache_;  // the window's coefficients, kept from frame to frame
    bool paired_ = false;
    ChannelSettings channels_{};
    std::map<int, SpectrumRange> ranges_;
    CSpectrumMeasure measure_;
    bool measurementsPresent_ = false;
    bool measuring_ = true;  // false while an export recomputes (its values are not measured)
    std::vector<MeasureItem> measureList_;
    std::vector<MathChannelSelection> mathChannels_;
    int displayMode_ = 0;
    std::map<int, std::set<int>> formulaChannels_;
};

} // namespace Tessaryn
