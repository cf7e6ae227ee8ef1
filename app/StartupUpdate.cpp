#include "app/StartupUpdate.h"

#include "app/Sha256.h"

#include <glog/logging.h>

#include <algorithm>
#include <cwctype>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace Tessaryn {

namespace {

std::vector<std::wstring> SplitDots(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (wchar_t c : text) {
        if (c == L'.') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    parts.push_back(part);
    return parts;
}

bool AllDigits(const std::wstring& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

int CompareNumbers(std::wstring a, std::wstring b)
{
    a.erase(0, std::min(a.find_first_not_of(L'0'), a.size()));
    b.erase(0, std::min(b.find_first_not_of(L'0'), b.size()));
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int CompareTexts(const std::wstring& a, const std::wstring& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const wint_t x = std::towlower(a[i]);
        const wint_t y = std::towlower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::wstring Trim(const std::wstring& s)
{
    const auto first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

std::string Narrow(const std::wstring& w) { return std::filesystem::path(w).string(); }

}  // namespace

int CompareVersions(const std::wstring& a, const std::wstring& b)
{
    const auto pa = SplitDots(Trim(a));
    const auto pb = SplitDots(Trim(b));
    const std::size_t n = std::max(pa.size(), pb.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::wstring x = i < pa.size() ? pa[i] : std::wstring();
        std::wstring y = i < pb.size() ? pb[i] : std::wstring();
        // A missing part is 0 next to a number.
        if (x.empty() && AllDigits(y))
            x = L"0";
        if (y.empty() && AllDigits(x))
            y = L"0";
        const int r = AllDigits(x) && AllDigits(y) ? CompareNumbers(x, y) : CompareTexts(x, y);
        if (r != 0)
            return r;
    }
    return 0;
}

UpdateDecision DecideStartupUpdate(const CResourceConfig& config, const VerifiedDigestLookup& digests)
{
    UpdateDecision d;
    if (CompareVersions(config.GetUpdateSoftVersion(), config.GetSoftVersion()) <= 0) {
        d.action = UpdateAction::Purge;
        return d;
    }
    const auto program = config.GetUpdateProgramPath();
    if (!program) {
        d.action = UpdateAction::Refused;
        d.reason = "the update program's name \"" + Narrow(config.GetUpdateExeName()) +
                   "\" is not a plain file name inside the update folder";
        return d;
    }
    d.program = *program;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*program, ec)) {
        d.action = UpdateAction::GoOn;
        d.reason = "the update program " + program->string() + " is missing";
        return d;
    }
    const std::optional<std::string> recorded = digests ? digests(*program) : std::nullopt;
    if (!recorded || recorded->empty()) {
        d.action = UpdateAction::Refused;
        d.reason = "no verified SHA-256 digest is recorded for " + program->string();
        return d;
    }
    std::string expected = *recorded;
    std::transform(expected.begin(), expected.end(), expected.begin(), [](char c) { return char(std::tolower(c)); });
    const auto actual = Sha256FileHex(*program);
    if (!actual || *actual != expected) {
        d.action = UpdateAction::Refused;
        d.reason = "the SHA-256 digest of " + program->string() + " does not match the recorded one";
        return d;
    }
    d.action = UpdateAction::Launch;
    return d;
}

bool LaunchUpdater(const std::filesystem::path& program)
{
    const std::string path = program.string();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    return rc == 0;
}

bool RunStartupUpdateCheck(CResourceConfig& config, const VerifiedDigestLookup& digests,
                           const std::function<bool(const std::filesystem::path&)>& launch)
{
    config.ReadUpdateInfo();
    const UpdateDecision d = DecideStartupUpdate(config, digests);
    switch (d.action) {
    case UpdateAction::Purge:
        LOG(INFO) << "start-up update: pending version \"" << Narrow(config.GetUpdateSoftVersion())
                  << "\" is not newer than \"" << Narrow(config.GetSoftVersion()) << "\", removed "
                  << config.PurgeUpdateFolder() << " file(s) from the update folder";
        return false;
    case UpdateAction::GoOn:
    case UpdateAction::Refused:
        LOG(INFO) << "start-up update: not started: " << d.reason;
        return false;
    case UpdateAction::Launch:
        if (launch(d.program)) {
            LOG(INFO) << "start-up update: started " << d.program.string();
            return true;
        }
        LOG(INFO) << "start-up update: could not start " << d.program.string();
        return false;
    }
    return false;
}

}  // namespace Tessaryn
