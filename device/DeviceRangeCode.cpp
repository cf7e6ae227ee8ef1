/*
 * Turns a channel's range code and probe into a row of the 21-row device tables.
 * ChannelDeviceRange reads both from the device's settings, has a user probe resolved to its base
 * kind, maps the pair and clamps the result, so callers that index a table should go through it
 * rather than the bare mapping.
 */
#include "device/DeviceRangeCode.h"

#include <glog/logging.h>

#include "core/ScopeStateStore.h"
#include "device/ScopeDevice.h"

namespace Tessaryn {

namespace {
// Moves a result off rows 14 and 18: with step 1, 14 becomes 15 and 18 becomes 19.
int SkipUnused(int code, int step) { return (code == 14 || code == 18) ? code + step : code; }
} // namespace

int DeviceRangeCode(int k, int r)
{
    // Range codes 34 to 46 are settled here for every probe kind, so the switch on k below sees
    // only the remaining codes.
    switch (r) {
    case 34: return 0;
    case 35: return 1;
    case 36: return 8;
    case 37: return 9;
    case 38: return 10;
    case 39: return (k == 9 || k == 10) ? 8 : 11;
    case 40: return (k == 9 || k == 10) ? 9 : 12;
    case 41: return (k == 9 || k == 10) ? 10 : 13;
    case 42: return k == 11 ? 8 : (k == 9 || k == 10) ? 11 : 15;
    case 43: return k == 11 ? 9 : (k == 9 || k == 10) ? 12 : 16;
    case 44: return k == 11 ? 10 : k == 10 ? 13 : 17;
    case 45: return k == 11 ? 11 : 19;
    case 46: return k == 11 ? 12 : 20;
    default: break;
    }
    switch (k) {
    case 0: return SkipUnused(r + 6, 1);
    case 1: return SkipUnused(r + 4, 1);
    case 2: return SkipUnused(r + 3, 1);
    // Small codes can go negative here: r = 3 gives -1, which ClampDeviceRange turns into 0.
    case 4: return (r >= 11 && r <= 13) ? r - 3 : r - 4;
    case 5:
        if (r == 12 || r == 13) return r - 4;
        if (r == 15 || r == 16 || r == 17 || r == 20 || r == 21 || r == 24 || r == 25) return r - 5;
        if (r == 19 || r == 23) return r - 6;
        return r;
    case 6:
        if ((r >= 19 && r <= 21) || (r >= 26 && r <= 28)) return r - 11;
        if (r >= 23 && r <= 25) return r - 12;
        if (r == 29 || r == 30) return r - 10;
        return r;
    case 7:
        if (r >= 23 && r <= 28) return r - 15;
        if (r >= 29 && r <= 31) return r - 14;
        if (r == 32 || r == 33) return r - 13;
        return r;
    default:
        return r;
    }
}

int ProbeKindOf(const CScopeDevice& device, int channel)
{
    // The mask keeps the index within 0-3, so channel 4 reads channel 0's settings.
    const int probe = device.channelSettings[static_cast<size_t>(channel & 3)].probeIndex;
    if (probe < kFirstUserProbeIndex) {
        return probe;
    }
    const UserProbeEntry* entry = device.Store().FindUserProbe(probe);
    return entry ? entry->baseKind : probe;
}

int ClampDeviceRange(int code)
{
    if (code >= 0 && code < kDeviceRangeCount) {
        return code;
    }
    const int clamped = code < 0 ? 0 : kDeviceRangeCount - 1;
    LOG(WARNING) << "device range code " << code << " is outside the tables; using " << clamped;
    return clamped;
}

int ChannelDeviceRange(const CScopeDevice& device, int channel)
{
    const int r = device.channelSettings[static_cast<size_t>(channel & 3)].rangeCode;
    return ClampDeviceRange(DeviceRangeCode(ProbeKindOf(device, channel), r));
}

} // namespace Tessaryn
