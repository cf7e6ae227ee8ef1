#pragma once
// What the wave data file needs from the main window. The main window implements it; the
// file code never sees a window. All four are called on the thread that runs the save or the
// load, with the run cycle stopped.
#include "files/ProbeRecord.h"
#include "files/ViewLayoutRecords.h"

namespace Tessaryn {

class IWaveFileHost {
public:
    virtual ~IWaveFileHost() = default;

    // A fresh snapshot of the current display mode's view layout (what the save writes).
    virtual ViewLayoutRecord SaveLayoutRecord() = 0;

    // A copy of the user probe list (what the save writes, and what a file without probes
    // hands back to ApplyLoadedSettings).
    virtual ProbeList UserProbes() = 0;

    // Replaces the saved layout record with the loaded one (already checked with
    // CheckViewLayoutRecord); the caller restores the views from it afterwards.
    virtual void TakeLoadedLayout(ViewLayoutRecord layout) = 0;

    // After the store holds the loaded sections: keeps STORE_CHANNELS and STORE_TRIGGER,
    // takes the probe list as its user probe list, rebuilds the probe and range choices and
    // writes the two sections back.
    virtual void ApplyLoadedSettings(const ProbeList& probes) = 0;
};

} // namespace Tessaryn
