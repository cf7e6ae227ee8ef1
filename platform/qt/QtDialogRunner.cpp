#include "platform/qt/QtDialogRunner.h"

#include "platform/qt/QtKitBackend.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

namespace Tessaryn::QtKit {

using namespace Kit;

namespace {

QWidget* OwnerWidget(HWND owner)
{
    // The box belongs to its owner's window while that window takes input, else to the active
    // window; never to a hidden one: a window being destroyed is hidden and deleted later, and
    // would take a box or menu made on the stack with it.
    if (QWidget* w = owner ? QtKitBackend::WidgetOfHandle(owner) : nullptr) {
        w = w->window();
        QWidget* modal = QApplication::activeModalWidget();
        if (w->isVisible() && (!modal || modal == w))
            return w;
    }
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

// Once a box or file dialog has closed, the window under it (the modal dialog that opened it,
// else its owner) takes the keys again: the window system may leave no window of ours active,
// and the next key, an Escape say, would be lost.
class KeysBackAfterwards {
public:
    explicit KeysBackAfterwards(QWidget* owner) : owner_(owner) {}
    ~KeysBackAfterwards()
    {
        QWidget* next = QApplication::activeModalWidget();
        if (!next)
            next = owner_;
        if (next && next->isVisible() && !next->isActiveWindow())
            next->activateWindow();
    }
    KeysBackAfterwards(const KeysBackAfterwards&) = delete;
    KeysBackAfterwards& operator=(const KeysBackAfterwards&) = delete;

private:
    QPointer<QWidget> owner_;
};

}  // namespace

int QtDialogRunner::RunToolkitDialog(ToolkitDialog, void* dialog)
{
    return dialog != nullptr && static_cast<QDialog*>(dialog)->exec() == QDialog::Accepted ? 1 : 0;
}

void QtDialogRunner::RunModal(CWindowWnd& window)
{
    if (IWindowBackend* backend = GetWindowBackend())
        backend->RunModal(window);
}

int QtDialogRunner::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    QWidget* parent = OwnerWidget(owner);
    const KeysBackAfterwards keysBack(parent);
    QMessageBox box(parent);
    // A box is answered, not minimised or maximised: its title bar has the close button only.
    box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint) &
                       ~(Qt::WindowMinMaxButtonsHint));
    // A box of fixed size: no window manager offers to maximise it.
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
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
    // A proposed name goes into the start folder; Qt would take a relative one from the
    // working folder.
    QString start = QString::fromStdWString(request.initialPath);
    if (QDir::isRelativePath(start) && !request.startFolder.empty())
        start = QDir(QString::fromStdWString(request.startFolder)).filePath(start);
    QWidget* parent = OwnerWidget(request.owner);
    const KeysBackAfterwards keysBack(parent);
    QFileDialog dialog(parent, QString::fromStdWString(request.title), start,
                       QString::fromStdWString(request.filter));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's own dialog matches the filter patterns regardless of case (a desktop's native one
    // may not), as the kit's filters promise.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdWString(request.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdWString();
}

namespace {

void FillMenu(QMenu& qmenu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        if (item.flags & MF_SEPARATOR) {
            qmenu.addSeparator();
        } else if (item.flags & MF_POPUP) {
            QMenu* sub = qmenu.addMenu(QString::fromStdWString(item.text));
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            FillMenu(*sub, item.children);
        } else {
            QAction* action = qmenu.addAction(QString::fromStdWString(item.text));
            action->setData(item.id);
            action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            if (item.flags & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
    }
}

}  // namespace

UINT QtDialogRunner::TrackPopupMenu(const CMenu& menu, POINT screenPoint, HWND owner)
{
    QMenu qmenu(OwnerWidget(owner));
    FillMenu(qmenu, menu.Items());
    QAction* picked = qmenu.exec(QPoint(screenPoint.x, screenPoint.y));
    return picked ? UINT(picked->data().toUInt()) : 0;
}

std::optional<std::uint32_t> QtDialogRunner::ChooseColor(HWND owner, std::uint32_t initialArgb)
{
    QWidget* parent = OwnerWidget(owner);
    const KeysBackAfterwards keysBack(parent);
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(QRgb(initialArgb | 0xFF000000u)), parent);
    if (!chosen.isValid())
        return std::nullopt;
    return 0xFF000000u | (std::uint32_t(chosen.red()) << 16) | (std::uint32_t(chosen.green()) << 8) |
           std::uint32_t(chosen.blue());
}

}  // namespace Tessaryn::QtKit
