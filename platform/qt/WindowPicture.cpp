/*
 * Renders a window's widget into an image, optionally composes other windows over it, and can save
 * the result as a PNG. Both the composed and the saved picture start from the same grab, which
 * flushes the backend and activates a pending layout first, so the widgets are current when they
 * are painted. A null image means there was no widget, and callers test for it before going on.
 */
#include "platform/qt/WindowPicture.h"

#include "platform/qt/QtKitBackend.h"

#include <QFile>
#include <QLayout>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

namespace Tessaryn::QtKit {

QImage GrabWindow(const Kit::CWindowWnd& window)
{
    if (auto* backend = dynamic_cast<QtKitBackend*>(Kit::GetWindowBackend()))
        backend->FlushAll();
    QWidget* widget = QtKitBackend::WidgetOf(window);
    if (!widget)
        return {};
    // A window that was never shown has not been laid out yet.
    if (QLayout* layout = widget->layout(); layout && !widget->isVisible())
        layout->activate();
    return widget->grab().toImage();
}

QImage GrabWindowWithOthers(const Kit::CWindowWnd& window, const std::vector<const Kit::CWindowWnd*>& over)
{
    QImage picture = GrabWindow(window);
    QWidget* base = QtKitBackend::WidgetOf(window);
    if (picture.isNull() || !base)
        return picture;
    // Converted before the painter opens on it, because an image must not be replaced while it is
    // being painted.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&picture);
    // Positions are taken relative to the base window: with the base at (100, 50) and a menu at
    // (130, 90), the menu lands at (30, 40). The picture keeps the base window's size, so what
    // reaches beyond it is cut off, and later entries cover earlier ones.
    const QPoint origin = base->mapToGlobal(QPoint(0, 0));
    for (const Kit::CWindowWnd* other : over) {
        QWidget* widget = other ? QtKitBackend::WidgetOf(*other) : nullptr;
        if (!widget || !widget->isVisible())
            continue;
        painter.drawImage(widget->mapToGlobal(QPoint(0, 0)) - origin, GrabWindow(*other));
    }
    return picture;
}

bool IsBlankPicture(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return true;
    // One fixed 32-bit layout lets whole pixels, alpha included, be compared as single values.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = reinterpret_cast<const QRgb*>(argb.constScanLine(0))[0];
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

std::string SaveWindowPicture(const Kit::CWindowWnd& window, const std::filesystem::path& file)
{
    const QImage image = GrabWindow(window);
    if (image.isNull())
        return "the window has no widget to take a picture of";
    if (IsBlankPicture(image))
        return "the window's picture is empty (" + std::to_string(image.width()) + "x" +
               std::to_string(image.height()) + ", one colour)";
    const QString name = QFile::decodeName(QByteArray::fromStdString(file.native()));
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        return "cannot write " + file.string() + ": " + out.errorString().toStdString();
    // The data goes to a temporary file that takes the target's name only in commit(); leaving
    // before that keeps an older file as it was.
    if (!image.save(&out, "PNG") || !out.commit())
        return "cannot write " + file.string() + ": " + out.errorString().toStdString();
    // Only the size is compared: a file that cannot be decoded gives a null image of size 0 x 0,
    // which differs from the one saved.
    const QImage back(name, "PNG");
    if (back.size() != image.size())
        return "the picture written to " + file.string() + " does not read back";
    return {};
}

}  // namespace Tessaryn::QtKit
