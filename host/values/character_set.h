// Decoding the documents' texts to UTF-8. A set of one byte per character
// is a table lookup per byte; any other set the C library's iconv knows
// (Shift-JIS, GBK, Big5, EUC-KR, UTF-8, ISO-2022-JP, ...) is decoded a whole
// text at a time, so that a character spanning several bytes stays whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/values/utf8.h"

namespace sdc::host {

class CharacterSet;

// The set a document's recorded code stands for, and how the host reads it.
struct RecordedCharacterSet {
    const CharacterSet* set;
    // What the document records, in words: "Windows Cyrillic"; with its
    // code when the texts are read in another set ("Mac Arabic, code 41").
    std::string recorded;
    // Empty when the texts are read in the recorded set as it is; otherwise
    // why they are read some other way ("which this host cannot decode").
    std::string caveat;
    bool fellBack = false; // read as Windows-1252 in place of the recorded set
};

class CharacterSet {
public:
    static const CharacterSet& windows1252();
    static const CharacterSet& macRoman();
    // The set for a document's recorded code. A code that is not known, or
    // whose set the host cannot decode, falls back to Windows-1252 and says so.
    static RecordedCharacterSet forRecordedCode(uint16_t code);
    // Any set by name: the built-in ones ignoring case, '-' and '_'
    // ("windows-1252", "cp1252", "mac-roman", "macintosh", "latin1"), then
    // every name iconv knows ("cp1251", "shift_jis", "gbk", "big5", "utf-8").
    // Nothing for a name neither knows.
    static std::optional<CharacterSet> byName(std::string_view name);

    const std::string& name() const { return name_; }
    // One byte is one character: decoded by the table, without iconv.
    bool singleByte() const { return iconvName_.empty(); }
    // The bytes 0x00 to 0x7F read as ASCII, one character each, and no byte
    // of a longer character is among them: text of such bytes alone needs no
    // decoding (not so for UTF-7, the ISO-2022 sets or EBCDIC).
    bool keepsAscii() const { return keepsAscii_; }

    // Whole texts of a set that needs iconv go through a TextDecoder; these
    // open one for the call.
    std::string decode(std::string_view bytes) const;

    // Single-byte sets only: the UTF-8 form of one byte, and of bytes.
    void append(std::string& out, uint8_t byte) const {
        const Entry& e = table_[byte];
        out.append(e.bytes, e.length);
    }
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
    friend class TextDecoder;
    struct Entry {
        char bytes[3];
        uint8_t length;
    };
    CharacterSet(std::string name, const uint32_t (&upper)[128]);
    CharacterSet() = default;
    static std::optional<CharacterSet> fromIconv(std::string name, std::string iconvName);
    static CharacterSet symbolFont();
    void set(uint8_t byte, uint32_t codePoint);

    std::string name_;
    std::string iconvName_; // empty for a single-byte set
    bool keepsAscii_ = true;
    Entry table_[256]{};
};

// Decodes texts of one set. A set that needs iconv keeps a conversion state
// here, so each thread decodes with its own decoder.
class TextDecoder {
public:
    explicit TextDecoder(const CharacterSet& set);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    const CharacterSet& set() const { return set_; }

    // Appends the UTF-8 form of a whole text to a byte array (std::string,
    // PodArray<char>, ...). A byte sequence the set does not hold, and a
    // character cut off at the text's end, each become U+FFFD; what follows
    // is decoded as it would be without them.
    template <class Bytes>
    void decodeInto(Bytes& out, std::string_view bytes) {
        if (set_.singleByte()) return set_.decodeInto(out, bytes);
        convert(bytes);
        out.append(scratch_.data(), decoded_);
    }
    std::string decode(std::string_view bytes) {
        std::string out;
        decodeInto(out, bytes);
        return out;
    }

private:
    void convert(std::string_view bytes); // into scratch_, through iconv

    const CharacterSet& set_;
    void* iconv_ = nullptr; // iconv_t
    std::string scratch_; // room for the last text decoded, of which decoded_ bytes are filled
    size_t decoded_ = 0;
};

} // namespace sdc::host
