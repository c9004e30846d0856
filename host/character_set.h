// Decoding the documents' 8-bit texts to UTF-8: one table lookup per byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sdc::host {

class CharacterSet {
public:
    // The two sets documents record: 1 Windows-1252, 2 Mac Roman.
    static const CharacterSet& windows1252();
    static const CharacterSet& macRoman();
    // The set a document's recorded code stands for; Windows-1252 for any
    // code other than 2.
    static const CharacterSet& forRecordedCode(uint16_t code);
    // By name, ignoring case, '-' and '_' ("windows-1252", "cp1252",
    // "mac-roman", "macintosh", "latin1", ...); other single-byte sets the C
    // library's iconv knows ("ISO-8859-15", "CP850", "KOI8-R") are built from
    // it. Nothing for an unknown or multi-byte set, or one that does not keep
    // the bytes 0x00 to 0x7F as ASCII (every set here does).
    static std::optional<CharacterSet> byName(std::string_view name);

    const std::string& name() const { return name_; }

    // Appends the UTF-8 form of one byte.
    void append(std::string& out, uint8_t byte) const {
        const Entry& e = table_[byte];
        out.append(e.bytes, e.length);
    }
    std::string decode(std::string_view bytes) const;
    // The UTF-8 form of bytes: its length, and appended to a byte array
    // (std::string, PodArray<char>, ...).
    size_t decodedLength(std::string_view bytes) const {
        size_t length = 0;
        for (char c : bytes) length += table_[static_cast<uint8_t>(c)].length;
        return length;
    }
    template <class Bytes>
    void decodeInto(Bytes& out, std::string_view bytes) const {
        for (char c : bytes) {
            const Entry& e = table_[static_cast<uint8_t>(c)];
            out.append(e.bytes, e.length);
        }
    }

private:
    struct Entry {
        char bytes[3];
        uint8_t length;
    };
    CharacterSet(std::string name, const uint32_t (&upper)[128]);
    CharacterSet() = default;
    void set(uint8_t byte, uint32_t codePoint);

    std::string name_;
    Entry table_[256]{};
};

// Appends a code point (up to U+FFFF) as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint);

} // namespace sdc::host
