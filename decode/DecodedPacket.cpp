#include "decode/DecodedPacket.h"

#include <algorithm>
#include <stdexcept>

namespace Tessaryn {

DecodedFieldView DecodedPackets::Packet::at(std::size_t i) const
{
    if (i >= count_) {
        throw std::out_of_range("decoded packet has no such field");
    }
    return (*this)[i];
}

std::vector<DecodedField> DecodedPackets::Packet::Copy() const
{
    std::vector<DecodedField> out;
    out.reserve(count_);
    for (const DecodedFieldView f : *this) {
        out.push_back(DecodedField{std::string(f.name), std::string(f.bitText), std::string(f.invertedText),
                                   std::string(f.hexText)});
    }
    return out;
}

DecodedPackets::Iterator DecodedPackets::find(int32_t number) const
{
    const auto it = std::lower_bound(packets_.begin(), packets_.end(), number,
                                     [](const PacketEntry& p, int32_t n) { return p.number < n; });
    if (it == packets_.end() || it->number != number) {
        return end();
    }
    return Iterator(this, static_cast<std::size_t>(it - packets_.begin()));
}

DecodedPackets::Packet DecodedPackets::at(int32_t number) const
{
    const Iterator it = find(number);
    if (it == end()) {
        throw std::out_of_range("no decoded packet of that number");
    }
    return (*it).second;
}

DecodedFieldView DecodedPackets::FieldAt(std::size_t field) const
{
    const FieldEntry& f = fields_[field];
    const char* p = text_.data() + f.offset;
    DecodedFieldView v;
    v.name = std::string_view(p, f.nameSize);
    p += f.nameSize;
    v.bitText = std::string_view(p, f.bitSize);
    if (f.sharedText) {
        v.invertedText = v.bitText;
        v.hexText = v.bitText;
        return v;
    }
    p += f.bitSize;
    v.invertedText = std::string_view(p, f.invertedSize);
    p += f.invertedSize;
    v.hexText = std::string_view(p, f.hexSize);
    return v;
}

void DecodedPackets::AppendField(const DecodedField& f)
{
    const auto size32 = [](const std::string& s) { return static_cast<uint32_t>(std::min<std::size_t>(s.size(), UINT32_MAX)); };
    FieldEntry& e = fields_.emplace_back();
    e.offset = text_.size();
    e.nameSize = size32(f.name);
    e.bitSize = size32(f.bitText);
    // A text-only field keeps its text once.
    e.sharedText = f.invertedText == f.bitText && f.hexText == f.bitText;
    e.invertedSize = e.sharedText ? 0 : size32(f.invertedText);
    e.hexSize = e.sharedText ? 0 : size32(f.hexText);
    text_.append(f.name, 0, e.nameSize);
    text_.append(f.bitText, 0, e.bitSize);
    if (!e.sharedText) {
        text_.append(f.invertedText, 0, e.invertedSize);
        text_.append(f.hexText, 0, e.hexSize);
    }
}

void DecodedPackets::Add(int32_t number, std::span<const DecodedField> fields)
{
    auto at = packets_.end();
    if (!packets_.empty() && packets_.back().number >= number) {
        at = std::lower_bound(packets_.begin(), packets_.end(), number,
                              [](const PacketEntry& p, int32_t n) { return p.number < n; });
        if (at->number == number) {
            return;  // an existing number keeps its packet
        }
    }
    // A packet's fields are always the list's newest: a packet inserted out of order points
    // to fields at the end like any other.
    const PacketEntry entry{number, static_cast<uint32_t>(fields.size()), fields_.size()};
    for (const DecodedField& f : fields) {
        AppendField(f);
    }
    packets_.insert(at, entry);
}

void DecodedPackets::clear()
{
    text_.clear();
    fields_.clear();
    packets_.clear();
}

bool DecodedPackets::operator==(const DecodedPackets& o) const
{
    if (size() != o.size()) {
        return false;
    }
    for (auto a = begin(), b = o.begin(); a != end(); ++a, ++b) {
        const auto [na, pa] = *a;
        const auto [nb, pb] = *b;
        if (na != nb || pa.size() != pb.size()) {
            return false;
        }
        for (std::size_t i = 0; i < pa.size(); ++i) {
            const DecodedFieldView x = pa[i];
            const DecodedFieldView y = pb[i];
            if (x.name != y.name || x.bitText != y.bitText || x.invertedText != y.invertedText ||
                x.hexText != y.hexText) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace Tessaryn
