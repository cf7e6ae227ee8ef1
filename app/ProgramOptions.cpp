/*
 * Turns the command line into options and then, with the USB settings, decides whether a simulated
 * instrument is offered and which signals it gets. Parsing is one pass that ignores arguments it
 * does not know. SetUpInstruments takes the parsed options, and its INI path from the command line
 * wins over the one in the settings.
 */
#include "app/ProgramOptions.h"

#include "device/UsbSettings.h"
#include "simulator/SimulatedInstrument.h"

namespace Tessaryn {

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments)
{
    ProgramOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--simulator") {
            options.simulator = true;
            // An optional settings file follows; options and the restart marker are not one.
            if (i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-' &&
                arguments[i + 1] != "ExeReboot") {
                std::error_code ec;
                const std::filesystem::path file(arguments[++i]);
                // Absolute, so that a restart from another folder still finds it.
                const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
                options.simulatorIni = ec ? file : absolute;
            }
        } else if (a == "--screenshot" && i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, and i moves past it so that it is
            // not read as an option. A --screenshot in last place is ignored.
            options.screenshot = arguments[++i];
        } else if (a == "--help") {
            options.help = true;
        }
    }
    return options;
}

const char* ProgramUsage()
{
    return "Usage: Tessaryn [--simulator [FILE.ini]] [--screenshot FILE.png] [ExeReboot]\n"
           "  --simulator [FILE]  offer a simulated instrument besides real USB devices, with the\n"
           "                      signals and failures of FILE (see simulator-example.ini)\n"
           "  --screenshot FILE   save a picture of the main window once it is up, then end\n";
}

std::string SetUpInstruments(const ProgramOptions& options, const std::filesystem::path& cfgInternalIni)
{
    const UsbSettings settings = ReadUsbSettings(cfgInternalIni);
    // Done before the simulator check, so the USB settings apply even when no simulated instrument
    // is offered.
    ApplyUsbSettings(settings);
    if (!options.simulator && !settings.simulator)
        return {};
    const auto instrument = Simulator::RegisterSimulatedInstrument();
    const std::filesystem::path ini = !options.simulatorIni.empty() ? options.simulatorIni : settings.simulatorIni;
    // With no file named, the instrument keeps the configuration it was registered with.
    if (ini.empty())
        return {};
    const Simulator::SimulatorSettings read = Simulator::ReadSimulatorSettings(ini);
    instrument->SetConfig(read.config);
    return read.error.empty() ? std::string() : "Simulated instrument: " + read.error;
}

} // namespace Tessaryn
