// Tessaryn: the program's entry point.
#include "app/TrivexApp.h"
#include "core/ResourceConfig.h"
#include "simulator/SimulatedInstrument.h"

#include <QApplication>

#include <clocale>
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool simulator = false;
    for (const std::string& a : arguments) {
        if (a == "--simulator")
            simulator = true;
        if (a == "--help") {
            std::cout << "Usage: Tessaryn [--simulator] [ExeReboot]\n"
                         "  --simulator  offer a simulated instrument besides real USB devices\n";
            return 0;
        }
    }
    // The configuration and the language texts are complete before the application starts.
    Tessaryn::GetResourceConfig();
    QApplication qtApp(argc, argv);
    // Qt takes the locale from the environment; numbers in files, edits and texts stay
    // locale-free (a comma-decimal LC_NUMERIC would change every printf-style number).
    std::setlocale(LC_NUMERIC, "C");
    if (simulator)
        Tessaryn::Simulator::RegisterSimulatedInstrument();
    Tessaryn::CTRIVEXApp app;
    app.InitInstance(arguments);
    return 0;
}
