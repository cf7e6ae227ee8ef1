#pragma once
// The device range code 0-20 of a channel: the row of the relay and calibration tables that
// a range code and probe select.
namespace Tessaryn {

class CScopeDevice;

inline constexpr int kDeviceRangeCount = 21;

// The table mapping (probe kind, RangeCode) to a device code, without any bound: kinds and
// codes the channel panel never offers can give codes above 20.
int DeviceRangeCode(int probeKind, int rangeCode);

// The probe kind of a channel: its probe index, or a user probe's base kind (the index
// itself when the probe library has no entry for it).
int ProbeKindOf(const CScopeDevice& device, int channel);

// The device code of a channel's current range and probe, held to the tables' rows 0-20:
// a code outside them is taken as the nearest row and logged.
int ChannelDeviceRange(const CScopeDevice& device, int channel);
int ClampDeviceRange(int deviceCode);

} // namespace Tessaryn
