#include "calc/edit_cells.h"

#include "calc/cell_emitters.h"
#include "calc/item_lists.h"
#include "calc/style_index.h"

namespace sdc::calc {
namespace {

// Where the paragraphs are and how many: every read of this section stays
// inside the object; a count or length that does not fit ends the paragraphs.
struct ParagraphSection {
    BufferedReader* r;
    uint64_t end;        // the object's end
    uint64_t next;       // the next paragraph's start
    uint32_t left;       // paragraphs not yet read
};

struct Paragraph {
    uint32_t textStart;
    uint32_t textLength;
    uint16_t key;        // item id of its first attribute, 0 when it has none
};

bool Fits(const ParagraphSection& s, uint64_t at, uint64_t length) { return at <= s.end && length <= s.end - at; }

// Reads a 16-bit field at an absolute place inside the object.
bool FieldAt(ParagraphSection& s, uint64_t at, uint32_t* value) {
    if (!Fits(s, at, 2)) return false;
    ReaderSeekTo(s.r, at);
    int32_t v = ReadU16(s.r);
    if (v < 0) return false;
    *value = uint32_t(v);
    return true;
}

// The next paragraph whose text lies inside the object. A paragraph cut after
// its text still gives its text, and the reading of paragraphs ends there.
bool NextParagraph(ParagraphSection& s, Paragraph* p) {
    if (s.left == 0) return false;
    uint32_t n = 0;
    if (!FieldAt(s, s.next, &n) || !Fits(s, s.next + 2, n)) {
        s.left = 0;
        return false;
    }
    p->textStart = uint32_t(s.next + 2);
    p->textLength = n;
    p->key = 0;
    uint32_t remaining = s.left - 1;
    s.left = 0;  // until the paragraph proves whole
    uint64_t at = s.next + 2 + n;
    uint32_t styleNameLength = 0, items = 0, attributes = 0, firstItem = 0;
    if (!FieldAt(s, at, &styleNameLength)) return true;
    at += 2 + uint64_t(styleNameLength) + 2;  // the style name and its family
    if (!FieldAt(s, at, &items)) return true;
    at += 2 + 6ull * items;
    if (!FieldAt(s, at, &attributes)) return true;
    at += 2;
    if (!Fits(s, at, 8ull * attributes)) return true;
    if (attributes >= 1 && FieldAt(s, at, &firstItem)) p->key = uint16_t(firstItem);
    s.next = at + 8ull * attributes;
    s.left = remaining;
    return true;
}

// Pool flag 0: the section starts at object offset 3. Otherwise an embedded
// item pool fills the object from offset 3, its size S the 24-bit value at
// offset 14, and the section follows at offset 17 + S.
bool OpenSection(BufferedReader* r, uint32_t objectStart, uint64_t objectEnd, int32_t poolFlag,
                 ParagraphSection* s) {
    *s = {r, objectEnd, 0, 0};
    uint64_t section = uint64_t(objectStart) + 3;
    if (poolFlag != 0) {
        if (!Fits(*s, uint64_t(objectStart) + 14, 3)) return false;
        ReaderSeekTo(r, uint64_t(objectStart) + 14);
        uint32_t size = uint32_t(ReadByte(r) & 0xFF);
        size |= uint32_t(ReadByte(r) & 0xFF) << 8;
        size |= uint32_t(ReadByte(r) & 0xFF) << 16;
        section = uint64_t(objectStart) + 17 + size;
    }
    uint32_t count = 0;
    if (!FieldAt(*s, section + 2, &count)) return false;
    s->next = section + 4;
    s->left = count;
    return true;
}

void EmitParagraphText(TableWalk& w, const ParagraphSection& opened) {
    FilterInstance* in = w.in;
    BufferedReader* r = w.r;
    // First pass: the joined length, and the one-byte 0xFF mark.
    ParagraphSection s = opened;
    Paragraph p;
    uint64_t joined = 0;
    uint32_t paragraphs = 0;
    Paragraph only{};
    while (NextParagraph(s, &p)) {
        joined += p.textLength + (paragraphs > 0 ? 1 : 0);
        if (paragraphs++ == 0) only = p;
    }
    if (joined == 0) {
        w.stop = uint16_t(EndCell(in));
        return;
    }
    if (joined == 1 && paragraphs == 1) {
        ReaderSeekTo(r, only.textStart);
        if (ReadByte(r) == 0xFF) {
            w.stop = 0;
            return;
        }
    }
    // Second pass: one text cell, a line break between paragraphs.
    out::TextCell(in);
    ++in->curRow;
    s = opened;
    bool first = true;
    while (NextParagraph(s, &p)) {
        if (!first) out::Break(in, out::kBreakLine);
        first = false;
        ReaderSeekTo(r, p.textStart);
        for (uint32_t i = 0; i < p.textLength; ++i) {
            int32_t b = ReadByte(r);
            if (b < 0) break;
            EmitTextByte(in, b);
        }
    }
    w.stop = uint16_t(EndCell(in));
}

// The key of a pool-flag-0 object: the last paragraph's item number.
uint16_t LastParagraphKey(const ParagraphSection& opened) {
    ParagraphSection s = opened;
    Paragraph p;
    uint16_t key = 0;
    while (NextParagraph(s, &p)) key = p.key;
    return key;
}

}  // namespace

void EmitEditCell(TableWalk& w, uint32_t objectStart, uint64_t objectEnd) {
    BufferedReader* r = w.r;
    ReadU16(r);
    int32_t poolFlag = ReadByte(r);
    if (poolFlag < 0) return;

    ParagraphSection section;
    uint16_t key = 0;
    if (OpenSection(r, objectStart, objectEnd, poolFlag, &section) && section.left > 0) {
        EmitParagraphText(w, section);
        if (poolFlag == 0) key = LastParagraphKey(section);
    }
    if (poolFlag != 0) {
        ReaderSeekTo(r, uint64_t(objectStart) + 3);
        if (ScanEmbeddedItemList(r)) key = kStyleTextItem;
    }
    ReaderSeekTo(r, objectEnd);
    if (key != 0 && w.in->styleReader != nullptr) StyleLookup(w, key);
}

void StyleLookup(TableWalk& w, uint16_t key) {
    FilterInstance* in = w.in;
    BufferedReader* r = in->styleReader;
    StyleCursor& cursor = in->styleCursor;
    // The cached entry is trusted only while the reader still stands in it:
    // after a search that failed, or a restored save data naming another
    // entry, the list is searched again.
    if (int16_t(key) != in->cachedStyle || cursor.entry != int16_t(key)) {
        uint32_t itemsEnd = 0;
        if (!FindStyle(in, key, &itemsEnd)) {
            cursor.entry = 0;
            return;
        }
        in->cachedStyle = int16_t(key);
        cursor.entry = int16_t(key);
        cursor.itemsEnd = itemsEnd;
        cursor.nextItem = ReaderTell(r);
    }
    // A run of lookups that has read the entry's last item finds no more.
    if (cursor.nextItem >= cursor.itemsEnd) return;
    ReaderSeekTo(r, cursor.nextItem);
    ReaderSkip(r, 13);
    ReaderSkipLength(r, uint16_t(ReadU16(r)));
    if (key == kStyleTextItem) {
        w.stop = uint16_t(EmitTextCell(in, r, &in->curRow));
    } else {
        ReaderSkipLength(r, uint16_t(ReadU16(r)));
    }
    ReaderSkip(r, 4);
    ReaderSkipLength(r, uint32_t(uint16_t(ReadU16(r))) + 6);
    cursor.nextItem = ReaderTell(r);
}

}  // namespace sdc::calc
