#include "platform/qt/QtKitBackend.h"

#include <QCursor>

#include "platform/qt/KitStyle.h"
#include "platform/qt/QtDialogRunner.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QTreeView>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <unordered_map>

namespace Tessaryn::QtKit {

using namespace Kit;

namespace {

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

// A combo's list drops below the box and scrolls (the style's own popup would fill the screen
// with the list and show no scroll bar).
const QString kComboListBelow = QStringLiteral("combobox-popup: 0;");

// "#AARRGGBB" or "#RRGGBB" (or "0x...") as a Qt colour; invalid for anything else.
QColor ParseColor(const std::wstring& text)
{
    std::wstring t = text;
    if (t.rfind(L"0x", 0) == 0 || t.rfind(L"0X", 0) == 0)
        t = L"#" + t.substr(2);
    if (t.empty() || t[0] != L'#')
        return {};
    bool ok = false;
    const unsigned v = QString::fromStdWString(t.substr(1)).toUInt(&ok, 16);
    if (!ok)
        return {};
    if (t.size() == 7)
        return QColor::fromRgb(QRgb(0xFF000000u | v));
    return QColor::fromRgba(QRgb(v));
}

// An image attribute is either a file name or "file='name' ...".
QString ImageFile(const std::wstring& attribute, const std::wstring& skinFolder)
{
    std::wstring name = attribute;
    const auto at = attribute.find(L"file='");
    if (at != std::wstring::npos) {
        const auto end = attribute.find(L'\'', at + 6);
        name = attribute.substr(at + 6, end == std::wstring::npos ? std::wstring::npos : end - at - 6);
    }
    if (name.empty())
        return {};
    return QString::fromStdString((GetResourcePath() / skinFolder / name).string());
}

int VirtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return int(VK_RETURN);
    case Qt::Key_Escape:
        return int(VK_ESCAPE);
    default:
        return qtKey & 0xFFFF;
    }
}

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM w = 0;
    if (buttons & Qt::LeftButton)
        w |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        w |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier)
        w |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        w |= MK_CONTROL;
    return w;
}

}  // namespace

// The model of a virtual list: rows and cells come from the list's row source, asked only for
// the cells the view paints.
class RowSourceModel : public QAbstractTableModel {
public:
    explicit RowSourceModel(QObject* parent) : QAbstractTableModel(parent) {}

    const IListRowSource* Source() const { return source_.get(); }
    void Reset(std::shared_ptr<const IListRowSource> source, std::vector<std::wstring> headers)
    {
        beginResetModel();
        source_ = std::move(source);
        headers_ = std::move(headers);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !source_ ? 0 : source_->RowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        return std::max({1, int(headers_.size()), source_ ? source_->ColumnCount() : 0});
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !source_ || !index.isValid())
            return {};
        return QString::fromStdWString(source_->CellText(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section < int(headers_.size()) ? QString::fromStdWString(headers_[std::size_t(section)]) : QString();
    }

private:
    std::shared_ptr<const IListRowSource> source_;
    std::vector<std::wstring> headers_;
};

// The widget of a control that hosts a native child window: tells the control where it is.
class HostHolder : public QWidget {
public:
    HostHolder(CWndHostUI* host, QWidget* window) : host_(host), window_(window)
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (!window_->isAncestorOf(this))
            return;  // not placed in its window yet
        const QPoint at = mapTo(window_, QPoint(0, 0));
        host_->SetPos(RECT{at.x(), at.y(), at.x() + width(), at.y() + height()});
    }

private:
    CWndHostUI* host_;
    QWidget* window_;
};

// A label that may be narrower than its text ("endellipsis"): it asks for its text's width but
// gives way when the window is narrow, and then ends its text with an ellipsis.
class ElidingLabel : public QLabel {
public:
    QSize minimumSizeHint() const override
    {
        QSize size = QLabel::minimumSizeHint();
        size.setWidth(std::min(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"))));
        return size;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect area = contentsRect();
        if (text().isEmpty() || fontMetrics().horizontalAdvance(text()) <= area.width())
            return QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        painter.drawText(area, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// The multi-line edit of a CRichEditUI: leaving it raises "killfocus".
class RichEditWidget : public QPlainTextEdit {
public:
    explicit RichEditWidget(CRichEditUI* edit) : edit_(edit) {}

protected:
    void focusOutEvent(QFocusEvent* e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        if (edit_->GetManager())
            edit_->GetManager()->SendNotify(edit_, L"killfocus");
    }

private:
    CRichEditUI* edit_;
};

namespace {

// A combo item that holds controls shows the texts of its labels and, as its icon, the first
// background colour among them (a colour swatch).
void DescribeContainerItem(CControlUI* item, QString& text, QColor& swatch)
{
    for (int i = 0; i < item->GetCount(); ++i) {
        CControlUI* child = item->GetItemAt(i);
        if (!child)
            continue;
        if (!swatch.isValid() && child->GetCount() == 0 && !child->GetAttribute(L"bkcolor").empty())
            swatch = QColor::fromRgba(QRgb(child->GetBkColor()));
        if (!child->GetText().empty())
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + Q(child->GetText());
        DescribeContainerItem(child, text, swatch);
    }
}

QIcon SwatchIcon(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

}  // namespace

// A window owned by another one that is neither inside it nor a popup menu: a dialog or a box.
// A popup-style window (a message box) is one even when it has no owner.
static bool IsDialog(const CWindowWnd& window)
{
    return (window.GetParentHWND() || (window.GetStyle() & WS_POPUP)) && !(window.GetStyle() & WS_CHILD) &&
           window.GetWindowText() != L"MenuWnd" && dynamic_cast<const WindowImplBase*>(&window);
}

// The real widget of a kit window. For an XML window it holds the mirrored control widgets;
// for a window that draws itself (a view) it paints the front buffer and turns input into
// window messages.
class KitWindowWidget : public QWidget {
public:
    KitWindowWidget(CWindowWnd& window, QWidget* parent) : QWidget(parent), window_(window)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        xml_ = dynamic_cast<WindowImplBase*>(&window);
        if (!xml_) {
            setMouseTracking(true);
            setFocusPolicy(Qt::StrongFocus);
            setAttribute(Qt::WA_OpaquePaintEvent);
        }
    }

    CWindowWnd& Window() { return window_; }
    WindowImplBase* Xml() { return xml_; }
    QEventLoop* modalLoop = nullptr;
    // A dialog asked to show waits for the event loop's next turn: one run modally at once
    // (made, centred, run) is then first put on the screen already modal.
    bool showPending = false;
    bool pendingFocus = false;
    // Puts the window on the screen, above its owner and active when asked.
    void ShowNow(bool takeFocus)
    {
        showPending = false;
        show();
        if (takeFocus) {
            raise();
            activateWindow();
        }
    }
    // Hidden, the window gets a new native window at its next show. A window manager may still
    // be withdrawing the old one when it is shown again, and then leaves it off the screen.
    void RenewNativeWindow()
    {
        hide();
        destroy(true, false);
    }
    bool silentResize = false;
    // Set when the kit window goes; the widget is deleted later and must not reach it again.
    bool detached = false;

    // A top-level XML window draws its own title bar: the layout's caption row. Pressing it
    // moves the window, a double click asks the window to maximise or restore, and a resizable
    // one (the main window) is resized by its edges.
    void MakeOwnTitleBar(bool resizable)
    {
        ownTitleBar_ = true;
        resizable_ = resizable;
        frame_ = new WindowFrame(this);
        if (resizable)
            for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                                    Qt::Edges(Qt::BottomEdge), Qt::LeftEdge | Qt::TopEdge, Qt::RightEdge | Qt::TopEdge,
                                    Qt::LeftEdge | Qt::BottomEdge, Qt::RightEdge | Qt::BottomEdge})
                grips_.push_back(new EdgeGrip(this, edges));
        PlaceFrame();
    }
    // The text the desktop shows for the window: its caption in the current language.
    void UpdateTitle()
    {
        if (detached || !isWindow())
            return;
        const QString title = Q(xml_ ? xml_->GetTitleText() : window_.GetWindowText());
        if (windowTitle() != title)
            setWindowTitle(title);
    }

    void BuildMirror()
    {
        if (!xml_ || !xml_->GetPaintManager().GetRoot())
            return;
        skinFolder_ = xml_->GetSkinFolder();
        // Every dialog's caption row looks the same, whatever colours its layout gives it.
        if (IsDialog(window_))
            if (CLabelUI* caption = xml_->GetCaptionLabel()) {
                CControlUI* row = caption->GetParent();
                // A row with the title and the window's buttons; a box's lone text is no caption row.
                if (row && row->GetClass() == L"HorizontalLayout") {
                    captionControls_.insert(row);
                    for (int i = 0; i < row->GetCount(); ++i)
                        captionControls_.insert(row->GetItemAt(i));
                }
            }
        if (xml_->GetStyle() & WS_CHILD) {
            // A child window (a panel inside a view, say) takes the size its owner gives it,
            // also below what its controls ask for: its controls keep their own sizes from the
            // top and the rest is cut off, so a minimised panel shows just its title row.
            childRoot_ = Build(xml_->GetPaintManager().GetRoot());
            childRoot_->setParent(this);
            childRoot_->installEventFilter(this);
            PlaceChildRoot();
        } else {
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->addWidget(Build(xml_->GetPaintManager().GetRoot()));
        }
        const POINT size = xml_->GetPaintManager().GetInitSize();
        if (size.x > 0 && size.y > 0)
            resize(size.x, size.y);
        const QColor bk = ParseColor(xml_->GetPaintManager().GetWindowAttribute(L"bkcolor"));
        if (bk.isValid()) {
            setAutoFillBackground(true);
            QPalette p = palette();
            p.setColor(QPalette::Window, bk);
            setPalette(p);
        }
    }

    QWidget* WidgetFor(const CControlUI* control) const
    {
        auto it = widgets_.find(control);
        return it == widgets_.end() ? nullptr : it->second;
    }

    void Sync(CControlUI* control)
    {
        QWidget* w = WidgetFor(control);
        if (!w) {
            // A control in a list's row has no widget: the list shows it.
            for (CControlUI* p = control->GetParent(); p; p = p->GetParent())
                if (dynamic_cast<CListUI*>(p)) {
                    if (QWidget* listWidget = WidgetFor(p))
                        Apply(p, listWidget);
                    break;
                }
            return;
        }
        if (auto* container = dynamic_cast<CContainerUI*>(control); container && IsPlainContainer(control) &&
                                                                     container->GetCount() != ChildCount(control))
            RebuildChildren(control, w);
        Apply(control, w);
    }

    // A hosted child window: put its widget into the host control's widget.
    void AttachHosted(CWndHostUI* host, QWidget* holder)
    {
        for (QWidget* child : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (dynamic_cast<KitWindowWidget*>(child))
                child->setParent(nullptr), child->hide();
        // The hosted window's widget is found through the kit's handle.
        if (HWND hwnd = host->GetHostedWindow())
            if (QWidget* hosted = HostedWidgetLookup(hwnd)) {
                hosted->setParent(holder);
                holder->layout()->addWidget(hosted);
                hosted->setVisible(host->IsVisible());
                // Place it at once: the holder may not change its size again for a long time.
                if (isAncestorOf(holder)) {
                    const QPoint at = holder->mapTo(this, QPoint(0, 0));
                    host->SetPos(RECT{at.x(), at.y(), at.x() + holder->width(), at.y() + holder->height()});
                }
            }
    }

    static std::function<QWidget*(HWND)> HostedWidgetLookup;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (detached || !window_.IsWindowEnabled())
            return;
        window_.SendMessage(WM_KEYDOWN, WPARAM(VirtualKey(e->key())), 0);
        e->accept();  // keys never travel on to a parent or close anything by themselves
    }
    void PlaceChildRoot()
    {
        if (childRoot_)
            childRoot_->setGeometry(0, 0, width(), std::max(height(), childRoot_->minimumSizeHint().height()));
    }
    // Controls that come, go or change their sizes ask for another height while the window
    // keeps its own: the root takes it at once, or its layout spreads the rows left over the
    // old height (a readout sized to its rows in use showed a gap and its title row alone).
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == childRoot_ && e->type() == QEvent::LayoutRequest)
            PlaceChildRoot();
        return QWidget::eventFilter(watched, e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (ownTitleBar_)
            PlaceFrame();
        PlaceChildRoot();
        if (!silentResize && !detached)
            window_.SendMessage(WM_SIZE, 0, MAKELPARAM(e->size().width(), e->size().height()));
    }
    void closeEvent(QCloseEvent* e) override
    {
        // The title bar's close button: the window decides (the kit closes it as cancelled).
        e->ignore();
        if (!detached)
            window_.PostMessage(WM_CLOSE, WPARAM(IDCLOSE), 0);
    }
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        if (!xml_ && !detached)
            window_.SendMessage(WM_SHOWWINDOW, 1, 0);
    }
    void hideEvent(QHideEvent* e) override
    {
        QWidget::hideEvent(e);
        if (detached)
            return;
        if (!xml_)
            window_.SendMessage(WM_SHOWWINDOW, 0, 0);
        else if (windowFlags() & Qt::Popup && !window_.IsClosed() && window_.IsWindowVisible())
            window_.PostMessage(WM_KILLFOCUS, 0, 0);  // a popup closed by a click elsewhere
    }
    void paintEvent(QPaintEvent* e) override
    {
        if (xml_)
            return QWidget::paintEvent(e);
        QPainter painter(this);
        if (detached)
            return;
        // The presented picture itself, shared (no copy). A window that draws itself paints
        // every pixel opaquely (WA_OpaquePaintEvent), so its picture is shown as it stands,
        // alpha ignored: a plain copy of the exposed part into the backing store.
        const std::shared_ptr<const ArgbImage> image = window_.GetFrontBuffer().Shared();
        if (!image || image->IsNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        const QImage view(reinterpret_cast<const uchar*>(image->Data()), image->Width(), image->Height(),
                          qsizetype(image->Width()) * 4, QImage::Format_RGB32);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect exposed = e->rect() & view.rect();
        painter.drawImage(exposed.topLeft(), view, exposed);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (ownTitleBar_ && e->button() == Qt::LeftButton && !detached && TitleBarPress(e))
            return;
        Mouse(e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        dragging_ = false;
        Mouse(e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP, e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (ownTitleBar_ && e->button() == Qt::LeftButton && !detached && InCaption(e->position().toPoint())) {
            window_.SendMessage(WM_NCLBUTTONDBLCLK, 0, 0);
            return;
        }
        Mouse(WM_LBUTTONDBLCLK, e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (dragging_ && (e->buttons() & Qt::LeftButton)) {
            const QPoint moved = e->globalPosition().toPoint() - dragStart_;
            if (!systemMoveTried_ && moved.manhattanLength() >= QApplication::startDragDistance()) {
                // The window manager moves the window from here on (a click or a double click
                // alone never hands the pointer over).
                systemMoveTried_ = true;
                if (windowHandle() && windowHandle()->startSystemMove()) {
                    dragging_ = false;
                    return;
                }
            }
            // Without the window manager's move (no X server): follow the pointer.
            if (systemMoveTried_)
                move(dragOrigin_ + moved);
            return;
        }
        Mouse(WM_MOUSEMOVE, e);
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange && ownTitleBar_)
            PlaceFrame();
    }
    bool event(QEvent* e) override
    {
        // Child windows (tab strips, views) are added above what is there: the frame and the
        // edge grips stay on top.
        if (e->type() == QEvent::ChildAdded && ownTitleBar_)
            QMetaObject::invokeMethod(this, [this] { PlaceFrame(); }, Qt::QueuedConnection);
        return QWidget::event(e);
    }
    void leaveEvent(QEvent*) override
    {
        if (!xml_ && !detached)
            window_.SendMessage(WM_MOUSELEAVE, 0, 0);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        if (detached)
            return QWidget::wheelEvent(e);
        const int delta = e->angleDelta().y();
        // A self-drawn window gets the pointer in its own coordinates; a wheel that no control
        // of a layout window took reaches the window with the pointer on the screen, as there.
        const QPoint p = xml_ ? e->globalPosition().toPoint() : e->position().toPoint();
        window_.SendMessage(WM_MOUSEWHEEL, (WPARAM(std::uint16_t(std::int16_t(delta))) << 16) |
                                               MouseKeys(e->buttons(), e->modifiers()),
                            MAKELPARAM(p.x(), p.y()));
    }

private:
    // A line around the window (it has no manager's frame), over the content and transparent
    // to the mouse.
    class WindowFrame : public QWidget {
    public:
        explicit WindowFrame(QWidget* parent) : QWidget(parent)
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setObjectName(QStringLiteral("windowFrame"));
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setPen(QColor(0x52, 0x60, 0x6D));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    };
    // A transparent strip along an edge or a corner of a resizable window: the pointer there
    // resizes the window through the window manager.
    class EdgeGrip : public QWidget {
    public:
        EdgeGrip(QWidget* parent, Qt::Edges edges) : QWidget(parent), edges_(edges)
        {
            const bool h = edges & (Qt::LeftEdge | Qt::RightEdge), v = edges & (Qt::TopEdge | Qt::BottomEdge);
            setCursor(h && v ? ((edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                                    ? Qt::SizeFDiagCursor
                                    : Qt::SizeBDiagCursor)
                             : h ? Qt::SizeHorCursor
                                 : Qt::SizeVerCursor);
            setObjectName(QStringLiteral("edgeGrip"));
        }
        Qt::Edges Edges() const { return edges_; }

    protected:
        void mousePressEvent(QMouseEvent* e) override
        {
            if (e->button() == Qt::LeftButton && window()->windowHandle())
                window()->windowHandle()->startSystemResize(edges_);
        }

    private:
        Qt::Edges edges_;
    };

    static constexpr int kGrip = 5;

    void PlaceFrame()
    {
        if (!frame_)
            return;
        const bool whole = isMaximized() || isFullScreen();
        frame_->setGeometry(rect());
        frame_->setVisible(!whole);
        frame_->raise();
        const int w = width(), h = height();
        for (EdgeGrip* grip : grips_) {
            const Qt::Edges e = grip->Edges();
            const int x = e & Qt::LeftEdge ? 0 : e & Qt::RightEdge ? w - kGrip : kGrip;
            const int y = e & Qt::TopEdge ? 0 : e & Qt::BottomEdge ? h - kGrip : kGrip;
            const int gw = e & (Qt::LeftEdge | Qt::RightEdge) ? kGrip : w - 2 * kGrip;
            const int gh = e & (Qt::TopEdge | Qt::BottomEdge) ? kGrip : h - 2 * kGrip;
            grip->setGeometry(x, y, gw, gh);
            grip->setVisible(!whole);
            grip->raise();
        }
    }

    // The caption row: the layout's "caption" height, else the row that holds the caption text.
    bool InCaption(QPoint p) const
    {
        if (!xml_ || p.x() < 0 || p.x() >= width())
            return false;
        const std::wstring caption = xml_->GetPaintManager().GetWindowAttribute(L"caption");
        int l = 0, t = 0, r = 0, b = 0;
        if (std::swscanf(caption.c_str(), L"%d,%d,%d,%d", &l, &t, &r, &b) == 4 && b > 0)
            return p.y() >= 0 && p.y() < b;
        CLabelUI* label = xml_->GetCaptionLabel();
        QWidget* row = label ? WidgetFor(label) : nullptr;
        if (row && row->parentWidget() && row->parentWidget() != this &&
            qobject_cast<QHBoxLayout*>(row->parentWidget()->layout()))
            row = row->parentWidget();
        if (!row || !isAncestorOf(row))
            return false;
        const QRect area(row->mapTo(this, QPoint(0, 0)), row->size());
        return p.y() >= 0 && p.y() < area.bottom() + 1;
    }
    // A left press on the caption row starts a move of the window once the pointer moves on
    // (by the window manager, or by following the pointer where there is none). True when taken.
    bool TitleBarPress(QMouseEvent* e)
    {
        const QPoint p = e->position().toPoint();
        if (!InCaption(p))
            return false;
        dragging_ = true;
        systemMoveTried_ = false;
        dragStart_ = e->globalPosition().toPoint();
        dragOrigin_ = pos();
        return true;
    }

    void Mouse(UINT msg, QMouseEvent* e)
    {
        if (xml_ || detached)
            return;
        const QPoint p = e->position().toPoint();
        window_.SendMessage(msg, MouseKeys(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
    }

    // A list shown through a model: one with a row source, or marked virtual="true" in its layout.
    static bool IsVirtual(const CListUI* list)
    {
        return list->GetRowSource() || list->GetAttribute(L"virtual") == L"true";
    }

    // A new source resets the model; the scroll position and the selected row stay.
    static void ApplyVirtual(CListUI* list, QTreeView* view)
    {
        auto* model = static_cast<RowSourceModel*>(view->model());
        const auto source = list->GetRowSource();
        std::vector<std::wstring> headers = list->GetColumns();
        view->setHeaderHidden(headers.empty());
        QScrollBar* bar = view->verticalScrollBar();
        const int scroll = bar->value();
        if (model->Source() != source.get() || model->columnCount() != std::max(1, int(headers.size()))) {
            QSignalBlocker block(view->selectionModel());
            model->Reset(source, std::move(headers));
            view->doItemsLayout();
            bar->setValue(scroll);
        }
        QSignalBlocker block(view->selectionModel());
        const int sel = list->GetCurSel();
        if (sel >= 0 && sel < model->rowCount())
            view->selectionModel()->setCurrentIndex(model->index(sel, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            view->selectionModel()->clearSelection();
    }

    static bool IsPlainContainer(const CControlUI* c)
    {
        return !dynamic_cast<const CComboUI*>(c) && !dynamic_cast<const CListUI*>(c) &&
               !dynamic_cast<const CTreeViewUI*>(c);
    }
    int ChildCount(const CControlUI* c) const
    {
        auto it = childCounts_.find(c);
        return it == childCounts_.end() ? 0 : it->second;
    }

    QWidget* Build(CControlUI* control)
    {
        QWidget* w = nullptr;
        if (auto* combo = dynamic_cast<CComboUI*>(control)) {
            auto* box = new QComboBox;
            // The list drops below the box, 16 items high, with a scroll bar when it holds
            // more. Asked for before the list is made: the list's frame takes the style's
            // screen-high popup, which hides its scroll bar, when the list is first made.
            box->setStyleSheet(kComboListBelow);
            box->view()->setStyleSheet(ComboListStyleSheet());  // a readable highlighted item
            box->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            box->setMaxVisibleItems(16);
            QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [combo, box](int index) {
                if (!combo->UserSelectItem(index))
                    box->setCurrentIndex(combo->GetCurSel());
            });
            w = box;
        } else if (auto* list = dynamic_cast<CListUI*>(control); list && IsVirtual(list)) {
            auto* view = new QTreeView;
            view->setRootIsDecorated(false);
            view->setUniformRowHeights(true);
            view->setSelectionMode(QAbstractItemView::SingleSelection);
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->header()->setSectionResizeMode(QHeaderView::Interactive);
            view->header()->setStretchLastSection(true);
            view->setModel(new RowSourceModel(view));
            QObject::connect(view, &QTreeView::clicked, view,
                             [list](const QModelIndex& index) { list->UserClickRow(index.row()); });
            w = view;
        } else if (auto* list = dynamic_cast<CListUI*>(control)) {
            auto* tree = new QTreeWidget;
            tree->setRootIsDecorated(false);
            tree->setSelectionMode(QAbstractItemView::SingleSelection);
            QObject::connect(tree, &QTreeWidget::itemClicked, tree, [list, tree](QTreeWidgetItem* item, int) {
                list->UserClickRow(tree->indexOfTopLevelItem(item));
            });
            w = tree;
        } else if (auto* treeView = dynamic_cast<CTreeViewUI*>(control)) {
            auto* tree = new QTreeWidget;
            tree->setHeaderHidden(true);
            // A node whose check box may not be toggled shows its box's image where the others
            // show the toolkit's box: at the box's size, and every row as high as the others, so
            // greying some rows moves none and a click lands on the row it was aimed at.
            const int box = tree->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, tree);
            tree->setIconSize(QSize(box, box));
            tree->setUniformRowHeights(true);
            auto nodeOf = [treeView](QTreeWidgetItem* item) -> CTreeNodeUI* {
                auto* node = reinterpret_cast<CTreeNodeUI*>(item->data(0, Qt::UserRole).value<quintptr>());
                return node && Contains(treeView, node) ? node : nullptr;
            };
            QObject::connect(tree, &QTreeWidget::itemClicked, tree, [treeView, nodeOf](QTreeWidgetItem* item, int) {
                if (CTreeNodeUI* node = nodeOf(item))
                    treeView->UserClickNode(node);
            });
            QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                             [treeView, nodeOf](QTreeWidgetItem* item, int) {
                                 if (CTreeNodeUI* node = nodeOf(item))
                                     treeView->UserDoubleClickNode(node);
                             });
            // The check box was clicked: Qt has toggled its own state; the node decides.
            QObject::connect(tree, &QTreeWidget::itemChanged, tree, [treeView, nodeOf, this](QTreeWidgetItem* item, int) {
                CTreeNodeUI* node = nodeOf(item);
                if (!node || !(item->flags() & Qt::ItemIsUserCheckable))
                    return;
                if ((item->checkState(0) == Qt::Checked) != node->IsChecked())
                    treeView->UserToggleCheck(node);
                Apply(treeView, WidgetFor(treeView));
            });
            w = tree;
        } else if (dynamic_cast<CTabLayoutUI*>(control)) {
            w = new QStackedWidget;
        } else if (auto* host = dynamic_cast<CWndHostUI*>(control)) {
            w = new HostHolder(host, this);
        } else if (dynamic_cast<CContainerUI*>(control)) {
            w = new QWidget;
            QBoxLayout* l = control->GetClass() == L"HorizontalLayout" ? static_cast<QBoxLayout*>(new QHBoxLayout(w))
                                                                       : new QVBoxLayout(w);
            const std::wstring inset = control->GetAttribute(L"inset");
            int a = 0, b = 0, c = 0, d = 0;
            if (std::swscanf(inset.c_str(), L"%d,%d,%d,%d", &a, &b, &c, &d) == 4)
                l->setContentsMargins(a, b, c, d);
            else
                l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(std::wcstol(control->GetAttribute(L"childpadding").c_str(), nullptr, 10));
        } else if (auto* rich = dynamic_cast<CRichEditUI*>(control)) {
            auto* text = new RichEditWidget(rich);
            QObject::connect(text, &QPlainTextEdit::textChanged, text, [rich, text, this] {
                rich->UserSetText(text->toPlainText().toStdWString());
                if (text->toPlainText() != Q(rich->GetText()))
                    Apply(rich, text);  // cut back to the limit
            });
            w = text;
        } else if (auto* edit = dynamic_cast<CEditUI*>(control)) {
            auto* line = new QLineEdit;
            QObject::connect(line, &QLineEdit::textEdited, line,
                             [edit](const QString& text) { edit->UserSetText(text.toStdWString()); });
            QObject::connect(line, &QLineEdit::returnPressed, line, [edit] {
                if (edit->GetManager())
                    edit->GetManager()->SendNotify(edit, L"return");
            });
            QObject::connect(line, &QLineEdit::editingFinished, line, [edit, line] {
                if (!line->hasFocus() && edit->GetManager())
                    edit->GetManager()->SendNotify(edit, L"killfocus");
            });
            w = line;
        } else if (dynamic_cast<CProgressUI*>(control)) {
            w = new QProgressBar;
        } else if (dynamic_cast<CCheckBoxUI*>(control)) {
            auto* box = new QCheckBox;
            QObject::connect(box, &QCheckBox::clicked, box, [control, this] {
                control->Activate();
                Apply(control, WidgetFor(control));
            });
            w = box;
        } else if (dynamic_cast<CButtonUI*>(control)) {
            auto* button = new QPushButton;
            button->setAutoDefault(false);
            button->setDefault(false);
            button->setCheckable(dynamic_cast<COptionUI*>(control) != nullptr);
            QObject::connect(button, &QPushButton::clicked, button, [control, this] {
                control->Activate();
                if (QWidget* self = WidgetFor(control))
                    Apply(control, self);
            });
            w = button;
        } else if (dynamic_cast<CLabelUI*>(control)) {
            auto* label = control->GetAttribute(L"endellipsis") == L"true" ? new ElidingLabel : new QLabel;
            label->setWordWrap(control->GetAttribute(L"multiline") == L"true");
            w = label;
        } else {
            w = new QWidget;
        }
        w->setObjectName(Q(control->GetName()));
        widgets_[control] = w;
        if (IsPlainContainer(control))
            if (auto* container = dynamic_cast<CContainerUI*>(control))
                AddChildren(container, w);
        Apply(control, w);
        return w;
    }

    // The labels (buttons among them) within a control, in their order.
    static void CollectLabels(CControlUI* control, std::vector<CLabelUI*>& labels)
    {
        if (!control)
            return;
        if (auto* label = dynamic_cast<CLabelUI*>(control)) {
            labels.push_back(label);
            return;
        }
        for (int i = 0; i < control->GetCount(); ++i)
            CollectLabels(control->GetItemAt(i), labels);
    }

    static bool Contains(CControlUI* root, CControlUI* wanted)
    {
        if (root == wanted)
            return true;
        for (int i = 0; i < root->GetCount(); ++i)
            if (Contains(root->GetItemAt(i), wanted))
                return true;
        return false;
    }

    void AddChildren(CContainerUI* container, QWidget* w)
    {
        const int count = container->GetCount();
        childCounts_[container] = count;
        for (int i = 0; i < count; ++i) {
            CControlUI* item = container->GetItemAt(i);
            QWidget* child = Build(item);
            if (auto* stack = qobject_cast<QStackedWidget*>(w))
                stack->addWidget(child);
            else if (w->layout())
                w->layout()->addWidget(child);
            if (!item->IsVisible())
                child->hide();
        }
    }

    void Forget(QWidget* w)
    {
        for (auto it = widgets_.begin(); it != widgets_.end();)
            it = (it->second == w || w->isAncestorOf(it->second)) ? widgets_.erase(it) : std::next(it);
    }

    void RebuildChildren(CControlUI* control, QWidget* w)
    {
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            Forget(child);
            delete child;
        }
        AddChildren(static_cast<CContainerUI*>(control), w);
    }

    void ApplyCommon(CControlUI* c, QWidget* w)
    {
        w->setToolTip(Q(c->GetToolTip()));
        w->setEnabled(c->IsEnabled());
        if (c->GetFixedWidth() > 0)
            w->setFixedWidth(c->GetFixedWidth());
        if (c->GetFixedHeight() > 0)
            w->setFixedHeight(c->GetFixedHeight());
        QString style;
        const QColor bk = ParseColor(c->GetAttribute(L"bkcolor"));
        const QColor fg = ParseColor(c->GetAttribute(L"textcolor"));
        if (captionControls_.count(c)) {
            style = CaptionStyle(w);
        } else if (qobject_cast<QPushButton*>(w) && (bk.isValid() || fg.isValid())) {
            style = ButtonStyle(bk, fg);
        } else if (bk.isValid() && dynamic_cast<CContainerUI*>(c) && IsPlainContainer(c)) {
            // A box's background is its own: a rule without a selector would reach every control
            // inside and cover the dialog style's faces (the default button's among them).
            if (!w->property("kitBox").isValid())
                w->setProperty("kitBox", QString::number(quintptr(w)));
            style = QStringLiteral("*[kitBox=\"%1\"] { background-color: %2; }")
                        .arg(w->property("kitBox").toString(), bk.name(QColor::HexArgb));
        } else {
            if (bk.isValid())
                style += QStringLiteral("background-color: %1;").arg(bk.name(QColor::HexArgb));
            // A disabled control keeps the toolkit's greyed text, so it looks disabled.
            if (fg.isValid() && c->IsEnabled())
                style += QStringLiteral("color: %1;").arg(fg.name(QColor::HexArgb));
            if (qobject_cast<QComboBox*>(w))
                style += kComboListBelow;
        }
        if (w->styleSheet() != style && (!style.isEmpty() || fg.isValid() || captionControls_.count(c)))
            w->setStyleSheet(style);
        // The mirror follows the control's own visibility (parents hide their children anyway).
        // A widget that is not placed yet gets it when it is placed (AddChildren).
        if (w->parentWidget() && w->isVisibleTo(w->parentWidget()) != c->IsVisible())
            w->setVisible(c->IsVisible());
    }

    // The caption row of a dialog: on the dialog's own background, the title in bold dark
    // text, the caption's buttons flat.
    static QString CaptionStyle(QWidget* w)
    {
        const QColor text = QColor::fromRgb(KitPalette::text);
        if (qobject_cast<QPushButton*>(w))
            return ButtonStyle(QColor(), text);
        if (qobject_cast<QLabel*>(w))
            return QStringLiteral("QLabel { color: %1; font-weight: bold; background-color: transparent; }").arg(text.name());
        return QStringLiteral("background-color: transparent;");
    }

    // A button in the layout's colours, drawn by the style sheet whole (a background colour
    // alone leaves the toolkit's own button face, with the layout's text colour on it). A
    // button with a text colour but no face of its own sits on its row's colour.
    static QString ButtonStyle(const QColor& bk, const QColor& fg)
    {
        const QString disabled = QColor::fromRgb(KitPalette::disabledText).name();
        if (!bk.isValid())
            return QStringLiteral("QPushButton { color: %1; background-color: transparent; border: none; padding: 1px 6px; }"
                                  "QPushButton:hover { background-color: rgba(128, 128, 128, 56); }"
                                  "QPushButton:pressed, QPushButton:checked { background-color: rgba(128, 128, 128, 96); }"
                                  "QPushButton:disabled { color: %2; }")
                .arg(fg.name(QColor::HexArgb), disabled);
        // Without a text colour: whichever of the style's dark text and white reads better.
        const QColor text = fg.isValid() ? fg
                            : ContrastRatio(bk, QColor::fromRgb(KitPalette::text)) >= ContrastRatio(bk, Qt::white)
                                ? QColor::fromRgb(KitPalette::text)
                                : QColor(Qt::white);
        const bool dark = bk.lightness() < 128;
        return QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 3px;"
                              " padding: 1px 6px; }"
                              "QPushButton:hover { background-color: %4; }"
                              "QPushButton:pressed, QPushButton:checked { background-color: %5; }"
                              "QPushButton:disabled { color: %6; }")
            .arg(bk.name(QColor::HexArgb), text.name(QColor::HexArgb), (dark ? bk : bk.darker(125)).name(),
                 (dark ? bk.lighter(135) : bk.darker(110)).name(), (dark ? bk.lighter(160) : bk.darker(122)).name(),
                 disabled);
    }

    void Apply(CControlUI* c, QWidget* w)
    {
        if (!w)
            return;
        ApplyCommon(c, w);
        const QString text = Q(c->GetText());
        if (auto* combo = dynamic_cast<CComboUI*>(c)) {
            auto* box = static_cast<QComboBox*>(w);
            QSignalBlocker block(box);
            QStringList items;
            std::vector<QColor> swatches;
            for (int i = 0; i < combo->GetCount(); ++i) {
                CControlUI* item = combo->GetItemAt(i);
                QString itemText = Q(item->GetText());
                QColor swatch;
                if (dynamic_cast<CListContainerElementUI*>(item))
                    DescribeContainerItem(item, itemText, swatch);
                items << itemText;
                swatches.push_back(swatch);
            }
            QStringList current;
            for (int i = 0; i < box->count(); ++i)
                current << box->itemText(i);
            if (items != current) {
                box->clear();
                box->addItems(items);
            }
            for (int i = 0; i < int(swatches.size()); ++i)
                if (swatches[std::size_t(i)].isValid())
                    box->setItemIcon(i, SwatchIcon(swatches[std::size_t(i)]));
            if (auto* view = qobject_cast<QListView*>(box->view()))
                for (int i = 0; i < combo->GetCount(); ++i)
                    view->setRowHidden(i, !combo->GetItemAt(i)->IsVisible());
            box->setCurrentIndex(combo->GetCurSel());
        } else if (auto* view = qobject_cast<QTreeView*>(w); view && dynamic_cast<CListUI*>(c) &&
                                                              !qobject_cast<QTreeWidget*>(w)) {
            ApplyVirtual(static_cast<CListUI*>(c), view);
        } else if (auto* list = dynamic_cast<CListUI*>(c)) {
            auto* tree = static_cast<QTreeWidget*>(w);
            QSignalBlocker block(tree);
            const auto columns = list->GetColumns();
            QStringList headers;
            for (const auto& h : columns)
                headers << Q(h);
            // A text row has one text per column; a row made of controls (a title row, say)
            // shows its labels one per column, in their order. The list is as wide as its
            // header or its widest row.
            const int rows = list->GetCount();
            std::vector<QStringList> cells(static_cast<std::size_t>(rows));
            std::vector<CLabelUI*> rowLabels;  // of the first row made of controls
            int width = std::max(1, int(headers.size()));
            for (int r = 0; r < rows; ++r) {
                QStringList& texts = cells[std::size_t(r)];
                if (CListTextElementUI* row = list->GetRow(r)) {
                    for (int k = 0; k < row->GetColumnCount(); ++k)
                        texts << Q(row->GetText(k));
                } else {
                    std::vector<CLabelUI*> labels;
                    CollectLabels(list->GetItemAt(r), labels);
                    for (CLabelUI* label : labels)
                        texts << Q(label->GetText());
                    if (rowLabels.empty())
                        rowLabels = std::move(labels);
                }
                width = std::max(width, int(texts.size()));
            }
            tree->setHeaderHidden(headers.isEmpty());
            if (tree->columnCount() != width) {
                tree->setColumnCount(width);
                // Labels of fixed width in a row of controls give their columns that width.
                for (int k = 0; k + 1 < width && k < int(rowLabels.size()); ++k)
                    if (const int fixed = rowLabels[std::size_t(k)]->GetFixedWidth(); fixed > 0)
                        tree->setColumnWidth(k, fixed);
            }
            if (!headers.isEmpty())
                tree->setHeaderLabels(headers);
            while (tree->topLevelItemCount() > rows)
                delete tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
            for (int r = 0; r < rows; ++r) {
                QTreeWidgetItem* item = tree->topLevelItem(r);
                if (!item)
                    item = new QTreeWidgetItem(tree);
                const QStringList& texts = cells[std::size_t(r)];
                for (int k = 0; k < width; ++k)
                    item->setText(k, k < texts.size() ? texts[k] : QString());
            }
            // A column grows to its widest text, never narrower than its title label says.
            for (int k = 0; k + 1 < width; ++k) {
                const int fixed = k < int(rowLabels.size()) ? rowLabels[std::size_t(k)]->GetFixedWidth() : 0;
                const int before = tree->columnWidth(k);
                tree->resizeColumnToContents(k);
                tree->setColumnWidth(k, std::max({before, fixed, tree->columnWidth(k)}));
            }
            const int sel = list->GetCurSel();
            tree->setCurrentItem(sel >= 0 ? tree->topLevelItem(sel) : nullptr);
        } else if (auto* treeView = dynamic_cast<CTreeViewUI*>(c)) {
            auto* tree = static_cast<QTreeWidget*>(w);
            QSignalBlocker block(tree);
            // Items are kept and updated in place while the shape allows it, so that a
            // change between the two presses of a double click does not lose the item.
            std::function<void(CControlUI*, QTreeWidgetItem*)> sync = [&](CControlUI* parent, QTreeWidgetItem* into) {
                std::vector<CTreeNodeUI*> nodes;
                for (int i = 0; i < parent->GetCount(); ++i)
                    if (auto* node = dynamic_cast<CTreeNodeUI*>(parent->GetItemAt(i)))
                        nodes.push_back(node);
                const int have = into ? into->childCount() : tree->topLevelItemCount();
                for (int i = have - 1; i >= int(nodes.size()); --i)
                    delete (into ? into->takeChild(i) : tree->takeTopLevelItem(i));
                for (int i = 0; i < int(nodes.size()); ++i) {
                    CTreeNodeUI* node = nodes[std::size_t(i)];
                    QTreeWidgetItem* item = into ? into->child(i) : tree->topLevelItem(i);
                    if (!item)
                        item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(tree);
                    ApplyNode(node, item);
                    sync(node, item);
                    item->setExpanded(node->IsExpanded());
                    if (node == treeView->GetSelectedNode())
                        tree->setCurrentItem(item);
                }
            };
            sync(treeView, nullptr);
            if (!treeView->GetSelectedNode())
                tree->setCurrentItem(nullptr);
        } else if (auto* tab = dynamic_cast<CTabLayoutUI*>(c)) {
            auto* stack = static_cast<QStackedWidget*>(w);
            if (tab->GetCurSel() >= 0 && tab->GetCurSel() < stack->count())
                stack->setCurrentIndex(tab->GetCurSel());
        } else if (auto* host = dynamic_cast<CWndHostUI*>(c)) {
            AttachHosted(host, w);
        } else if (dynamic_cast<CRichEditUI*>(c)) {
            auto* box = static_cast<QPlainTextEdit*>(w);
            QSignalBlocker block(box);
            if (box->toPlainText() != text)
                box->setPlainText(text);
        } else if (auto* edit = dynamic_cast<CEditUI*>(c)) {
            auto* line = static_cast<QLineEdit*>(w);
            if (edit->GetLimitText() > 0)
                line->setMaxLength(edit->GetLimitText());
            if (line->text() != text)
                line->setText(text);
            line->setReadOnly(edit->IsReadOnly());
        } else if (auto* progress = dynamic_cast<CProgressUI*>(c)) {
            auto* bar = static_cast<QProgressBar*>(w);
            bar->setRange(progress->GetMinValue(), progress->GetMaxValue());
            bar->setValue(progress->GetValue());
            bar->setTextVisible(false);
        } else if (auto* check = dynamic_cast<CCheckBoxUI*>(c)) {
            auto* box = static_cast<QCheckBox*>(w);
            QSignalBlocker block(box);
            box->setText(text);
            box->setChecked(check->GetCheck());
        } else if (dynamic_cast<CButtonUI*>(c)) {
            auto* b = static_cast<QPushButton*>(w);
            QSignalBlocker block(b);
            b->setText(text);
            if (auto* option = dynamic_cast<COptionUI*>(c))
                b->setChecked(option->IsSelected());
            const QString image = ImageFile(c->GetAttribute(L"normalimage"), skinFolder_);
            if (!image.isEmpty() && b->property("kitImage").toString() != image) {
                b->setProperty("kitImage", image);
                const QPixmap pixmap(image);
                if (!pixmap.isNull()) {
                    b->setIcon(QIcon(pixmap));
                    b->setIconSize(pixmap.size());
                    if (text.isEmpty())
                        b->setFlat(true);
                }
            }
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString image = ImageFile(c->GetAttribute(L"bkimage"), skinFolder_);
            if (!image.isEmpty() && text.isEmpty()) {
                if (label->property("kitImage").toString() != image) {
                    label->setProperty("kitImage", image);
                    label->setPixmap(QPixmap(image));
                }
            } else {
                label->setText(text);
            }
            const std::wstring align = c->GetAttribute(L"align");
            label->setAlignment(align == L"center"  ? Qt::AlignCenter
                                : align == L"right" ? (Qt::AlignRight | Qt::AlignVCenter)
                                                    : (Qt::AlignLeft | Qt::AlignVCenter));
        }
    }

    // One tree item from its node: text, tooltip, enabled state, the check box (Qt's own
    // indicator while the user may toggle it, otherwise the node's check box image) and the
    // folder button.
    void ApplyNode(CTreeNodeUI* node, QTreeWidgetItem* item)
    {
        item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(node)));
        item->setText(0, Q(node->GetText()));
        item->setToolTip(0, Q(node->GetToolTip()));
        item->setHidden(!node->IsVisible());
        Qt::ItemFlags flags = Qt::ItemIsSelectable;
        if (node->IsEnabled())
            flags |= Qt::ItemIsEnabled;
        const bool checkable = node->IsCheckBoxVisible() && node->IsCheckBoxEnabled() && node->IsEnabled();
        QIcon icon;
        if (checkable) {
            flags |= Qt::ItemIsUserCheckable;
            item->setData(0, Qt::CheckStateRole, node->IsChecked() ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setData(0, Qt::CheckStateRole, QVariant());
            if (node->IsCheckBoxVisible()) {
                const QString image = ImageFile(node->GetCheckBoxImage(), skinFolder_);
                if (!image.isEmpty())
                    icon = QIcon(QPixmap(image));
                else
                    item->setData(0, Qt::CheckStateRole, node->IsChecked() ? Qt::Checked : Qt::Unchecked);
            }
        }
        item->setIcon(0, icon);
        item->setFlags(flags);
        item->setChildIndicatorPolicy(node->IsFolderVisible() ? QTreeWidgetItem::DontShowIndicatorWhenChildless
                                                              : QTreeWidgetItem::DontShowIndicator);
    }

    CWindowWnd& window_;
    WindowImplBase* xml_ = nullptr;
    bool ownTitleBar_ = false;
    bool resizable_ = false;
    bool dragging_ = false;
    bool systemMoveTried_ = false;
    WindowFrame* frame_ = nullptr;
    std::vector<EdgeGrip*> grips_;
    QPoint dragStart_, dragOrigin_;
    QPointer<QWidget> childRoot_;  // the controls of a child window, placed by hand
    std::wstring skinFolder_;
    std::unordered_map<const CControlUI*, QWidget*> widgets_;
    std::unordered_map<const CControlUI*, int> childCounts_;
    std::set<const CControlUI*> captionControls_;
};

std::function<QWidget*(HWND)> KitWindowWidget::HostedWidgetLookup;

// A left press anywhere in an XML window, over its controls too (disabled ones included),
// reaches the kit window as WM_LBUTTONDOWN in client coordinates before the control handles it.
// Qt hands a press that a control does not take on to its parents; it is forwarded once.
class PressForwarder : public QObject {
public:
    explicit PressForwarder(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        KitWindowWidget* window = nullptr;
        for (auto* w = static_cast<QWidget*>(watched); w; w = w->isWindow() ? nullptr : w->parentWidget())
            if ((window = dynamic_cast<KitWindowWidget*>(w)))
                break;
        if (!window || !window->Xml() || window->detached || !window->Window().IsWindowEnabled())
            return false;
        const QPoint global = e->globalPosition().toPoint();
        if (e->timestamp() == lastTimestamp_ && global == lastGlobal_ && window == lastWindow_)
            return false;
        lastTimestamp_ = e->timestamp();
        lastGlobal_ = global;
        lastWindow_ = window;
        const QPoint p = window->mapFromGlobal(global);
        window->Window().SendMessage(WM_LBUTTONDOWN, MouseKeys(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
        return false;
    }

private:
    quint64 lastTimestamp_ = ~quint64(0);
    QPoint lastGlobal_;
    QPointer<QWidget> lastWindow_;
};

namespace {

std::mutex g_widgetsMutex;
std::unordered_map<HWND, KitWindowWidget*> g_widgets;  // GUI thread writes; lookups by handle

KitWindowWidget* Widget(const CWindowWnd& window) { return static_cast<KitWindowWidget*>(window.backendData); }

}  // namespace

QtKitBackend::QtKitBackend()
{
    KitWindowWidget::HostedWidgetLookup = [](HWND hwnd) -> QWidget* {
        std::lock_guard lock(g_widgetsMutex);
        auto it = g_widgets.find(hwnd);
        return it == g_widgets.end() ? nullptr : it->second;
    };
}

QtKitBackend::~QtKitBackend() = default;

QtKitBackend& QtKitBackend::Install()
{
    static QtKitBackend* backend = [] {
        auto* b = new QtKitBackend;  // lives as long as the application
        b->moveToThread(QApplication::instance()->thread());
        MessageDispatcher::Instance().BindGuiThread();
        MessageDispatcher::Instance().SetWakeHook([b] {
            if (!b->drainQueued_.exchange(true))
                QMetaObject::invokeMethod(
                    b,
                    [b] {
                        b->drainQueued_ = false;
                        MessageDispatcher::Instance().ProcessPending();
                    },
                    Qt::QueuedConnection);
        });
        SetWindowBackend(b);
        SetDialogRunner(std::make_shared<QtDialogRunner>());
        QApplication::instance()->installEventFilter(new PressForwarder(QApplication::instance()));
        return b;
    }();
    return *backend;
}

void QtKitBackend::CreateNative(CWindowWnd& window)
{
    const bool child = window.GetStyle() & WS_CHILD;
    const bool menu = window.GetWindowText() == L"MenuWnd";
    // A child window lives inside its parent's widget; a window owned by another one (a
    // dialog, a wait box) is a window of its own kept above its owner's.
    QWidget* parent = nullptr;
    if (HWND p = window.GetParentHWND(); p && !menu) {
        std::lock_guard lock(g_widgetsMutex);
        auto it = g_widgets.find(p);
        parent = it == g_widgets.end() ? nullptr : it->second;
    }
    const bool owned = IsDialog(window);
    auto* w = new KitWindowWidget(window, child ? parent : nullptr);
    window.backendData = w;
    w->BuildMirror();
    if (menu) {
        w->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    } else if (!child && w->Xml()) {
        // One title bar: the layout's caption row, with the window's own buttons.
        if (owned) {
            // Dialogs keep their layout size: no maximise, no resizing.
            w->setParent(parent, Qt::Dialog | Qt::FramelessWindowHint);
            w->setFixedSize(w->size());
            w->setStyleSheet(DialogStyleSheet());  // one look for every dialog
        } else {
            w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        }
        w->MakeOwnTitleBar(!owned);
    }
    w->UpdateTitle();
    {
        std::lock_guard lock(mutex_);
        live_.insert(&window);
    }
    std::vector<KitWindowWidget*> adopted;
    {
        std::lock_guard lock(g_widgetsMutex);
        g_widgets[window.GetHWND()] = w;
        // Windows this one owns that were made while it had no widget yet (the main window's
        // wait boxes, made during its own creation) are kept above it from now on.
        if (!child)
            for (const auto& [hwnd, other] : g_widgets)
                if (other != w && other->isWindow() && !other->parentWidget() && !other->detached &&
                    other->Window().GetParentHWND() == window.GetHWND() && other->windowType() == Qt::Dialog)
                    adopted.push_back(other);
    }
    for (KitWindowWidget* other : adopted) {
        const bool visible = other->isVisible();
        other->setParent(w, other->windowFlags());
        other->setVisible(visible);
    }
}

void QtKitBackend::DestroyNative(CWindowWnd& window)
{
    KitWindowWidget* w = Widget(window);
    {
        std::lock_guard lock(mutex_);
        live_.erase(&window);
        dirty_.erase(&window);
    }
    {
        std::lock_guard lock(g_widgetsMutex);
        for (auto it = g_widgets.begin(); it != g_widgets.end();)
            it = it->second == w ? g_widgets.erase(it) : std::next(it);
    }
    if (w) {
        w->detached = true;
        w->showPending = false;
        if (w->modalLoop)
            w->modalLoop->quit();
        // Hosted child windows belong to their own kit windows and must outlive this widget:
        // every widget directly below it is taken out, with all it holds, before it is deleted.
        // A window this one owns (a dialog, a wait box) stays a window, shown as it was. Only
        // the direct children move: moving each widget of the tree one by one restyled each
        // (the main window holds hundreds; most of the program's exit time).
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow()) {
                const bool visible = child->isVisible();
                child->setParent(nullptr, child->windowFlags());
                child->setVisible(visible);
            } else {
                child->setParent(nullptr);
            }
        }
        w->hide();
        w->deleteLater();
    }
    window.backendData = nullptr;
}

void QtKitBackend::Show(CWindowWnd& window, bool show, bool takeFocus)
{
    KitWindowWidget* w = Widget(window);
    if (!w)
        return;
    if (show && IsDialog(window) && w->isWindow() && !w->isVisible()) {
        if (!w->showPending)
            QMetaObject::invokeMethod(
                w, [w] { if (w->showPending) w->ShowNow(w->pendingFocus); }, Qt::QueuedConnection);
        w->showPending = true;
        w->pendingFocus = takeFocus;
        return;
    }
    w->showPending = false;
    if (show && w->isWindow())
        w->ShowNow(takeFocus);
    else
        w->setVisible(show);
}

void QtKitBackend::TitleChanged(CWindowWnd& window)
{
    if (KitWindowWidget* w = Widget(window))
        w->UpdateTitle();
}

void QtKitBackend::SetEnabled(CWindowWnd& window, bool enabled)
{
    // The window's content stops taking input; windows it owns (a wait box with its stop
    // button) are widgets of their own and keep theirs.
    if (KitWindowWidget* w = Widget(window))
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow())
                child->setEnabled(enabled);
}

void QtKitBackend::Center(CWindowWnd& window)
{
    KitWindowWidget* w = Widget(window);
    if (!w || !w->isWindow())
        return;
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect over = owner ? owner->frameGeometry() : screen ? screen->availableGeometry() : QRect();
    if (over.isEmpty())
        return;
    QRect placed(QPoint(), w->size());
    placed.moveCenter(over.center());
    if (screen) {
        const QRect work = screen->availableGeometry();
        placed.moveLeft(std::max(work.left(), std::min(placed.left(), work.right() + 1 - placed.width())));
        placed.moveTop(std::max(work.top(), std::min(placed.top(), work.bottom() + 1 - placed.height())));
    }
    w->move(placed.topLeft());
}

bool QtKitBackend::ControlScreenRect(CWindowWnd& window, const CControlUI* control, RECT& rc)
{
    KitWindowWidget* w = Widget(window);
    QWidget* mirror = w ? w->WidgetFor(control) : nullptr;
    if (!mirror || !mirror->isVisible())
        return false;
    const QPoint at = mirror->mapToGlobal(QPoint(0, 0));
    rc = RECT{at.x(), at.y(), at.x() + mirror->width(), at.y() + mirror->height()};
    return true;
}

RECT QtKitBackend::WorkArea(POINT pt)
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(pt.x, pt.y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return RECT{};
    const QRect g = screen->availableGeometry();
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void QtKitBackend::Move(CWindowWnd& window, RECT rc, bool screenCoordinates)
{
    KitWindowWidget* w = Widget(window);
    if (!w)
        return;
    // A move from code follows control changes made just before it (a panel hidden to make
    // the window smaller): they reach the widgets and the layout first.
    Flush(&window);
    if (QLayout* layout = w->layout())
        layout->activate();
    QPoint topLeft(rc.left, rc.top);
    if (screenCoordinates && !w->isWindow() && w->parentWidget())
        topLeft = w->parentWidget()->mapFromGlobal(topLeft);
    const QSize size(std::max(1, rc.Width()), std::max(1, rc.Height()));
    // A dialog's fixed size keeps the user from resizing it, not the code (a panel that opens).
    if (w->isWindow() && w->minimumSize() == w->maximumSize())
        w->setFixedSize(size);
    w->setGeometry(QRect(topLeft, size));
}

RECT QtKitBackend::GetRect(CWindowWnd& window)
{
    KitWindowWidget* w = Widget(window);
    if (!w)
        return RECT{};
    const QRect g = w->geometry();
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

POINT QtKitBackend::ClientToScreen(CWindowWnd& window, POINT pt)
{
    KitWindowWidget* w = Widget(window);
    if (!w)
        return pt;
    const QPoint g = w->mapToGlobal(QPoint(pt.x, pt.y));
    return POINT{g.x(), g.y()};
}

void QtKitBackend::SetCursor(CWindowWnd& window, CursorShape shape)
{
    static constexpr Qt::CursorShape shapes[] = {Qt::ArrowCursor,   Qt::PointingHandCursor, Qt::CrossCursor,
                                                 Qt::SizeVerCursor, Qt::SizeHorCursor,      Qt::SizeFDiagCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeAllCursor,      Qt::WaitCursor};
    if (KitWindowWidget* w = Widget(window))
        w->setCursor(QCursor(shapes[static_cast<int>(shape)]));
}

void QtKitBackend::BringToFront(CWindowWnd& window)
{
    if (KitWindowWidget* w = Widget(window)) {
        if (w->isMinimized())
            w->showNormal();
        w->ShowNow(true);
    }
}

void QtKitBackend::ToggleMaximize(CWindowWnd& window)
{
    if (KitWindowWidget* w = Widget(window))
        w->isMaximized() ? w->showNormal() : w->showMaximized();
}

void QtKitBackend::SystemCommand(CWindowWnd& window, WPARAM command)
{
    KitWindowWidget* w = Widget(window);
    if (!w)
        return;
    if (command == SC_MINIMIZE)
        w->showMinimized();
    else if (command == SC_MAXIMIZE)
        w->showMaximized();
    else if (command == SC_RESTORE)
        w->showNormal();
}

void QtKitBackend::RunModal(CWindowWnd& window)
{
    KitWindowWidget* w = Widget(window);
    if (!w)
        return;
    QEventLoop loop;
    w->modalLoop = &loop;
    // The modality of a window only counts from a show: a dialog made visible is first put on
    // the screen here, modal. One already on the screen (the loop ran since it was shown) is
    // shown again as a new native window, which no window manager can confuse with the old one.
    if (w->isVisible())
        w->RenewNativeWindow();
    w->setWindowModality(Qt::ApplicationModal);
    w->ShowNow(true);
    if (!window.IsClosed())
        loop.exec();
    if (KitWindowWidget* still = Widget(window)) {
        still->modalLoop = nullptr;
        if (!still->isVisible())
            still->setWindowModality(Qt::NonModal);
    }
}

void QtKitBackend::EndModal(CWindowWnd& window)
{
    if (KitWindowWidget* w = Widget(window); w && w->modalLoop)
        w->modalLoop->quit();
}

void QtKitBackend::ControlChanged(CWindowWnd& window, CControlUI* control)
{
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        if (!live_.count(&window))
            return;
        auto& set = dirty_[&window];
        schedule = set.empty();
        set.insert(control);
    }
    if (schedule)
        QMetaObject::invokeMethod(this, [this, wnd = &window] { Flush(wnd); }, Qt::QueuedConnection);
}

void QtKitBackend::Flush(CWindowWnd* window)
{
    std::set<CControlUI*> controls;
    {
        std::lock_guard lock(mutex_);
        if (!live_.count(window))
            return;
        auto it = dirty_.find(window);
        if (it == dirty_.end())
            return;
        controls.swap(it->second);
        dirty_.erase(it);
    }
    if (KitWindowWidget* w = Widget(*window)) {
        for (CControlUI* c : controls)
            w->Sync(c);
        w->UpdateTitle();  // the caption's text may have changed
    }
}

void QtKitBackend::FlushAll()
{
    std::vector<CWindowWnd*> windows;
    {
        std::lock_guard lock(mutex_);
        for (auto& [wnd, set] : dirty_)
            windows.push_back(wnd);
    }
    for (CWindowWnd* wnd : windows)
        Flush(wnd);
}

void QtKitBackend::Repaint(CWindowWnd& window)
{
    // Any thread: the repaint itself runs on the GUI thread.
    {
        std::lock_guard lock(mutex_);
        if (!live_.count(&window))
            return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, wnd = &window] {
            {
                std::lock_guard lock(mutex_);
                if (!live_.count(wnd))
                    return;
            }
            if (KitWindowWidget* w = Widget(*wnd))
                w->update();
        },
        Qt::QueuedConnection);
}

void QtKitBackend::Reparent(CWindowWnd& window)
{
    // GUI thread: the widget moves under the new parent's widget and keeps its visibility.
    KitWindowWidget* w = Widget(window);
    if (!w)
        return;
    QWidget* parent = nullptr;
    {
        std::lock_guard lock(g_widgetsMutex);
        auto it = g_widgets.find(window.GetParentHWND());
        parent = it == g_widgets.end() ? nullptr : it->second;
    }
    if (!parent || parent == w->parentWidget())
        return;
    const bool visible = window.IsWindowVisible();
    w->setParent(parent);
    w->setVisible(visible);
}

QWidget* QtKitBackend::WidgetOf(const CWindowWnd& window) { return Widget(window); }

QWidget* QtKitBackend::WidgetOfHandle(HWND hwnd) { return KitWindowWidget::HostedWidgetLookup(hwnd); }

HWND QtKitBackend::HandleOfWidget(QWidget* widget)
{
    auto* w = dynamic_cast<KitWindowWidget*>(widget);
    return w && !w->detached ? w->Window().GetHWND() : nullptr;
}

QWidget* QtKitBackend::WidgetOf(const CWindowWnd& window, const CControlUI* control)
{
    KitWindowWidget* w = Widget(window);
    return w ? w->WidgetFor(control) : nullptr;
}

}  // namespace Tessaryn::QtKit
