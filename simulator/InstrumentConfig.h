#pragma once
// What the simulated instrument is told to do: pacing, identity and one signal per channel.
// Set from test code, or read from an INI file (simulator/simulator-example.ini shows every key
// with its range):
//
//   [Instrument]     Pacing (wallclock, or free: captures complete at the next status poll),
//                    FirmwareVersion (the eight hex digits the program shows), HardwareId,
//                    DeviceName, Seed (the seed of the noise of every channel without a
//                    Seed of its own)
//   [ChannelA]       (ChannelB, ChannelC, ChannelD likewise) Signal (see SignalGenerator.h),
//                    Amplitude, Offset, Frequency, Phase, Duty, Noise, Seed, BitRate, Payload
//                    (hex bytes) or Text (in double quotes to keep spaces at its ends),
//                    Address, Low, High, GapBits, Probe (the factor of the probe on the
//                    input); Amplitude and Duty may be a list, one value per period in turn
//   [Failures]       how the instrument fails, to see how the program copes:
//                    StopAnsweringAfter, UnplugAfter (seconds after the program first opens
//                    it), FailTransfers bulk transfers on FailEndpoint (0: any) after FailSkip
//                    have gone through fail at once (FailMode=error) or never complete
//                    (timeout), Stuck=1 never reports a capture ready
// Comments are whole lines starting with ";" or "#". A version mismatch is FirmwareVersion=
// with a version the program does not expect. Only a regular file of at most 1 MiB is read.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// A line of a settings file that is not used, and why.
struct SettingsProblem {
    int line = 0;
    std::string text;   // the line, trimmed
    std::string reason;
};

// Reads INI text over the given configuration: every line that can be used is applied, every
// other one (an unknown section or key, a key before any section, a value that does not parse
// or is out of its range) is left out, its key keeping the value it had, and listed in line
// order. A UTF-8 byte-order mark is skipped.
std::vector<SettingsProblem> ParseInstrumentSettings(std::string_view text, InstrumentConfig& config);
// The problems one a line each: "FILE:LINE: text: reason", or "line LINE: ..." without a file;
// the first 20, then "and N more". Long lines are shortened, and control characters and bytes
// that are no UTF-8 are written as escapes (\x1B), so the text is safe for a terminal.
std::string SettingsProblemsText(const std::vector<SettingsProblem>& problems, const std::string& file);
// The same as one call: false, with the problems' text, when a line was left out.
bool ParseInstrumentConfig(std::string_view text, InstrumentConfig& config, std::string* error);
// The whole file; false, saying why, for anything but a regular file (a folder, a pipe, a
// device: never read nor waited on), a file over 1 MiB or one that cannot be read.
bool ReadSettingsText(const std::filesystem::path& path, std::string& text, std::string* error);
bool LoadInstrumentConfig(const std::filesystem::path& path, InstrumentConfig& config,
                          std::string* error);

// The settings of a file as the program takes them: the file over the demo signals, with a
// message naming the lines left out and the lines of one bus that do not line up (they differ
// in what their timing depends on); or, when the file cannot be read, the demo signals and a
// message saying why.
struct SimulatorSettings {
    InstrumentConfig config = InstrumentConfig::Demo();
    std::string error; // empty when the file was taken whole
};
SimulatorSettings ReadSimulatorSettings(const std::filesystem::path& path);

} // namespace Tessaryn::Simulator
