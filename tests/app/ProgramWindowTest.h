#pragma once
// A fixture for tests of the program's main window with its own views and panels, on the kit
// alone or on real Qt widgets (UseQtWidgets). A test adds its own dialog answers, then calls
// OpenWindow(); teardown stops a run that is still going and puts back what the window left in
// the process-wide state (decode configs, the views' panel factory, the window backend).
#include "app/ProgramPanels.h"
#include "core/ScopeStateStore.h"
#include "device/DlgDevice.h"
#include "mainwindow/DuiView.h"
#include "mainwindow/ViewHosting.h"
#include "platform/qt/QtKitBackend.h"
#include "simulator/SimulatedInstrument.h"
#include "tests/support/ScriptedDialogRunner.h"
#include "views/ScopeView.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace Tessaryn::Testing {

// Parameterised tests derive from ::testing::WithParamInterface<T> as well.
class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgramPanels();
        RegisterProgramViews(factory);
    }
    void TearDown() override
    {
        if (window && !window->Stopped()) {
            window->ClickControl(L"btnStop");
            window->WaitForIdle();
        }
        window.reset();
        GetScopeStateStore().SetSection<STORE_DECODE_CONFIGS>(DecodeConfigs{});
        UI::CScopeView::SetPanelFactory({});
        Kit::SetWindowBackend(previous_);
        QCoreApplication::processEvents();
    }
    // Real widgets (offscreen) in place of the kit alone; before the window is opened. The
    // backend's first install in a process puts in the Qt dialog runner, so the scripted one
    // is put back over it.
    void UseQtWidgets()
    {
        Kit::SetWindowBackend(&QtKit::QtKitBackend::Install());
        Kit::SetDialogRunner(runner);
    }
    // The one simulated instrument of the process.
    static Simulator::SimulatedInstrument& Instrument()
    {
        static auto instrument = Simulator::RegisterSimulatedInstrument();
        return *instrument;
    }
    // The main window as a user starts it on the simulated instrument with its default signals
    // (or the given ones): OK in the connect dialog, a 1200x760 wave area, and short records
    // for quick captures.
    void OpenWindow(const Simulator::InstrumentConfig& config = {})
    {
        Instrument().Replug();
        Instrument().SetConfig(config);
        runner->On<CDlgDevice>([](CDlgDevice& d) { d.ClickControl(L"btnOK"); });
        window = std::make_unique<CDuiView>(nullptr, L"UIXml/MainFrameCN.xml", &factory);
        window->SetWaveAreaSize(1200, 760);
        window->Create(nullptr, L"Tessaryn", Kit::UI_WNDSTYLE_FRAME, Kit::WS_EX_WINDOWEDGE);
        GetScopeStateStore().SetSection<STORE_RECORD_LENGTH>(RecordLength{10, L"KS"});
    }

    Kit::IWindowBackend* previous_ = Kit::GetWindowBackend();
    ViewFactory factory;
    // Answers dialogs by type; file dialogs from its queue, cancelled while the queue is empty.
    std::shared_ptr<FileDialogAnswers> runner = std::make_shared<FileDialogAnswers>();
    ScopedDialogRunner scope{runner};
    std::unique_ptr<CDuiView> window;
};

}  // namespace Tessaryn::Testing
