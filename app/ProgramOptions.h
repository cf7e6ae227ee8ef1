#pragma once
// The program's command line and the instruments it offers at start-up.
//
//   Tessaryn [--simulator [FILE.ini]] [--screenshot FILE.png] [ExeReboot]
//
// The simulated instrument is offered when --simulator is given or cfg_internal.ini says
// [USB] Simulator=1; its signals come from the INI file named after --simulator, else from
// [USB] SimulatorIni=, else they are the demo signals.
#include <filesystem>
#include <string>
#include <vector>

namespace Tessaryn {

struct ProgramOptions {
    bool simulator = false;
    std::filesystem::path simulatorIni; // absolute; empty: none given on the command line
    std::string screenshot;
    bool help = false;
};

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

// The usage text of --help.
const char* ProgramUsage();

// Reads the [USB] settings of cfg_internal.ini, gives the libusb backend its ids and registers
// the simulated instrument when the options or the settings ask for it, with the signals of
// its INI file. Returns a message for the user when that file cannot be read or parsed (the
// demo signals are used then); empty when all is well.
std::string SetUpInstruments(const ProgramOptions& options, const std::filesystem::path& cfgInternalIni);

} // namespace Tessaryn
