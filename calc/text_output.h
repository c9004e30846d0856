// A text's bytes to the host: one OutChar each, or with text calls (option
// 119) the runs of them in one OutText call each. A cell's text keeps its
// line feeds and tabs as calls of their own either way; a property's text
// has none. Expanding every OutText into its OutChar calls gives back the
// calls made without the option, in the same order.
#pragma once

#include <cstdint>
#include <cstring>

#include "calc/extension_calls.h"
#include "calc/output_calls.h"
#include "calc/session.h"
#include "storage/cursor.h"

namespace sdc::calc {

// Bytes of a text read through a cursor go out in pieces of at most this
// many: a text the window does not hold whole, or one the stream cuts.
constexpr uint32_t kTextPiece = 256;

// One byte of a cell's text: line feed and tab have calls of their own.
inline void EmitTextByte(Session* in, int32_t byte) {
    if (byte == 0x0A) out::Break(in, kBreakLine);
    else if (byte == 0x09) out::SpecialChar(in, kSpecialTab);
    else out::Char(in, byte);
}

// Whether any of the eight bytes lies below 0x0B, as a line feed and a tab
// do: a text's bytes are passed eight at a time where none does.
inline bool AnyByteBelowLineFeedAndTab(const uint8_t* bytes) {
    uint64_t x;
    std::memcpy(&x, bytes, 8);
    return ((x - 0x0B0B0B0B0B0B0B0Bull) & ~x & 0x8080808080808080ull) != 0;
}

// The same for four bytes.
inline bool AnyOfFourBelowLineFeedAndTab(const uint8_t* bytes) {
    uint32_t x;
    std::memcpy(&x, bytes, 4);
    return ((x - 0x0B0B0B0Bu) & ~x & 0x80808080u) != 0;
}

// Whether a text of at least four bytes holds no byte below 0x0B: looked at
// in words, the last of which overlaps the one before it, so that a short
// text takes two looks instead of one a byte. False for shorter texts.
inline bool NoByteBelowLineFeedAndTab(const uint8_t* text, uint32_t length) {
    if (length >= 8) {
        for (uint32_t i = 0; i + 8 < length; i += 8)
            if (AnyByteBelowLineFeedAndTab(text + i)) return false;
        return !AnyByteBelowLineFeedAndTab(text + length - 8);
    }
    return length >= 4 && !AnyOfFourBelowLineFeedAndTab(text) && !AnyOfFourBelowLineFeedAndTab(text + length - 4);
}

// Bytes of a cell's text that are at hand.
inline void EmitCellText(Session* in, const uint8_t* text, uint32_t length) {
    if (!in->doc.textCalls) {
        for (uint32_t i = 0; i < length; ++i) EmitTextByte(in, text[i]);
        return;
    }
    // The usual text, with no line feed or tab, is one run.
    if (NoByteBelowLineFeedAndTab(text, length)) {
        out::Text(in, text, length);
        return;
    }
    uint32_t run = 0;
    for (uint32_t i = 0; i < length;) {
        if (length - i >= 8 && !AnyByteBelowLineFeedAndTab(text + i)) {
            i += 8;
            continue;
        }
        const uint8_t b = text[i++];
        if (b >= 0x0B || (b != 0x0A && b != 0x09)) continue;
        if (i - 1 > run) out::Text(in, text + run, i - 1 - run);
        EmitTextByte(in, b);
        run = i;
    }
    if (length > run) out::Text(in, text + run, length - run);
}

// Bytes of a property's text (or of a user field's name) that are at hand.
inline void EmitPropertyText(Session* in, const uint8_t* text, uint32_t length) {
    if (length == 0) return;
    if (in->doc.textCalls) {
        out::Text(in, text, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) out::Char(in, text[i]);
}

// How many of a text's left bytes the next piece read through a cursor takes.
inline uint32_t PieceOf(uint32_t left) { return left < kTextPiece ? left : kTextPiece; }

// Up to length bytes of a cell's text read through the cursor, as far as the
// stream goes. A cursor that faulted before gives nothing, as the bytes one
// by one would not.
inline void EmitCellTextRead(Session* in, Cursor& c, uint32_t length) {
    if (!in->doc.textCalls || !Ok(c)) {
        for (uint32_t i = 0; i < length; ++i) {
            uint32_t b = Read8(c);
            if (!Ok(c)) break;  // the text ends where the stream does
            EmitTextByte(in, int32_t(b));
        }
        return;
    }
    uint8_t piece[kTextPiece];
    for (uint32_t left = length; left > 0;) {
        const uint32_t want = PieceOf(left);
        const uint32_t got = ReadUpTo(c, piece, want);
        if (got > 0) EmitCellText(in, piece, got);  // every byte before a cut goes out
        if (got < want) break;
        left -= got;
    }
}

}  // namespace sdc::calc
