/*
 * Writes a text report when one of five fatal signals arrives, then ends the process. Install
 * prepares ahead of the crash: it builds the file name, copies it into a fixed buffer, loads the
 * unwinder and registers the handler with a stack of its own. OnSignal then works from that buffer
 * with plain system calls, through the small Put helpers. A global pointer to the installed dumper
 * allows one at a time, and Uninstall or the destructor gives the place back.
 */
#include "app/MiniDumper.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Tessaryn {

namespace {

constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Null while no dumper is installed. The atomic exchanges on it in Install and Uninstall settle
// which object owns the signal handlers.
std::atomic<CMiniDumper*> g_dumper{nullptr};
// Everything the handler needs is prepared before a crash: no allocation inside it.
char g_basePath[4096];
char g_extension[8] = ".dmp";
std::array<char, 65536> g_altStack;

// ---- async-signal-safe helpers

void Put(int fd, const char* text) { (void)!write(fd, text, std::strlen(text)); }

// Digits come out lowest first and are then copied in reverse: 26 in base 16 fills buf with "a1"
// and prints "0x1a". The do loop makes zero print as one digit.
void PutNumber(int fd, unsigned long long value, int base = 10)
{
    char buf[32];
    int n = 0;
    do {
        const int digit = int(value % unsigned(base));
        buf[n++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= unsigned(base);
    } while (value && n < 31);
    char out[34];
    int k = 0;
    if (base == 16) {
        out[k++] = '0';
        out[k++] = 'x';
    }
    while (n)
        out[k++] = buf[--n];
    out[k] = 0;
    Put(fd, out);
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Opens a new dump file: the prepared name, or the same name with "-1", "-2", ... when a dump
// of the same second exists already.
int OpenNewDump(char* path, std::size_t size)
{
    for (int n = 0; n < 1000; ++n) {
        std::size_t len = 0;
        for (const char* p = g_basePath; *p && len + 1 < size; ++p)
            path[len++] = *p;
        // The number adds at most four characters ("-999"), so the check leaves room for it. The
        // digits are again built backwards: 12 is stored as '2', '1'.
        if (n > 0 && len + 6 < size) {
            path[len++] = '-';
            char digits[8];
            int k = 0;
            for (int v = n; v; v /= 10)
                digits[k++] = char('0' + v % 10);
            while (k)
                path[len++] = digits[--k];
        }
        for (const char* p = g_extension; *p && len + 1 < size; ++p)
            path[len++] = *p;
        path[len] = 0;
        // O_EXCL makes looking for the name and creating it one step, so an existing dump is never
        // opened. Only EEXIST moves on to the next number; any other error would hit the next name
        // too and is returned at once.
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void ListThreads(int fd)
{
    // The other threads' stacks cannot be walked safely from here; their ids are listed.
    const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    char buf[4096];
    for (;;) {
        // Read straight from the kernel, because opendir may allocate. Zero marks the end of the
        // directory and a negative result an error.
        const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            struct Entry {
                unsigned long long ino;
                long long off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto* e = reinterpret_cast<const Entry*>(buf + off);
            // Skips "." and ".."; the other names are thread ids.
            if (e->name[0] != '.') {
                Put(fd, "  thread ");
                Put(fd, e->name);
                Put(fd, "\n");
            }
            // Records differ in length, so reclen, not the struct's size, leads to the next one.
            off += e->reclen;
        }
    }
    close(dir);
}

}  // namespace

CMiniDumper::CMiniDumper() = default;

CMiniDumper::~CMiniDumper()
{
    if (g_dumper == this)
        Uninstall();
}

std::string CMiniDumper::BuildDumpFileName(const std::string& programFile, const std::tm& when)
{
    // The program file's name without its extension.
    std::string name = std::filesystem::path(programFile).filename().string();
    const std::string ext = std::filesystem::path(name).extension().string();
    // The size counts the dot: ".exe" (4) is cut off, while ".conf" (5) stays part of the name.
    if (!ext.empty() && ext.size() <= 4)
        name.erase(name.size() - ext.size());
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "-%4d%02d%02d%02d%02d%02d.dmp", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return name + stamp;
}

bool CMiniDumper::Install(const std::tm* when)
{
    std::tm local{};
    if (when) {
        local = *when;
    } else {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &local);
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string program = ec ? std::string("Tessaryn") : exe.filename().string();
    std::filesystem::path folder = folder_;
    // Without a folder from SetDumpFolder the dump goes beside the program, or into the current
    // folder when the program's path cannot be read.
    if (folder.empty())
        folder = ec ? std::filesystem::current_path(ec) : exe.parent_path();
    dumpPath_ = folder / BuildDumpFileName(program, local);

    CMiniDumper* expected = nullptr;
    // Claimed before the shared name buffer is written, so a refused call leaves the installed
    // dumper's file name alone. A second Install on the same object is refused as well, until
    // Uninstall.
    if (!g_dumper.compare_exchange_strong(expected, this))
        return false;  // one dumper per process
    std::filesystem::create_directories(folder, ec);
    std::string base = dumpPath_.string();
    base.erase(base.size() - 4);  // the handler adds the extension (and a number when needed)
    std::snprintf(g_basePath, sizeof g_basePath, "%s", base.c_str());

    // Load the unwinder now: its first use may allocate.
    void* frames[4];
    (void)backtrace(frames, 4);

    stack_t ss{};
    ss.ss_sp = g_altStack.data();
    ss.ss_size = g_altStack.size();
    sigaltstack(&ss, nullptr);  // so that a stack overflow can still be reported

    struct sigaction sa {};
    sa.sa_sigaction = [](int s, siginfo_t* i, void* c) { OnSignal(s, i, c); };
    // SA_SIGINFO delivers the faulting address and SA_ONSTACK selects the stack set above.
    // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
    // the process instead of running the handler again.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
    return true;
}

void CMiniDumper::Uninstall()
{
    CMiniDumper* expected = this;
    // Fails for an object that is not the installed one, which therefore cannot reset the signals
    // of another.
    if (!g_dumper.compare_exchange_strong(expected, nullptr))
        return;
    for (int s : kSignals)
        signal(s, SIG_DFL);
}

// Runs inside the crashed process, so the report goes out piece by piece from stack buffers, and
// what was written before a further fault stays in the file. The exit status is 128 plus the
// signal, 139 for SIGSEGV (11), and _exit skips static destructors and atexit handlers.
void CMiniDumper::OnSignal(int signal, void* rawInfo, void*)
{
    const auto* info = static_cast<siginfo_t*>(rawInfo);
    char path[4200];
    const int fd = OpenNewDump(path, sizeof path);
    if (fd < 0) {
        Put(2, "Create dump File error--");
        PutNumber(2, unsigned(errno));
        Put(2, "\n");
    } else {
        Put(fd, "Tessaryn crash dump\nsignal: ");
        PutNumber(fd, unsigned(signal));
        Put(fd, " (");
        Put(fd, SignalName(signal));
        Put(fd, ")\naddress: ");
        PutNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
        Put(fd, "\nprocess: ");
        PutNumber(fd, unsigned(getpid()));
        Put(fd, "\ncrashed thread: ");
        PutNumber(fd, unsigned(syscall(SYS_gettid)));
        Put(fd, "\nbacktrace:\n");
        void* frames[128];
        const int count = backtrace(frames, 128);
        backtrace_symbols_fd(frames, count, fd);
        Put(fd, "threads:\n");
        ListThreads(fd);
        close(fd);
        Put(2, "Tessaryn: crash dump written to ");
        Put(2, path);
        Put(2, "\n");
    }
    // A crash never ends the process as a success.
    _exit(128 + signal);
}

CMiniDumper& GetMiniDumper()
{
    static CMiniDumper dumper;
    return dumper;
}

}  // namespace Tessaryn
