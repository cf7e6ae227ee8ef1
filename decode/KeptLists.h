#pragma once
// Working lists whose memory is kept per thread from one decoder run to the next. The
// decoding stage decodes frame after frame on the same threads: reusing the lists spares the
// page faults of fresh multi-megabyte lists on every run. One kept list per element type.
#include <cstddef>
#include <vector>

namespace Tessaryn {

// The edge and bit lists of the line decoders: larger lists are given back after a run.
inline constexpr std::size_t kKeptListBytes = 128u << 20;

template <typename T>
std::vector<T>& KeptList()
{
    thread_local std::vector<T> list;
    return list;
}

// Moves the thread's kept memory into `v` (emptied).
template <typename T>
void TakeKeptList(std::vector<T>& v)
{
    v.swap(KeptList<T>());
    v.clear();
}

// Keeps `v`'s memory for the thread's next run when it is at most maxBytes and larger than
// what is kept already.
template <typename T>
void KeepList(std::vector<T>& v, std::size_t maxBytes)
{
    v.clear();
    std::vector<T>& kept = KeptList<T>();
    if (v.capacity() * sizeof(T) <= maxBytes && v.capacity() > kept.capacity()) {
        v.swap(kept);
    }
}

}  // namespace Tessaryn
