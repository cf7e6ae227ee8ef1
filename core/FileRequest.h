#pragma once
// Payload of MSG_FILE_REQUEST: a file, export, print or clipboard job that the user interface
// addresses to one view. Lives only in memory.
#include <cstdint>
#include <string>

namespace Tessaryn {

enum FileRequestKind : int32_t {
    FILE_REQ_NONE = 0,
    FILE_REQ_WAVE_FILE = 1,   // wave data file: loaded when `load` is set, else saved
    FILE_REQ_CSV = 2,
    FILE_REQ_TXT = 3,
    FILE_REQ_BMP = 4,
    FILE_REQ_PREVIEW = 5,
    FILE_REQ_PRINT = 6,
    FILE_REQ_COPY_TEXT = 7,
    FILE_REQ_COPY_BITMAP = 8,
    FILE_REQ_PDF = 9,
};

struct FileRequest {
    int32_t kind = FILE_REQ_NONE;
    std::string path;               // target file or folder, UTF-8 (never the ANSI code page)
    int32_t load = 0;               // kind 1: set = load, clear = save
    int32_t viewId = -1;            // the view that runs the request; the others ignore it
    void* progressWindow = nullptr; // window that receives the WM_SAVE_* messages, if any
};

} // namespace Tessaryn
