/*
 * Keeps a run's packets in three growing buffers: the texts, one record per field and one record
 * per packet. Fields are appended first and belong to the open packet, which starts at openField_;
 * EndPacket then files them under a number or drops them. Packet records stay sorted by number,
 * which find and EndPacket rely on for their binary searches. Reading goes the other way, from
 * packet record to field records to views into the text, so adding a field can invalidate views
 * taken earlier.
 */
#include "decode/DecodedPacket.h"

#include "decode/BitText.h"

#include <algorithm>
#include <stdexcept>

namespace Tessaryn {

DecodedFieldView DecodedPackets::Packet::at(std::size_t i) const
{
    // The test is against this packet's own count; an index past it could otherwise read the next
    // packet's fields.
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
    // lower_bound gives the first number not below the one sought: with packets 1, 2 and 5, a
    // search for 3 stops at 5, which is not a match.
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

void DecodedPackets::AppendFieldEntry(std::size_t offset, std::size_t bitSize, std::size_t invertedSize,
                                      std::size_t hexSize, std::size_t nameSize, bool sharedText)
{
    // Written member by member in place: a record built apart and copied in is read back
    // whole right after its parts were stored, which stalls the copy.
    FieldEntry& f = fields_.emplace_back();
    f.offset = offset;
    f.bitSize = static_cast<uint32_t>(bitSize);
    f.invertedSize = static_cast<uint32_t>(invertedSize);
    f.hexSize = static_cast<uint32_t>(hexSize);
    // Loses nothing, as the callers cut the name to 65535 bytes beforehand.
    f.nameSize = static_cast<uint16_t>(nameSize);
    f.sharedText = sharedText;
}

DecodedFieldView DecodedPackets::FieldAt(std::size_t field) const
{
    const FieldEntry& f = fields_[field];
    // Only the start is stored; the rest follows from the sizes. With offset 100, a 2-byte name,
    // 11 bits, no inverted text and 3 hex digits, the bits start at 102 and the hex at 113.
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

void DecodedPackets::AddField(std::string_view name, std::string_view bitText, std::string_view invertedText,
                              std::string_view hexText)
{
    // A text-only field keeps its text once. The hex first: for bits it is shorter, so that
    // the comparison ends on the sizes.
    if (hexText == bitText && invertedText == bitText) {
        AddTextField(name, bitText);
        return;
    }
    name = name.substr(0, UINT16_MAX);
    // Comes before AppendText, because text_.size() is the new field's offset only until its text
    // is appended.
    AppendFieldEntry(text_.size(), bitText.size(), invertedText.size(), hexText.size(), name.size(), false);
    AppendText(name, bitText, invertedText, hexText);
}

void DecodedPackets::AddTextField(std::string_view name, std::string_view text)
{
    name = name.substr(0, UINT16_MAX);
    AppendFieldEntry(text_.size(), text.size(), 0, 0, name.size(), true);
    AppendText(name, text);
}

void DecodedPackets::AddBitField(std::string_view name, std::string_view bits, bool invert, bool reversePerByte)
{
    if (bits.empty()) {
        AddTextField(name, {});  // all three texts empty, as AddField keeps them
        return;
    }
    name = name.substr(0, UINT16_MAX);
    const std::size_t at = text_.size();
    const std::size_t n = bits.size();
    const std::size_t inverted = invert ? n : 0;
    // Sized once for the worst case, so that out stays valid while the parts are written; growing
    // later could move the buffer. Inverting 11 bits takes 11 + 11 + 3 characters after the name.
    text_.resize(at + name.size() + n + inverted + n / 4 + 1);  // the hex at its longest
    char* out = std::copy(name.begin(), name.end(), text_.data() + at);
    if (reversePerByte) {
        WriteBitsReversedPerByte(bits, out);
    } else {
        std::copy(bits.begin(), bits.end(), out);
    }
    // Views the bits just written, so the inversion and the hex both work on the order after any
    // reversal.
    std::string_view shown(out, n);
    out += n;
    if (invert) {
        WriteBitsInverted(shown, out);
        shown = std::string_view(out, n);
        out += n;
    }
    const std::size_t hex = WriteBitsToHex(shown, out);
    // Gives back the hex room not used; shrinking does not move the buffer.
    text_.resize(static_cast<std::size_t>(out - text_.data()) + hex);
    AppendFieldEntry(at, n, inverted, hex, name.size(), false);
}

void DecodedPackets::EndPacket(int32_t number)
{
    // Runs while the open packet can still be measured, and before an iterator into packets_ is
    // taken, which the reserve could invalidate. The exchange makes it happen once per
    // ExpectPackets call.
    if (expected_ > 0) {
        ReserveLikeOpenPacket(std::exchange(expected_, 0));
    }
    auto at = packets_.end();
    // Numbers that rise skip the search. Otherwise the last number is at least this one, so
    // lower_bound cannot return end() and reading at->number is valid. With 1, 2 and 5 present, 3
    // goes in before 5, while a second 2 is dropped.
    if (!packets_.empty() && packets_.back().number >= number) {
        at = std::lower_bound(packets_.begin(), packets_.end(), number,
                              [](const PacketEntry& p, int32_t n) { return p.number < n; });
        if (at->number == number) {
            DropPacket();  // an existing number keeps its packet
            return;
        }
    }
    // A packet's fields are always the list's newest: a packet inserted out of order points
    // to fields at the end like any other.
    packets_.insert(at, PacketEntry{number, static_cast<uint32_t>(fields_.size() - openField_), openField_});
    openField_ = fields_.size();
}

void DecodedPackets::DropPacket()
{
    if (openField_ < fields_.size()) {
        // The first open field's offset is where the text ended before this packet. It has to be
        // read before the field records are cut.
        text_.resize(fields_[openField_].offset);
        fields_.resize(openField_);
    }
}

void DecodedPackets::Add(int32_t number, std::span<const DecodedField> fields)
{
    // These join whatever fields are already open, which is why no packet may be open on entry.
    for (const DecodedField& f : fields) {
        AddField(f.name, f.bitText, f.invertedText, f.hexText);
    }
    EndPacket(number);
}

void DecodedPackets::ReserveLikeOpenPacket(std::size_t packets)
{
    // A few bytes more per packet than the open one holds: times and numbers written as
    // text are not all equally long. No buffer is reserved beyond a cap: past it the buffers
    // grow as they would anyway.
    constexpr std::size_t kTextSlack = 16;
    constexpr std::size_t kMaxBytes = std::size_t{1} << 28;
    const std::size_t fields = fields_.size() - openField_;
    const std::size_t text = text_.size() - (fields > 0 ? fields_[openField_].offset : text_.size());
    const auto room = [packets](std::size_t have, std::size_t perPacket, std::size_t itemSize) {
        // Caps the added room per buffer and keeps the product below from overflowing. For 24-byte
        // records and 9 fields per packet, that is at most 1242756 packets. The max avoids
        // dividing by zero for a packet without fields.
        const std::size_t most = kMaxBytes / itemSize / std::max<std::size_t>(perPacket, 1);
        return have + std::min(packets, most) * perPacket;
    };
    fields_.reserve(room(fields_.size(), fields, sizeof(FieldEntry)));
    text_.reserve(room(text_.size(), text + kTextSlack, 1));
    packets_.reserve(room(packets_.size(), 1, sizeof(PacketEntry)));
}

void DecodedPackets::clear()
{
    text_.clear();
    fields_.clear();
    packets_.clear();
    // Has to go back to 0 with the fields, or EndPacket's field count would wrap below zero.
    openField_ = 0;
    expected_ = 0;
}

bool DecodedPackets::operator==(const DecodedPackets& o) const
{
    if (size() != o.size()) {
        return false;
    }
    // Iterators compare by index alone, and the sizes are equal, so testing a is enough for both.
    // Texts are compared, not offsets, so lists filled in a different order can still be equal;
    // fields of an open packet do not count.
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
