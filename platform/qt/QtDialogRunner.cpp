#include "platform/qt/QtDialogRunner.h"

#include "platform/qt/QtKitBackend.h"

#include "platform/kit/MessageBoxWnd.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace Tessaryn::QtKit {

using namespace Kit;

namespace {

QWidget* OwnerWidget(HWND owner)
{
    // The box belongs to its owner's window while that window takes input, else to the modal
    // window that does (which the window system may not have made active yet), else to the
    // active window; never to a hidden one: a window being destroyed is hidden and deleted
    // later, and would take a box or menu made on the stack with it.
    QWidget* modal = QApplication::activeModalWidget();
    if (QWidget* w = owner ? QtKitBackend::WidgetOfHandle(owner) : nullptr) {
        w = w->window();
        if (w->isVisible() && (!modal || modal == w))
            return w;
    }
    if (modal && modal->isVisible())
        return modal;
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

namespace {

// A message box takes the size its title, text and buttons ask for: the text wraps at a
// readable width (wider for a word that does not break, a long path say, and for a text that
// would be taller than the screen), and the box stays on the screen.
void FitBoxToText(CMessageBoxWnd& box)
{
    QWidget* window = QtKitBackend::WidgetOf(box);
    CControlUI* textControl = box.FindControl(L"LabelBoxText");
    auto* label = qobject_cast<QLabel*>(QtKitBackend::WidgetOf(box, textControl));
    if (!window || !window->layout() || !label)
        return;
    // The caller's words as they stand, never read as markup.
    label->setTextFormat(Qt::PlainText);
    if (auto* title = qobject_cast<QLabel*>(QtKitBackend::WidgetOf(box, box.FindControl(L"LabelBoxTitle"))))
        title->setTextFormat(Qt::PlainText);
    window->ensurePolished();
    // The least size of the box as its controls stand now. The box is not on the screen yet, so
    // nothing has laid it out: each widget from the text up to the window is asked again.
    const auto leastSize = [window, label] {
        for (QWidget* w = label; w && w != window; w = w->parentWidget()) {
            w->updateGeometry();
            if (w->layout())
                w->layout()->invalidate();
        }
        window->layout()->invalidate();
        return window->layout()->totalMinimumSize();
    };
    // What the box needs around its text (the room beside and above a text of a size no other
    // part of the box reaches), and what its title and buttons need (beside a text of nothing).
    // The text is given fixed sizes only: a label keeps the size hints it worked out once.
    constexpr int kProbe = 4000;
    label->setFixedSize(kProbe, kProbe);
    const QSize around = leastSize() - QSize(kProbe, kProbe);
    const int chrome = around.width();
    label->setFixedSize(1, 1);
    const int leastWidth = std::max(360, leastSize().width());

    const QScreen* screen = window->parentWidget() ? window->parentWidget()->screen() : window->screen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int widest = std::max(leastWidth, work.width() * 9 / 10);
    const QFontMetrics metrics(label->font());
    const QString shown = QString::fromStdWString(textControl->GetText());
    const auto wrapped = [&](int width) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, shown).size();
    };
    // A readable line, longer for a word that does not break; then wider while the text is
    // taller than the screen allows.
    int width = std::max(leastWidth, std::min(widest, chrome + wrapped(520).width()));
    const int tallest = work.height() * 9 / 10 - around.height();
    while (width < widest && wrapped(width - chrome).height() > tallest)
        width = std::min(widest, width + 120);
    const int textWidth = width - chrome;
    textControl->SetFixedWidth(textWidth);
    textControl->SetFixedHeight(std::max(32, wrapped(textWidth).height()));
    QtKitBackend::Install().FlushAll();
    const QSize size = leastSize();
    box.MoveWindow(RECT{0, 0, std::max(size.width(), width), size.height()});
}

}  // namespace

int QtDialogRunner::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    QWidget* parent = OwnerWidget(owner);
    const KeysBackAfterwards keysBack(parent);
    // A dialog of the kit: our own caption row with the close glyph alone, as every dialog of
    // the program (a window manager's title bar offers to minimise whatever the window asks).
    CMessageBoxWnd box(text, caption, type);
    const HWND ownerHandle = parent ? QtKitBackend::HandleOfWidget(parent) : nullptr;
    box.Create(ownerHandle, QApplication::applicationDisplayName().toStdWString(), WS_POPUP | UI_WNDSTYLE_DIALOG, 0);
    QWidget* window = QtKitBackend::WidgetOf(box);
    if (!box.IsLayoutLoaded() || !window) {
        // Without its layout (a damaged installation) the box cannot be shown: its words at
        // least go to the standard error.
        std::fprintf(stderr, "message box without its layout %s: %s\n",
                     (GetResourcePath() / box.GetSkinFolder() / box.GetSkinFile()).string().c_str(),
                     QString::fromStdWString(text).toUtf8().constData());
        return box.CancelResult();
    }
    // Over a window that is not one of the kit's (a toolkit dialog), kept above it.
    if (parent && !ownerHandle)
        window->setParent(parent, window->windowFlags());
    FitBoxToText(box);
    // The default button has the focus (Space presses it too), not the close glyph before it.
    if (QWidget* button = QtKitBackend::WidgetOf(box, box.GetDefaultButton()))
        button->setFocus(Qt::OtherFocusReason);
    box.CenterWindow();
    RunModal(box);
    return box.Answer();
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
