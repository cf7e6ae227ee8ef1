/*
 * Turns a probe list into library bytes and back. Loading appends to the caller's list and reports
 * trouble; saving encodes the whole list, either at once or as a task posted to the library
 * writer.
 */
#include "files/ProbeLibrary.h"

#include "files/ByteStream.h"
#include "files/FileSections.h"
#include "files/LibraryFiles.h"
#include "files/SaveBinFile.h"

namespace Tessaryn {

LibraryLoadReport DecodeProbeLibrary(std::span<const uint8_t> bytes, ProbeList& probes)
{
    ByteReader in(bytes);
    // The list may already hold probes, so only the growth counts as kept.
    const std::size_t before = probes.size();
    const ProbeBlockResult result = GetProbeBlock(in, probes);
    LibraryLoadReport report;
    report.kept = probes.size() - before;
    report.dropped = result.dropped;
    // Bytes left over after a complete block also count as damage.
    report.damaged = !result.complete || !in.AtEnd();
    return report;
}

std::size_t LoadCustomProbes(ProbeList& probes, const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    // An unreadable file yields 0 and no report.
    if (path.empty() || !ReadWholeFile(path, bytes)) {
        return 0;
    }
    LibraryLoadReport report = DecodeProbeLibrary(bytes, probes);
    report.path = path;
    if (report.damaged || report.dropped != 0) {
        NoteLibraryLoad(report);
    }
    return report.kept;
}

std::size_t LoadCustomProbes(ProbeList& probes)
{
    return LoadCustomProbes(probes, LibraryPath(kProbeLibraryName));
}

bool SaveCustomProbes(const ProbeList& probes, const std::filesystem::path& path)
{
    ByteWriter out;
    PutProbeBlock(out, probes);
    return WriteLibraryFile(path, out.Bytes());
}

bool SaveCustomProbes(const ProbeList& probes)
{
    return SaveCustomProbes(probes, LibraryPath(kProbeLibraryName));
}

void SaveCustomProbesLater(ProbeList probes)
{
    // The task owns its list, so later edits by the caller cannot reach it.
    GetLibraryWriter().Post(LIBRARY_SLOT_PROBES, [copy = std::move(probes)] { SaveCustomProbes(copy); });
}

} // namespace Tessaryn
