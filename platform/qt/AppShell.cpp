/*
 * Keeps a program to one running instance, puts text and images on the clipboard, and prints,
 * previews or exports images as PDF. The instance guard rests on a file lock and a local socket at
 * paths built from the same folder and name: Acquire must succeed before Listen, while a process
 * that fails to get the lock can call RaiseFirstInstance to reach the holder. Printing and
 * previewing share Render, which puts each non-null image on its own page. Dialogs go through the
 * installed dialog runner, so without one nothing is shown.
 */
#include "platform/qt/AppShell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QSaveFile>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/kit/Window.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace Tessaryn::QtKit {

std::string SingleInstance::DefaultFolder()
{
    // An unset and an empty variable are treated alike. The fallback is a per-user folder, such as
    // tessaryn-1000 for user id 1000; errors there are not reported here and surface when Acquire
    // cannot open its lock file.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    std::error_code ec;
    const auto folder = std::filesystem::temp_directory_path(ec) / ("tessaryn-" + std::to_string(getuid()));
    std::filesystem::create_directories(folder, ec);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    return folder.string();
}

SingleInstance::SingleInstance(std::string name, std::string folder)
{
    if (folder.empty())
        folder = DefaultFolder();
    lockPath_ = (std::filesystem::path(folder) / (name + ".lock")).string();
    socketPath_ = (std::filesystem::path(folder) / (name + ".sock")).string();
}

SingleInstance::~SingleInstance()
{
    // The server closes while the lock is still held, so no successor can be listening on the same
    // path yet.
    if (server_)
        server_->close();
    if (fd_ >= 0)
        ::close(fd_);  // releases the lock
}

bool SingleInstance::Acquire()
{
    // A second open and flock would conflict with the lock this object already holds and report
    // failure.
    if (fd_ >= 0)
        return true;
    // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
    // the lock after this process ends.
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB makes a second instance fail at once instead of waiting. The lock counts, not the
    // file's existence, so a leftover file after a crash blocks nobody.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SingleInstance::Listen(std::function<void()> onRaise)
{
    // Only the lock holder may go on, because removeServer below would otherwise delete the socket
    // of a running instance.
    if (fd_ < 0)
        return false;
    onRaise_ = std::move(onRaise);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(QString::fromStdString(socketPath_));  // a stale socket of a crashed run
    if (!server_->listen(QString::fromStdString(socketPath_)))
        return false;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->readAll().startsWith("raise") && onRaise_)
                    onRaise_();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

// True means the request was written, not that a window came up. Each wait has its own timeout, so
// 500 ms can take about 1000 ms in all.
bool SingleInstance::RaiseFirstInstance(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write("raise\n");
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

void SetClipboardText(const std::wstring& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdWString(text));
}

void SetClipboardImage(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

bool HavePrinter() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

namespace {

// The painter starts on the first page, so a new page is requested only before later images: null,
// A, B gives two pages. With nothing drawn the result is false.
bool Render(QPrinter& printer, const std::vector<QImage>& images)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Scaled with filtering, so one-pixel traces stay visible when the preview shrinks the page.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    bool first = true;
    for (const QImage& image : images) {
        if (image.isNull())
            continue;
        if (!first)
            printer.newPage();
        first = false;
        const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
        // A 1600x800 image on a 3000x2000 area becomes 3000x1500 and is drawn at (0, 250).
        const QSizeF size = QSizeF(image.size()).scaled(page.size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size);
        painter.drawImage(target, image);
    }
    return painter.end() && !first;
}

bool HasImage(const std::vector<QImage>& images)
{
    for (const QImage& image : images)
        if (!image.isNull())
            return true;
    return false;
}

}  // namespace

bool PrintImages(const std::vector<QImage>& images, const std::wstring& documentName, const std::wstring& pdfPath,
                 const std::wstring& fallbackPdf)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdWString(documentName));
    printer.setPageOrientation(QPageLayout::Landscape);
    std::wstring pdf = pdfPath;
    // An explicit PDF path wins even when a printer exists; the fallback path counts only without
    // one.
    if (pdf.empty() && !HavePrinter())
        pdf = fallbackPdf;
    if (!pdf.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdWString(pdf));
    } else if (!HavePrinter()) {
        return false;
    }
    return Render(printer, images);
}

PrintOutcome PrintImagesWithDialog(const std::vector<QImage>& images, const std::wstring& documentName)
{
    // Checked first so the user is not asked anything when there is nothing to print.
    if (!HasImage(images))
        return PrintOutcome::Failed;
    if (!HavePrinter()) {
        Kit::FileDialogRequest request;
        request.save = true;
        request.filter = L"PDF (*.pdf)";
        request.defaultExtension = L"pdf";
        request.initialPath = documentName + L".pdf";
        std::optional<std::wstring> pdf = Kit::GetSaveFileName(request);
        if (!pdf || pdf->empty())
            return PrintOutcome::Cancelled;
        return PrintImages(images, documentName, *pdf) ? PrintOutcome::Printed : PrintOutcome::Failed;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdWString(documentName));
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer);
    std::shared_ptr<Kit::IDialogRunner> runner = Kit::GetDialogRunner();
    if (!runner || runner->RunToolkitDialog(Kit::IDialogRunner::ToolkitDialog::Print, &dialog) != 1)
        return PrintOutcome::Cancelled;
    return Render(printer, images) ? PrintOutcome::Printed : PrintOutcome::Failed;
}

bool PreviewImages(const std::vector<QImage>& images, const std::wstring& title)
{
    std::shared_ptr<Kit::IDialogRunner> runner = Kit::GetDialogRunner();
    if (!HasImage(images) || !runner)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(QString::fromStdWString(title));
    // The preview may ask for its pages repeatedly, for instance after a layout change. Capturing
    // by reference works because the dialog lives only within this call.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&images](QPrinter* p) { Render(*p, images); });
    runner->RunToolkitDialog(Kit::IDialogRunner::ToolkitDialog::PrintPreview, &dialog);
    return true;
}

bool SaveImagePdf(const std::string& path, const QImage& image)
{
    if (image.isNull())
        return false;
    // QSaveFile leaves an existing file at the path untouched until commit succeeds.
    QSaveFile file(QString::fromUtf8(path.data(), qsizetype(path.size())));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = false;
    {
        // The inner scope destroys the writer before the file it writes to is committed or
        // cancelled.
        QPdfWriter writer(&file);
        // At 72 dpi one pixel equals one point, so an 800x600 image fills an 800x600 point page;
        // ExactMatch stops Qt from snapping to a similar standard size.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setPageSize(QPageSize(QSizeF(image.width(), image.height()), QPageSize::Point, QString(),
                                     QPageSize::ExactMatch));
        QPainter painter;
        if (painter.begin(&writer)) {
            painter.drawImage(QRectF(0, 0, image.width(), image.height()), image);
            ok = painter.end();
        }
    }
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace Tessaryn::QtKit
