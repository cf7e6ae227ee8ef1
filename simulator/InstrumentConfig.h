#pragma once
// What the simulated instrument is told to do: pacing, identity and one signal per channel.
// Set from test code, or read from an INI file:
//
//   [Instrument]
//   Pacing=wallclock            ; or "free": captures complete at the next status poll
//   FirmwareVersion=01020304    ; the eight hex digits the program shows
//   DeviceName=EZ-USB
//   Seed=7                      ; default seed of every channel's noise
//   [ChannelA]                  ; ChannelB, ChannelC, ChannelD likewise
//   Signal=sine                 ; see SignalGenerator.h for the menu
//   Amplitude=1.0  Offset=0  Frequency=1000  Phase=0  Duty=0.5  Noise=0.01  Seed=3
//   BitRate=9600  Payload=48 65 6C 6C 6F  (or Text=Hello)  Address=0x50
//   Low=0  High=3.3  GapBits=16
//   Probe=1                     ; factor of the probe hanging on the input (x1 = 1)
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "simulator/SignalGenerator.h"

namespace Tessaryn::Simulator {

enum class Pacing { WallClock, FreeRunning };

struct ChannelSetup {
    SignalSpec signal;
    double probeFactor = 1.0;
};

struct InstrumentConfig {
    Pacing pacing = Pacing::FreeRunning;
    std::array<uint8_t, 4> firmwareVersion = {0x04, 0x03, 0x02, 0x01}; // status bytes 108-111
    std::string deviceName = "EZ-USB";
    uint16_t hardwareId = 0x1023;  // status bytes 0-1
    std::array<ChannelSetup, 4> channels;
    // Free-running pacing: status polls that still report a capture or read-back as busy.
    int captureLatencyPolls = 1;
    int calibrationLatencyPolls = 1;

    // The signals the program shows when started with --simulator and no INI file.
    static InstrumentConfig Demo();
};

// Reads INI text over the given configuration; unknown keys are ignored. False, with a
// message naming the line, when a value does not parse (the other lines still apply).
bool ParseInstrumentConfig(std::string_view text, InstrumentConfig& config, std::string* error);
bool LoadInstrumentConfig(const std::filesystem::path& path, InstrumentConfig& config,
                          std::string* error);

} // namespace Tessaryn::Simulator
