#pragma once
// Dialogs on real widgets (offscreen): the Qt backend and the source tree's skin are in force
// and every modal run shows its window, keeps its picture and closes it. The backend and the
// runner that were in force come back afterwards.
#include "platform/kit/Window.h"
#include "platform/qt/QtKitBackend.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace Tessaryn::Testing {

class GrabbingRunner : public Kit::IDialogRunner {
public:
    void RunModal(Kit::CWindowWnd& window) override
    {
        if (QWidget* w = QtKit::QtKitBackend::WidgetOf(window)) {
            w->show();
            QApplication::processEvents();
            picture = w->grab().toImage();
        }
        window.Close(closeWith);
    }
    int MessageBox(Kit::HWND, const std::wstring&, const std::wstring&, Kit::UINT) override { return Kit::IDOK; }
    std::optional<std::wstring> FileDialog(const Kit::FileDialogRequest&) override { return std::nullopt; }

    int closeWith = Kit::IDCLOSE;
    QImage picture;
};

class GrabbedDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& backend = QtKit::QtKitBackend::Install();
        previousBackend_ = Kit::GetWindowBackend();
        Kit::SetWindowBackend(&backend);
        Kit::SetResourcePath(TESSARYN_SOURCE_DIR "/skin");
        previousRunner_ = Kit::SetDialogRunner(runner);
    }
    void TearDown() override
    {
        Kit::SetDialogRunner(previousRunner_);
        QApplication::processEvents();
        Kit::SetWindowBackend(previousBackend_);
    }
    // Writes the last picture as <build>/tour/<name>.png.
    void SavePicture(const std::string& name)
    {
        const QString folder = QString(TESSARYN_BINARY_DIR) + "/tour";
        QDir().mkpath(folder);
        runner->picture.save(folder + "/" + QString::fromStdString(name) + ".png");
    }

    std::shared_ptr<GrabbingRunner> runner = std::make_shared<GrabbingRunner>();

private:
    Kit::IWindowBackend* previousBackend_ = nullptr;
    std::shared_ptr<Kit::IDialogRunner> previousRunner_;
};

}  // namespace Tessaryn::Testing
