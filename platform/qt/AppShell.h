#pragma once
// The application shell on Qt: the single-instance rule, the clipboard, printing and print
// preview (to a PDF file when the machine has no printer).
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace Tessaryn::QtKit {

// One running program per user: a lock file in the user's runtime folder stands for the named
// mutex. The first instance listens on a local socket beside it; a second start asks it to come
// to the front and then ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the mutex name ("ScopeMutex"); folder: where the lock lives (default: the user's
    // runtime folder, $XDG_RUNTIME_DIR or a private folder under the temporary folder).
    explicit SingleInstance(std::string name, std::string folder = {});
    ~SingleInstance() override;

    // True when this process holds the lock; false when another instance holds it.
    bool Acquire();
    bool IsOwner() const { return fd_ >= 0; }
    // The first instance: run `onRaise` on the GUI thread whenever a later start knocks.
    bool Listen(std::function<void()> onRaise);
    // A later start: asks the first instance to come to the front; true when it answered.
    bool RaiseFirstInstance(int timeoutMs = 2000) const;

    static std::string DefaultFolder();

private:
    std::string lockPath_;
    std::string socketPath_;
    int fd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onRaise_;
};

void SetClipboardText(const std::wstring& text);
void SetClipboardImage(const QImage& image);

// Prints the images one per page on landscape pages, each scaled to fit the page keeping its
// aspect and centred. With a PDF path, or when the machine has no printer, writes a PDF file
// instead (the path, or `fallbackPdf`). Returns false when nothing could be printed or written.
bool PrintImages(const std::vector<QImage>& images, const std::wstring& documentName, const std::wstring& pdfPath,
                 const std::wstring& fallbackPdf = L"");

enum class PrintOutcome { Printed, Cancelled, Failed };
// Asks through the dialog runner's print dialog (or, without a printer, for a PDF file to print
// to) and prints the images as PrintImages does.
PrintOutcome PrintImagesWithDialog(const std::vector<QImage>& images, const std::wstring& documentName);
// Shows the images in the print preview window, run by the dialog runner. False when the preview
// could not be shown (no image).
bool PreviewImages(const std::vector<QImage>& images, const std::wstring& title);

// Writes the image as a one-page PDF whose page is the image's size in points, filled by it.
// The path is UTF-8; written beside the target and renamed when complete (false otherwise).
bool SaveImagePdf(const std::string& path, const QImage& image);
bool HavePrinter();

}  // namespace Tessaryn::QtKit
