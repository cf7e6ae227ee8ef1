#include "platform/qt/QtDialogRunner.h"

#include "platform/qt/QtKitBackend.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace Tessaryn::QtKit {

using namespace Kit;

namespace {

QWidget* OwnerWidget(HWND owner)
{
    // The owner is only used to place the box; any top-level window of ours will do.
    (void)owner;
    return QApplication::activeWindow();
}

}  // namespace

void QtDialogRunner::RunModal(CWindowWnd& window)
{
    if (IWindowBackend* backend = GetWindowBackend())
        backend->RunModal(window);
}

int QtDialogRunner::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    QMessageBox box(OwnerWidget(owner));
    box.setWindowTitle(caption.empty() ? QApplication::applicationDisplayName() : QString::fromStdWString(caption));
    box.setText(QString::fromStdWString(text));
    switch (type & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (type & 0xF) {
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return IDOK;
    }
}

std::optional<std::wstring> QtDialogRunner::FileDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(OwnerWidget(request.owner), QString::fromStdWString(request.title),
                       QString::fromStdWString(request.initialPath), QString::fromStdWString(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdWString(request.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdWString();
}

}  // namespace Tessaryn::QtKit
