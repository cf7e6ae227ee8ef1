// Tessaryn: the program's entry point.
#include "app/TrivexApp.h"
#include "core/ResourceConfig.h"
#include "mainwindow/DuiView.h"
#include "simulator/SimulatedInstrument.h"

#include <QApplication>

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
    if (simulator)
        Tessaryn::Simulator::RegisterSimulatedInstrument();
    Tessaryn::RegisterProgramViews(Tessaryn::ProgramViewFactory());
    Tessaryn::CTRIVEXApp app;
    app.SetMainWindowFactory([arguments](Kit::HWND frame) {
        auto window = std::make_unique<Tessaryn::CDuiView>(frame);
        // A restart keeps the program's own arguments (--simulator among them).
        window->SetArguments(arguments);
        return window;
    });
    app.InitInstance(arguments);
    return 0;
}
