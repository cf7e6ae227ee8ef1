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
//   [Failures]                  ; how the instrument fails, to see how the program copes
//   StopAnsweringAfter=5        ; seconds after the program first opens it: transfers hang
//   UnplugAfter=10              ; seconds after the program first opens it: unplugged
//   FailTransfers=3             ; that many bulk transfers fail ...
//   FailEndpoint=0x86           ; ... on this endpoint (0 or missing: any endpoint) ...
//   FailSkip=100                ; ... after this many have gone through ...
//   FailMode=error              ; ... at once ("error") or never completing ("timeout")
//   Stuck=1                     ; the instrument never reports a capture ready
// A version mismatch is FirmwareVersion= with a version the program does not expect.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "simulator/SignalGenerator.h"

namespace Tessaryn::Simulator {

enum class Pacing { WallClock, FreeRunning };

enum class TransferFailure {
    Timeout, // the transfer never completes (until it is cancelled)
    Error,   // the transfer completes at once with failure
};

// Failures switched on from the start (the same switches tests reach through calls).
struct FailureSetup {
    // Seconds from the first time the program opens the instrument; negative: never.
    double stopAnsweringAfter = -1.0; // from then on every bulk transfer hangs
    double unplugAfter = -1.0;        // then the instrument is unplugged
    int failTransfers = 0;            // bulk transfers that fail ...
    uint8_t failEndpoint = 0;         // ... on this endpoint (0: any) ...
    int failSkip = 0;                 // ... after this many have gone through
    TransferFailure failMode = TransferFailure::Error;
    bool stuck = false;               // never reports a capture ready
};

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
    FailureSetup failures;

    // The signals the program shows when started with --simulator and no INI file.
    static InstrumentConfig Demo();
};

// Reads INI text over the given configuration; unknown keys are ignored. False, with a
// message naming the line, when a value does not parse (the other lines still apply).
bool ParseInstrumentConfig(std::string_view text, InstrumentConfig& config, std::string* error);
bool LoadInstrumentConfig(const std::filesystem::path& path, InstrumentConfig& config,
                          std::string* error);

// The settings of a file as the program takes them: the file over the demo signals, or, when
// the file cannot be read or a line does not parse, the demo signals and a message saying why.
struct SimulatorSettings {
    InstrumentConfig config = InstrumentConfig::Demo();
    std::string error; // empty when the file was taken whole
};
SimulatorSettings ReadSimulatorSettings(const std::filesystem::path& path);

} // namespace Tessaryn::Simulator
