// Tessaryn: the program's entry point.
#include "app/TrivexApp.h"
#include "core/ResourceConfig.h"
#include "simulator/SimulatedInstrument.h"
#include "update/DownloadManager.h"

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
    Tessaryn::CTRIVEXApp app;
    // Only what the update step verified may start at the next start-up.
    auto digests = Tessaryn::Update::DownloadManager::Instance().Digests();
    app.SetVerifiedDigestLookup([digests](const std::filesystem::path& program) { return digests->Lookup(program); });
    app.SetUpdateFolderPurged([digests] { digests->Clear(); });
    app.InitInstance(arguments);
    return 0;
}
