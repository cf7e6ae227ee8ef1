#pragma once
// The output of every serial decoder: numbered packets of named fields.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessaryn {

// Characters in one growing block whose new room is left unwritten: a packet list's text grows
// by room that is written right after, and a zero fill first is wasted work.
class UnfilledText {
public:
    UnfilledText() = default;
    UnfilledText(const UnfilledText& o) { *this = o; }
    UnfilledText& operator=(const UnfilledText& o)
    {
        if (this != &o) {
            size_ = 0;
            resize(o.size_);
            std::copy(o.data(), o.data() + o.size_, data());
        }
        return *this;
    }
    UnfilledText(UnfilledText&& o) noexcept { *this = std::move(o); }
    UnfilledText& operator=(UnfilledText&& o) noexcept
    {
        chars_ = std::move(o.chars_);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        return *this;
    }

    char* data() { return chars_.get(); }
    const char* data() const { return chars_.get(); }
    std::size_t size() const { return size_; }
    // Room added by a larger size is unwritten.
    void resize(std::size_t size)
    {
        if (size > capacity_) {
            reserve(std::max(size, capacity_ * 2));
        }
        size_ = size;
    }
    void reserve(std::size_t capacity)
    {
        if (capacity > capacity_) {
            auto chars = std::make_unique_for_overwrite<char[]>(capacity);
            std::copy(data(), data() + size_, chars.get());
            chars_ = std::move(chars);
            capacity_ = capacity;
        }
    }
    void clear() { size_ = 0; }

private:
    std::unique_ptr<char[]> chars_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One decoded field, owned: the packet a decoder is building, and hand-made packets. All
// texts are 8-bit (ANSI code page). A text-only field (a time, a note) carries the same
// text in bitText, invertedText and hexText.
struct DecodedField {
    std::string name;
    std::string bitText;       // the field's bits as '0'/'1', in the order the decoder chose
    std::string invertedText;  // the inverted bits when the decoder inverts, else empty
    std::string hexText;       // upper- or lower-case hexadecimal, as the decoder writes it

    bool operator==(const DecodedField&) const = default;
};

inline DecodedField MakeDecodedField(std::string hexText, std::string bitText, std::string name,
                                     std::string invertedText)
{
    return DecodedField{std::move(name), std::move(bitText), std::move(invertedText), std::move(hexText)};
}

// A field of a packet list: views into the list's text, valid while the list lives unchanged.
struct DecodedFieldView {
    std::string_view name;
    std::string_view bitText;
    std::string_view invertedText;
    std::string_view hexText;
};

// The packets of one decoder run, in increasing packet number (decode order; each decoder
// says where numbering starts). All fields' texts live in one text buffer and each field is
// a small record of where its texts are, so that a packet costs no allocation of its own: a
// run of a hundred thousand packets makes a handful of growing buffers.
class DecodedPackets {
public:
    class Packet;

private:
    // 24 bytes: the record is written for every field of every packet.
    struct FieldEntry {
        std::size_t offset;    // the name, then the bit, inverted and hex texts, one after another
        uint32_t bitSize;
        uint32_t invertedSize;
        uint32_t hexSize;      // both 0 with sharedText: the bit text stands for all three
        uint16_t nameSize;     // names are short labels: a longer one is cut to 65535 bytes
        bool sharedText;
    };
    static_assert(sizeof(FieldEntry) == 24);
    struct PacketEntry {
        int32_t number;
        uint32_t fieldCount;
        std::size_t firstField;
    };

    void AppendFieldEntry(std::size_t offset, std::size_t bitSize, std::size_t invertedSize, std::size_t hexSize,
                          std::size_t nameSize, bool sharedText);
    DecodedFieldView FieldAt(std::size_t field) const;
    std::pair<int32_t, Packet> PacketAt(std::size_t packet) const;
    void ReserveLikeOpenPacket(std::size_t packets);

    // Walks positions in one of the list's records, yielding what `At` makes of each.
    template <typename Value, Value (DecodedPackets::*At)(std::size_t) const>
    class IndexIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Value;

        IndexIterator() = default;
        IndexIterator(const DecodedPackets* list, std::size_t index) : list_(list), index_(index) {}
        Value operator*() const { return (list_->*At)(index_); }
        IndexIterator& operator++()
        {
            ++index_;
            return *this;
        }
        IndexIterator operator++(int)
        {
            IndexIterator was = *this;
            ++index_;
            return was;
        }
        bool operator==(const IndexIterator& o) const { return index_ == o.index_; }

    private:
        const DecodedPackets* list_ = nullptr;
        std::size_t index_ = 0;
    };

public:
    // The fields of one packet.
    class Packet {
    public:
        using Iterator = IndexIterator<DecodedFieldView, &DecodedPackets::FieldAt>;

        Packet(const DecodedPackets* list, std::size_t firstField, std::size_t fieldCount)
            : list_(list), first_(firstField), count_(fieldCount)
        {
        }
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        DecodedFieldView operator[](std::size_t i) const { return list_->FieldAt(first_ + i); }
        // Throws std::out_of_range past the last field.
        DecodedFieldView at(std::size_t i) const;
        Iterator begin() const { return Iterator(list_, first_); }
        Iterator end() const { return Iterator(list_, first_ + count_); }
        // Owned copies of the fields.
        std::vector<DecodedField> Copy() const;

    private:
        const DecodedPackets* list_;
        std::size_t first_;
        std::size_t count_;
    };

    // Walks the packets in number order as (number, fields) pairs.
    using Iterator = IndexIterator<std::pair<int32_t, Packet>, &DecodedPackets::PacketAt>;

    DecodedPackets() = default;
    DecodedPackets(const DecodedPackets&) = default;
    DecodedPackets& operator=(const DecodedPackets&) = default;
    // A moved-from list is empty.
    DecodedPackets(DecodedPackets&& o) noexcept { *this = std::move(o); }
    DecodedPackets& operator=(DecodedPackets&& o) noexcept
    {
        if (this == &o) {
            return *this;
        }
        text_ = std::move(o.text_);
        fields_ = std::move(o.fields_);
        packets_ = std::move(o.packets_);
        openField_ = std::exchange(o.openField_, 0);
        expected_ = std::exchange(o.expected_, 0);
        o.clear();
        return *this;
    }

    std::size_t size() const { return packets_.size(); }
    bool empty() const { return packets_.empty(); }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, packets_.size()); }
    // The packet numbered `number`; end() when there is none.
    Iterator find(int32_t number) const;
    bool contains(int32_t number) const { return find(number) != end(); }
    // Throws std::out_of_range when there is no packet of that number.
    Packet at(int32_t number) const;

    // Adds a packet of copies of `fields` under `number`, with no packet open; a number
    // already present keeps its packet. Numbers that come in increasing order (the decoders'
    // way) are added at the end.
    void Add(int32_t number, std::span<const DecodedField> fields);
    void Add(int32_t number, std::initializer_list<DecodedField> fields)
    {
        Add(number, std::span<const DecodedField>(fields.begin(), fields.size()));
    }

    // A packet written in place, field by field: the fields added since the last EndPacket or
    // DropPacket make the open packet.
    void AddField(std::string_view name, std::string_view bitText, std::string_view invertedText,
                  std::string_view hexText);
    // A text-only field: the text stands for the bit, inverted and hex texts.
    void AddTextField(std::string_view name, std::string_view text);
    // A text-only field whose text `write(out, room)` makes at `out`, where there is room for
    // `room` characters, returning the text's size; a text larger than room is not written,
    // and `write` is called once more with room enough. No text is made apart and copied in.
    template <typename Write>
    void AddTextFieldWrittenBy(std::string_view name, std::size_t room, Write&& write)
    {
        name = name.substr(0, UINT16_MAX);
        const std::size_t at = text_.size();
        text_.resize(at + name.size() + room);
        std::copy(name.begin(), name.end(), text_.data() + at);
        std::size_t size = write(text_.data() + at + name.size(), room);
        if (size > room) {
            text_.resize(at + name.size() + size);
            size = write(text_.data() + at + name.size(), size);
        }
        text_.resize(at + name.size() + size);
        AppendFieldEntry(at, size, 0, 0, name.size(), true);
    }
    // A field of bits made in place: `bits` with each group of eight reversed when
    // reversePerByte, the inverted bits when invert (else none), and the hex of the bits the
    // field shows (the inverted ones when inverting), as BitsToHex makes it. `bits` must not
    // lie in the list's own text.
    void AddBitField(std::string_view name, std::string_view bits, bool invert, bool reversePerByte);
    // Adds the open packet under `number`; a number already present keeps its packet (the
    // open one is dropped).
    void EndPacket(int32_t number);
    void DropPacket();
    // Makes room, when the next packet ends, for about `packets` packets shaped like it (its
    // field count and text size, with some slack for texts that vary): a decoder that knows
    // a bound on its packets says so before it starts, so that its buffers are not regrown
    // and copied packet after packet. Only address space is taken until packets fill it.
    void ExpectPackets(std::size_t packets) { expected_ = packets; }

    void clear();

    bool operator==(const DecodedPackets& o) const;

private:
    // The fields' texts one after another.
    UnfilledText text_;
    template <typename... Texts>
    void AppendText(Texts... texts)
    {
        std::size_t at = text_.size();
        text_.resize(at + (texts.size() + ...));
        ((at = static_cast<std::size_t>(std::copy(texts.begin(), texts.end(), text_.data() + at) - text_.data())), ...);
    }
    std::vector<FieldEntry> fields_;
    std::vector<PacketEntry> packets_;
    std::size_t openField_ = 0;  // the open packet's first field
    std::size_t expected_ = 0;   // ExpectPackets' count, until the next packet ends
};

inline std::pair<int32_t, DecodedPackets::Packet> DecodedPackets::PacketAt(std::size_t packet) const
{
    const PacketEntry& p = packets_[packet];
    return {p.number, Packet(this, p.firstField, p.fieldCount)};
}

// The four packet lists of one decode pass, channels A-D.
inline constexpr int kDecodeResultChannels = 4;
using DecodeResults = std::array<DecodedPackets, kDecodeResultChannels>;
// One pass's results, never changed once published. The payload of MSG_DECODE_RESULTS points
// to such a snapshot (a `const DecodeResultsSnapshot*`); a receiver keeps the results by
// copying the shared pointer during the delivery, never the packets.
using DecodeResultsSnapshot = std::shared_ptr<const DecodeResults>;

}  // namespace Tessaryn
