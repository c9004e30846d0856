#include "calc/edit_cells.h"

#include "calc/cell_emitters.h"
#include "calc/item_lists.h"
#include "calc/style_index.h"
#include "calc/text_runs.h"

namespace sdc::calc {
namespace {

// Where the paragraphs are and how many. Every read of them goes through a
// cursor over the object alone: a count or length that does not fit ends
// the paragraphs.
struct ParagraphSection {
    uint32_t objectStart;
    uint32_t objectEnd;  // cut to the last position a stream can have
    uint64_t next;       // the next paragraph's start
    uint32_t left;       // paragraphs not yet read
};

struct Paragraph {
    uint32_t textStart;
    uint32_t textLength;
    uint16_t key;        // item id of its first attribute, 0 when it has none
    uint32_t attributesStart;
    uint32_t attributes;  // their count, each kParagraphAttributeSize bytes
};

// A 16-bit field at an absolute place inside the object.
uint32_t FieldAt(Cursor& object, uint64_t at) {
    SeekTo(object, at);
    return Read16(object);
}

// The next paragraph whose text lies inside the object. A paragraph cut after
// its text still gives its text, and the reading of paragraphs ends there.
// The positions only grow: once a read has faulted, nothing after it counts.
bool NextParagraph(Cursor& object, ParagraphSection& s, Paragraph* p) {
    if (s.left == 0) return false;
    uint32_t n = FieldAt(object, s.next);
    if (!Ok(object) || Left(object) < n) {
        s.left = 0;
        return false;
    }
    p->textStart = uint32_t(s.next + 2);
    p->textLength = n;
    p->key = 0;
    p->attributes = 0;
    uint32_t remaining = s.left - 1;
    s.left = 0;  // until the paragraph proves whole
    uint64_t at = s.next + 2 + n;
    uint32_t styleNameLength = FieldAt(object, at);
    at += 2 + uint64_t(styleNameLength) + 2;  // the style name and its family
    uint32_t items = FieldAt(object, at);
    at += 2 + 6ull * items;
    uint32_t attributes = FieldAt(object, at);
    at += 2;
    if (!Ok(object) || Left(object) < uint64_t(kParagraphAttributeSize) * attributes) return true;
    p->attributesStart = uint32_t(at);
    p->attributes = attributes;
    if (attributes >= 1) {
        uint32_t firstItem = Read16(object);
        if (Ok(object)) p->key = uint16_t(firstItem);
    }
    s.next = at + uint64_t(kParagraphAttributeSize) * attributes;
    s.left = remaining;
    return true;
}

// One pass over the object's paragraphs, with read(Cursor&) over the object.
template <class Read>
auto WithObject(const Cursor& stream, const ParagraphSection& s, Read&& read) {
    return WithSubCursor(stream, s.objectStart, s.objectEnd, read);
}

// Pool flag 0: the section starts at object offset 3. Otherwise an embedded
// item pool fills the object from offset 3, its size the 24-bit value at
// offset 14, and the section follows at offset 17 + that size.
bool OpenSection(const Cursor& stream, uint32_t objectStart, uint64_t objectEnd, uint32_t poolFlag,
                 ParagraphSection* s) {
    *s = {objectStart, uint32_t(objectEnd > stream.end ? stream.end : objectEnd), 0, 0};
    uint64_t section = uint64_t(objectStart) + 3;
    uint32_t count = 0;
    const bool opened = WithObject(stream, *s, [&](Cursor& object) {
        if (poolFlag != 0) {
            SeekTo(object, uint64_t(objectStart) + 14);
            section = uint64_t(objectStart) + 17 + Read24(object);
        }
        count = FieldAt(object, section + 2);
        return Ok(object);
    });
    if (!opened) return false;
    s->next = section + 4;
    s->left = count;
    return true;
}

// The paragraph's text, read with read(Cursor&) in a range of its own: what
// the reads of the paragraph's other fields found does not cut it.
template <class Read>
auto WithText(const Cursor& object, const Paragraph& p, Read&& read) {
    return WithSubCursor(object, p.textStart, uint64_t(p.textStart) + p.textLength, read);
}

// With option 120: the character attributes of every paragraph, each
// counted from its paragraph's start in the joined text. The items are in
// the style list (pool flag 0, its arrays read once per document) or in the
// item list the object embeds from its offset 3.
void EmitTextRuns(TableWalk& w, const ParagraphSection& opened, uint32_t poolFlag) {
    Session* in = w.in;
    TextItemArrays embedded;
    const TextItemArrays* arrays = &embedded;
    Cursor pool = StreamCursor(w.c.r);
    if (poolFlag == 0) {
        if (in->doc.styleReader == nullptr || in->doc.styleListPos == 0) return;
        pool = StreamCursor(in->doc.styleReader);
        if (!in->doc.textItemsRead) {
            in->doc.textItemsRead = 1;
            ReadTextItemArrays(pool, uint32_t(in->doc.styleListPos), in->doc.styleListEnd, &in->doc.textItems);
        }
        arrays = &in->doc.textItems;
    } else {
        ReadEmbeddedTextItemArrays(pool, uint64_t(opened.objectStart) + 3, &embedded);
    }
    if (arrays->count == 0) return;
    ParagraphSection s = opened;
    Paragraph p;
    uint64_t offset = 0;
    WithObject(w.c, s, [&](Cursor& object) {
        while (NextParagraph(object, s, &p) && offset <= 0xFFFF) {
            if (p.attributes != 0) {
                const uint32_t position = Tell(object);
                EmitParagraphRuns(in, object, p.attributesStart, p.attributes, uint32_t(offset), p.textLength, pool,
                                  *arrays);
                SeekTo(object, position);
            }
            offset += p.textLength + 1;
        }
    });
}

void EmitParagraphText(TableWalk& w, const ParagraphSection& opened, uint32_t poolFlag) {
    Session* in = w.in;
    // First pass: the joined length, and the one-byte mark of a text that is not there.
    ParagraphSection s = opened;
    Paragraph p;
    uint64_t joined = 0;
    uint32_t paragraphs = 0;
    Paragraph only{};
    bool absent = false;
    WithObject(w.c, s, [&](Cursor& object) {
        while (NextParagraph(object, s, &p)) {
            joined += p.textLength + (paragraphs > 0 ? 1 : 0);
            if (paragraphs++ == 0) only = p;
        }
        if (joined == 1 && paragraphs == 1) {
            absent = WithText(object, only, [](Cursor& text) {
                const uint32_t mark = Read8(text);
                return Ok(text) && mark == kAbsentTextMark;
            });
        }
    });
    if (joined == 0) {
        w.stop = uint16_t(EndCell(in));
        return;
    }
    if (absent) {
        w.stop = 0;
        return;
    }
    if (in->doc.textRuns) EmitTextRuns(w, opened, poolFlag);
    // Second pass: one text cell, a line break between paragraphs.
    out::TextCell(in);
    ++in->save.curRow;
    s = opened;
    bool first = true;
    WithObject(w.c, s, [&](Cursor& object) {
        while (NextParagraph(object, s, &p)) {
            if (!first) out::Break(in, kBreakLine);
            first = false;
            WithText(object, p, [&](Cursor& text) {
                // A paragraph whose text lies outside its object faulted at once: nothing of it.
                const uint8_t* bytes = Ok(text) ? Take(text, p.textLength) : nullptr;
                if (bytes != nullptr)
                    EmitCellText(in, bytes, p.textLength);
                else
                    EmitCellTextRead(in, text, p.textLength);
            });
        }
    });
    w.stop = uint16_t(EndCell(in));
}

// The key of a pool-flag-0 object: the last paragraph's item number.
uint16_t LastParagraphKey(const Cursor& stream, const ParagraphSection& opened) {
    ParagraphSection s = opened;
    Paragraph p;
    uint16_t key = 0;
    WithObject(stream, s, [&](Cursor& object) {
        while (NextParagraph(object, s, &p)) key = p.key;
    });
    return key;
}

}  // namespace

void EmitEditCell(TableWalk& w, uint32_t objectStart, uint64_t objectEnd) {
    Cursor& c = w.c;
    Read16(c);
    uint32_t poolFlag = Read8(c);
    if (!Ok(c)) return;

    ParagraphSection section;
    uint16_t key = 0;
    if (OpenSection(c, objectStart, objectEnd, poolFlag, &section) && section.left > 0) {
        EmitParagraphText(w, section, poolFlag);
        if (poolFlag == 0) key = LastParagraphKey(c, section);
    }
    if (poolFlag != 0) {
        // The embedded list's chain may lead out of the object: its reads are its own.
        Cursor list = StreamCursor(c.r);
        SeekTo(list, uint64_t(objectStart) + 3);
        if (ScanEmbeddedItemList(list)) key = kStyleTextItem;
    }
    SeekTo(c, objectEnd);
    if (key != 0 && w.in->doc.styleReader != nullptr) StyleLookup(w, key);
}

void StyleLookup(TableWalk& w, uint16_t key) {
    Session* in = w.in;
    Cursor styles = StreamCursor(in->doc.styleReader);
    StyleCursor& cursor = in->doc.styleCursor;
    // The cached entry is trusted only while the reader still stands in it:
    // after a search that failed, or a restored save data naming another
    // entry, the list is searched again.
    if (int16_t(key) != in->save.cachedStyle || cursor.entry != int16_t(key)) {
        uint32_t itemsEnd = 0;
        if (!FindStyle(in, styles, key, &itemsEnd)) {
            cursor.entry = 0;
            return;
        }
        in->save.cachedStyle = int16_t(key);
        cursor.entry = int16_t(key);
        cursor.itemsEnd = itemsEnd;
        cursor.nextItem = Tell(styles);
    }
    // A run of lookups that has read the entry's last item finds no more.
    if (cursor.nextItem >= cursor.itemsEnd) return;
    styles = StreamCursor(in->doc.styleReader);
    SeekTo(styles, cursor.nextItem);
    Skip(styles, 13);
    SkipCounted(styles);
    if (key == kStyleTextItem) {
        NoteStop(w, EmitTextCell(in, styles, &in->save.curRow));
    } else {
        SkipCounted(styles);
    }
    Skip(styles, 4);
    SkipCounted(styles, 6);
    cursor.nextItem = Tell(styles);
}

}  // namespace sdc::calc
