#include "calc/cell_styles.h"

#include <algorithm>
#include <cstring>

#include "calc/extension_calls.h"
#include "calc/format_sections.h"
#include "calc/format_table.h"
#include "calc/item_pool.h"
#include "calc/records.h"
#include "storage/child_stream.h"
#include "storage/host_blocks.h"
#include "storage/host_options.h"

namespace sdc::calc {
namespace {

// The kinds of item a cell style is made of, and how each array of the
// pool is recognised: by its slot id, which stays the same in every pool
// version (the which ids move); the merge array has no slot of its own and
// is known in pool version 9 only.
enum Kind : uint8_t {
    kFont, kHeight, kWeight, kPosture, kUnderline, kStrikeout, kColour, kBackground, kHorizontal, kVertical,
    kOrientation, kRotation, kWrap, kProtection, kBorder, kMerge, kNumberFormat
};
static_assert(kNumberFormat + 1 == kStyleKindCount);

struct KindOfSlot {
    uint16_t slot;
    Kind kind;
};
constexpr KindOfSlot kKindOfSlot[] = {
    {10007, kFont},       {10015, kHeight},     {10009, kWeight},      {10008, kPosture},
    {10014, kUnderline},  {10013, kStrikeout},  {10017, kColour},      {10001, kBackground},
    {10226, kHorizontal}, {10227, kVertical},   {10229, kOrientation}, {10577, kRotation},
    {10230, kWrap},       {26036, kProtection}, {10024, kBorder},      {kNumberFormatSlot, kNumberFormat},
};
constexpr char kStandardStyle[] = "Standard";

// Words kept per item of each kind: the first says the item is there.
constexpr uint32_t kWidth[kStyleKindCount] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 9, 3, 2};
constexpr uint32_t kBorderLines = 4;
constexpr uint32_t kBorderEnd = 4;    // the line number that ends a border item
// Where each line number of a border item (top, left, right, bottom) goes
// among the style's border fields (top, bottom, left, right).
constexpr uint32_t kBorderSideOfLine[kBorderLines] = {0, 2, 3, 1};

// A colour: u16, then red, green and blue as u16 each (the high byte counts).
uint32_t ReadColour(Cursor& b) {
    Skip(b, 2);
    uint32_t red = Read16(b) >> 8, green = Read16(b) >> 8, blue = Read16(b) >> 8;
    return red << 16 | green << 8 | blue;
}

struct Names {
    char* text;
    uint32_t used, capacity;
};

// Decodes one item's content [start, end) into its words (word 0 already
// says it is there). False when it does not read as its kind.
bool DecodeItem(Cursor& b, Kind kind, uint32_t* v, Names& names) {
    switch (kind) {
    case kFont: {
        Skip(b, 3);  // family, pitch, character set
        uint32_t n = Read16(b);
        if (!Ok(b) || n > Left(b) || names.used + n + 1 > names.capacity) return false;
        v[1] = names.used;
        for (uint32_t i = 0; i < n; ++i) names.text[names.used++] = char(Read8(b));
        names.text[names.used++] = 0;
        break;
    }
    case kHeight:
    case kHorizontal:
    case kVertical:
    case kOrientation: v[1] = Read16(b); break;
    case kWeight:
    case kPosture:
    case kUnderline:
    case kStrikeout:
    case kWrap: v[1] = Read8(b); break;
    case kColour: v[1] = ReadColour(b); break;
    case kBackground: {
        // u8, the colour, a second colour, u8 style (0: no fill).
        Skip(b, 1);
        uint32_t colour = ReadColour(b);
        Skip(b, 8);
        v[1] = Read8(b) != 0 ? colour : SDC_STYLE_NOT_GIVEN;
        break;
    }
    case kRotation:
    case kNumberFormat: v[1] = Read32(b); break;
    case kProtection: {
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 4; ++i) bits |= (Read8(b) != 0 ? 1u : 0u) << i;
        v[1] = bits;
        break;
    }
    case kMerge:
        v[1] = Read16(b);
        v[2] = Read16(b);
        break;
    case kBorder: {
        // u16 distance, then lines of u8 number, colour, u16 outer, u16
        // inner, u16 distance, until the number 4.
        for (uint32_t i = 1; i < kWidth[kBorder]; ++i) v[i] = SDC_STYLE_NOT_GIVEN;
        Skip(b, 2);
        for (uint32_t lines = 0; Ok(b) && lines <= kBorderLines; ++lines) {
            uint32_t line = Read8(b);
            if (line == kBorderEnd) break;
            if (line > kBorderEnd) return false;
            uint32_t colour = ReadColour(b);
            uint32_t outer = Read16(b), inner = Read16(b);
            Skip(b, 2);
            const uint32_t side = kBorderSideOfLine[line];
            v[1 + 2 * side] = colour;
            v[2 + 2 * side] = outer | inner << 16;
        }
        break;
    }
    }
    return Ok(b);
}

// The kind of the items of a slot, or -1 for one we do not keep.
int32_t KindWithSlot(uint16_t slot) {
    for (const KindOfSlot& k : kKindOfSlot)
        if (slot == k.slot) return k.kind;
    return -1;
}

int32_t KindOfArray(const ItemArray& a, uint16_t version) {
    const int32_t kind = KindWithSlot(a.slot);
    if (kind >= 0) return kind;
    if (version == 9 && a.slot == kMergeItemWhich && a.which == kMergeItemWhich) return kMerge;
    return -1;
}

// The pool's arrays of each kind (at most one each) and their which ids.
struct KindArrays {
    const ItemArray* array[kStyleKindCount];
    uint16_t which[kStyleKindCount];
};

// The highest stored index of the array's items that read, plus one.
uint32_t IndexRange(Cursor& r, const ItemArray& a, const uint32_t* offsets) {
    uint32_t range = 0;
    for (uint32_t k = 0; k < a.count; ++k) {
        uint16_t index;
        uint32_t start, end;
        if (ItemAt(r, a, offsets, k, &index, &start, &end) && index + 1u > range) range = index + 1u;
    }
    return range;
}

// The pool's defaults record: each default that is of a kind we keep goes
// into its kind's place after the items (index itemCount), and stands for
// that kind where no item gives it.
void ReadPoolDefaults(Cursor& r, const ItemArray& defaults, CellStyleTables& t, Names& names) {
    if (defaults.count == 0) return;
    HostBlockHandle handle = nullptr;
    const uint32_t* offsets = ReadItemOffsets(r, defaults, &handle);
    if (offsets == nullptr) return;
    for (uint32_t i = 0; i < defaults.count; ++i) {
        uint16_t slot;
        uint32_t start, end;
        if (!DefaultAt(r, defaults, offsets, i, &slot, &start, &end)) continue;
        const int32_t kind = KindWithSlot(slot);
        if (kind < 0 || t.poolDefaults[kind] != 0) continue;
        uint32_t* v = t.values + t.valueStart[kind] + t.itemCount[kind] * kWidth[kind];
        v[0] = WithSubCursor(r, start, end, [&](Cursor& b) { return DecodeItem(b, Kind(kind), v, names); }) ? 1 : 0;
        if (v[0] != 0) t.poolDefaults[kind] = uint16_t(t.itemCount[kind] + 1);
    }
    GiveBackBlock(&handle);
}

// Every item of the kinds we keep, decoded once, by kind and stored index;
// one more place per kind holds the pool's default of it.
bool ReadValues(Session* in, Cursor& r, const KindArrays& kinds, const ItemArray& defaults) {
    CellStyleTables& t = in->doc.cellStyles;
    HostBlockHandle offsetHandles[kStyleKindCount] = {};
    uint32_t* offsets[kStyleKindCount] = {};
    uint64_t words = 0;
    uint32_t nameBytes = 1 + (defaults.count != 0 ? defaults.tableStart - defaults.recordStart : 0);
    for (uint32_t k = 0; k < kStyleKindCount; ++k) {
        const ItemArray* a = kinds.array[k];
        if (a != nullptr) offsets[k] = ReadItemOffsets(r, *a, &offsetHandles[k]);
        if (offsets[k] != nullptr) t.itemCount[k] = IndexRange(r, *a, offsets[k]);
        t.valueStart[k] = uint32_t(words);
        words += (uint64_t(t.itemCount[k]) + 1) * kWidth[k];
        if (k == kFont && offsets[k] != nullptr) nameBytes += a->tableStart - a->recordStart;
    }
    bool ok = words < 0x10000000u;
    if (ok) t.values = static_cast<uint32_t*>(TakeBlock(uint32_t(words * 4), &t.valuesHandle));
    if (ok) t.names = static_cast<char*>(TakeBlock(nameBytes, &t.namesHandle));
    ok = ok && t.values != nullptr && t.names != nullptr;
    if (ok) {
        std::memset(t.values, 0, size_t(words) * 4);
        Names names{t.names, 0, nameBytes};
        for (uint32_t k = 0; k < kStyleKindCount; ++k) {
            const ItemArray* a = kinds.array[k];
            if (offsets[k] == nullptr) continue;
            for (uint32_t i = 0; i < a->count; ++i) {
                uint16_t index;
                uint32_t start, end;
                if (!ItemAt(r, *a, offsets[k], i, &index, &start, &end)) continue;
                uint32_t* v = t.values + t.valueStart[k] + uint32_t(index) * kWidth[k];
                v[0] =
                    WithSubCursor(r, start, end, [&](Cursor& b) { return DecodeItem(b, Kind(k), v, names); }) ? 1 : 0;
            }
        }
        ReadPoolDefaults(r, defaults, t, names);
    }
    for (HostBlockHandle& h : offsetHandles) GiveBackBlock(&h);
    return ok;
}

// Sets the item of each kind that the (which, slot, index) entries at the
// view hold; the view ends with them.
void ReadEntries(Cursor& b, uint32_t m, const KindArrays& kinds, const CellStyleTables& t, uint16_t* row) {
    for (uint32_t e = 0; e < m && Ok(b); ++e) {
        uint32_t which = Read16(b);
        Skip(b, 2);
        uint32_t item = Read16(b);
        for (uint32_t kind = 0; kind < kStyleKindCount; ++kind)
            if (kinds.array[kind] != nullptr && kinds.which[kind] == which && item < t.itemCount[kind])
                row[kind] = uint16_t(item + 1);
    }
}

// The named cell styles (the CellStyles record of the style body): u16 count
// at content offset 22, the styles from offset 28, each a str name, str
// parent, str next style, u16 family (2 for cell styles), u16, u16, u32, a
// u16 count of entries as in an attribute set, the entries, and 6 bytes. Kept: each cell style's
// items and the place of its parent, so that a set's missing items come
// from its style and the style's parents.
constexpr uint32_t kStylesAt = 28;
constexpr uint32_t kMostNamedStyles = 256;  // cell styles kept; the files seen have a handful
constexpr uint32_t kDeepestStyle = 32;      // parents followed at most

struct StyleName {
    uint32_t length;
    uint8_t bytes[255];
};

struct NamedStyle {
    StyleName name, parentName;
    int32_t parent;  // index among the named styles, -1 for none
    uint16_t items[kStyleKindCount];
};

struct NamedStyles {
    HostBlockHandle handle;
    NamedStyle* styles;
    uint32_t count;
};

bool ReadName(Cursor& b, StyleName* name) {
    name->length = Read16(b);
    if (!Ok(b) || name->length > sizeof name->bytes) return false;
    return ReadInto(b, name->bytes, name->length);
}

int32_t FindStyle(const NamedStyles& named, const StyleName& name) {
    for (uint32_t i = 0; i < named.count; ++i) {
        const StyleName& n = named.styles[i].name;
        if (n.length == name.length && std::memcmp(n.bytes, name.bytes, n.length) == 0) return int32_t(i);
    }
    return -1;
}

void ReadNamedStyles(Cursor& r, const KindArrays& kinds, const CellStyleTables& t, NamedStyles* named) {
    *named = NamedStyles{nullptr, nullptr, 0};
    SeekTo(r, 0);
    RecordHeader body = ReadRecordHeader(r);
    if (body.tag != kTagStyleBody || !Ok(r)) return;
    RecordHeader styles = FindRecord(r, body.contentStart, LimitOf(body), kTagCellStyles);
    if (styles.end || styles.length < kStylesAt) return;
    const uint32_t start = styles.contentStart;
    const uint64_t end = styles.ContentEnd();
    named->styles =
        static_cast<NamedStyle*>(TakeBlock(kMostNamedStyles * uint32_t(sizeof(NamedStyle)), &named->handle));
    if (named->styles == nullptr) return;
    WithSubCursor(r, start + 22, end, [&](Cursor& s) {
        const uint32_t count = Read16(s);
        SeekTo(s, start + kStylesAt);
        for (uint32_t i = 0; i < count && Ok(s) && named->count < kMostNamedStyles; ++i) {
            NamedStyle& style = named->styles[named->count];
            std::memset(&style, 0, sizeof style);
            StyleName next;
            const bool names = ReadName(s, &style.name) && ReadName(s, &style.parentName) && ReadName(s, &next);
            const uint32_t family = Read16(s);
            Skip(s, 8);
            const uint32_t m = Read16(s);
            if (!names || !Ok(s) || 6 * m > Left(s)) break;
            ReadEntries(s, m, kinds, t, style.items);
            Skip(s, 6);
            if (Ok(s) && family == kCellStyleFamily) ++named->count;
        }
    });
    for (uint32_t i = 0; i < named->count; ++i) {
        NamedStyle& style = named->styles[i];
        style.parent = style.parentName.length == 0 ? -1 : FindStyle(*named, style.parentName);
    }
}

// Fills the kinds a row lacks from the named style and its parents.
void Inherit(const NamedStyles& named, int32_t style, uint16_t* row) {
    for (uint32_t depth = 0; style >= 0 && uint32_t(style) < named.count && depth < kDeepestStyle; ++depth) {
        const NamedStyle& s = named.styles[style];
        for (uint32_t kind = 0; kind < kStyleKindCount; ++kind)
            if (row[kind] == 0) row[kind] = s.items[kind];
        style = s.parent;
    }
}

// The default attributes are those of the style "Standard".
void ReadDefaultItems(const NamedStyles& named, CellStyleTables& t) {
    StyleName standard{sizeof kStandardStyle - 1, {}};
    std::memcpy(standard.bytes, kStandardStyle, standard.length);
    Inherit(named, FindStyle(named, standard), t.defaultItems);
}

// For each attribute set, the index of its item of each kind: its own, else
// its style's. A pool without sets leaves only the default attributes.
bool ReadSets(Session* in, Cursor& r, const PoolLayout& pool, const KindArrays& kinds,
              const NamedStyles& named) {
    CellStyleTables& t = in->doc.cellStyles;
    ReadDefaultItems(named, t);
    const ItemArray& sets = pool.attributeSets;
    if (sets.count == 0) return true;
    HostBlockHandle offsetsHandle = nullptr;
    const uint32_t* offsets = ReadItemOffsets(r, sets, &offsetsHandle);
    if (offsets == nullptr) return false;
    t.setCount = IndexRange(r, sets, offsets);
    const uint32_t entries = t.setCount * kStyleKindCount;
    t.sets = static_cast<uint16_t*>(TakeBlock(entries * 2, &t.setsHandle));
    t.described = static_cast<uint8_t*>(TakeBlock(t.setCount, &t.describedHandle));
    bool ok = t.sets != nullptr && t.described != nullptr;
    if (ok) {
        std::memset(t.sets, 0, size_t(entries) * 2);
        std::memset(t.described, 0, t.setCount);
        for (uint32_t k = 0; k < sets.count; ++k) {
            uint16_t index;
            uint32_t start, end;
            if (!ItemAt(r, sets, offsets, k, &index, &start, &end)) continue;
            // u8 flag (1: a cell style name follows), the name, u16, a u16
            // count, then that many entries of u16 which, u16 slot, u16 index.
            WithSubCursor(r, start, end, [&](Cursor& b) {
                const uint32_t flag = Read8(b);
                StyleName name;
                const bool hasName = flag == 1 && ReadName(b, &name);
                Skip(b, 2);
                const uint32_t m = Read16(b);
                if (!Ok(b) || flag > 1 || (flag == 1 && !hasName) || Left(b) != 6 * m) return;
                uint16_t* row = t.sets + uint32_t(index) * kStyleKindCount;
                ReadEntries(b, m, kinds, t, row);
                if (flag == 1) Inherit(named, FindStyle(named, name), row);
            });
        }
    }
    GiveBackBlock(&offsetsHandle);
    return ok;
}

// Room for each key's code besides what the format table's own codes take
// (the built-in codes, and codes rebuilt in English); the table's codes
// take at most twice its bytes, kept up to kMostTableRoom, past which a code
// that does not fit is left out.
constexpr uint32_t kRoomPerCode = 256;
constexpr uint32_t kMostTableRoom = 32u << 20;

// The distinct keys of the number-format items, with their codes from the
// document's format table, in one block: the keys, then their texts.
void ReadCodes(Session* in) {
    CellStyleTables& t = in->doc.cellStyles;
    const uint32_t items = t.itemCount[kNumberFormat] + 1;  // and the pool's default
    if (in->doc.docReader == nullptr) return;
    Cursor table = StreamCursor(in->doc.docReader);
    const uint64_t tableRoom = std::min<uint64_t>(2 * uint64_t(FormatTableLength(table)), kMostTableRoom);
    const uint32_t capacity = items * kRoomPerCode + uint32_t(tableRoom);
    auto* block = static_cast<uint8_t*>(
        TakeBlock(items * uint32_t(sizeof(FormatCode)) + capacity, &t.codesHandle));
    if (block == nullptr) return;
    t.codes = reinterpret_cast<FormatCode*>(block);
    t.codeText = reinterpret_cast<char*>(block + items * sizeof(FormatCode));
    uint32_t n = 0;
    const uint32_t* v = t.values + t.valueStart[kNumberFormat];
    for (uint32_t i = 0; i < items; ++i, v += kWidth[kNumberFormat])
        if (v[0] != 0) t.codes[n++].key = v[1];
    std::sort(t.codes, t.codes + n, [](const FormatCode& a, const FormatCode& b) { return a.key < b.key; });
    n = uint32_t(std::unique(t.codes, t.codes + n, [](const FormatCode& a, const FormatCode& b) { return a.key == b.key; }) -
                 t.codes);
    t.codeCount = n;
    Cursor doc = StreamCursor(in->doc.docReader);
    t.sections.wanted = OptionOn(kOptionFormatSections) && out::Registered(in, kOutNumberFormatSection);
    ReadFormatCodes(doc, t.codes, n, t.codeText, capacity, nullptr, t.sections.wanted ? &t.sections : nullptr);
}

void SectionCall(void* context, const uint32_t* values, uint32_t count, const char* text) {
    out::Extension(static_cast<Session*>(context), kOutNumberFormatSection, values, int32_t(count), text);
}

// OutNumberFormat for the key, the first time a style uses it.
void DescribeNumberFormat(Session* in, uint32_t key) {
    CellStyleTables& t = in->doc.cellStyles;
    FormatCode* end = t.codes + t.codeCount;
    FormatCode* c = std::lower_bound(t.codes, end, key, [](const FormatCode& a, uint32_t k) { return a.key < k; });
    if (c == end || c->key != key || c->described != 0 || c->type == kNoCode) return;
    c->described = 1;
    if (t.sections.wanted && !t.languageGiven && t.sections.systemLanguage != 0) {
        t.languageGiven = 1;
        out::Extension(in, kOutFormatLanguage, &t.sections.systemLanguage, 1, nullptr);
    }
    const uint32_t values[] = {c->key, c->type, c->language == kNoCode ? SDC_STYLE_NOT_GIVEN : c->language};
    out::Extension(in, kOutNumberFormat, values, 3, c->text == kNoCode ? nullptr : t.codeText + c->text);
    if (t.sections.wanted) ForEachSection(t.sections, key, SectionCall, in);
}

bool Read(Session* in, Cursor& r) {
    PoolLayout pool;
    if (!ReadItemPool(r, &pool)) return false;
    KindArrays kinds{};
    for (uint32_t i = 0; i < pool.arrayCount; ++i) {
        int32_t kind = KindOfArray(pool.arrays[i], pool.version);
        if (kind < 0 || kinds.array[kind] != nullptr) continue;
        kinds.array[kind] = &pool.arrays[i];
        kinds.which[kind] = pool.arrays[i].which;
    }
    if (!ReadValues(in, r, kinds, pool.defaults)) return false;
    if (out::Registered(in, kOutNumberFormat)) ReadCodes(in);
    NamedStyles named;
    ReadNamedStyles(r, kinds, in->doc.cellStyles, &named);
    bool read = ReadSets(in, r, pool, kinds, named);
    GiveBackBlock(&named.handle);
    return read;
}

// The items of an attribute reference by kind; null for a reference
// without a set.
const uint16_t* ItemsOf(const CellStyleTables& t, uint32_t reference) {
    if (t.enabled == 0) return nullptr;
    if (reference == kDefaultAttributes) return t.defaultItems;
    return reference < t.setCount ? t.sets + reference * kStyleKindCount : nullptr;
}

// The words of the item of a kind among items, or null when there is none.
const uint32_t* ItemOf(const CellStyleTables& t, const uint16_t* items, Kind kind) {
    uint32_t item = items[kind] != 0 ? items[kind] : t.poolDefaults[kind];
    if (item == 0) return nullptr;
    const uint32_t* v = t.values + t.valueStart[kind] + (item - 1) * kWidth[kind];
    return v[0] != 0 ? v : nullptr;
}

bool StylesRegistered(const Session* in) {
    return out::Registered(in, kOutCellStyle) || out::Registered(in, kOutStyleRun) ||
           out::Registered(in, kOutMergedRange) || out::Registered(in, kOutNumberFormat);
}

}  // namespace

void PrepareCellStyles(StreamHandle file, Session* in) {
    if (!out::WorkbookCalls(in) || !StylesRegistered(in)) return;
    // A salvage that found stretches of the styles or of the format table
    // wiped gives no cell styles, rather than styles read from the zeros.
    if (in->doc.salvage && (StreamDamaged(file, kStreamStyles) || StreamDamaged(file, kStreamDocument))) return;
    BufferedReader* styles = nullptr;
    if (OpenChildReader(file, "SfxStyleSheets", &styles) != ChildOpen::kOpened) return;
    Cursor c = StreamCursor(styles);
    if (Read(in, c)) {
        in->doc.cellStyles.enabled = 1;
    } else {
        ReleaseCellStyles(in);
    }
    CloseChildReader(&styles);
}

void ReleaseCellStyles(Session* in) {
    CellStyleTables& t = in->doc.cellStyles;
    GiveBackBlock(&t.setsHandle);
    GiveBackBlock(&t.valuesHandle);
    GiveBackBlock(&t.namesHandle);
    GiveBackBlock(&t.describedHandle);
    GiveBackBlock(&t.codesHandle);
    ReleaseSections(t.sections);
    t = CellStyleTables{};
}

bool DescribeCellStyle(Session* in, uint32_t reference) {
    CellStyleTables& t = in->doc.cellStyles;
    const uint16_t* items = ItemsOf(t, reference);
    if (items == nullptr) return false;
    uint8_t& described = reference == kDefaultAttributes ? t.defaultDescribed : t.described[reference];
    if (described != 0) return true;
    described = 1;
    uint32_t f[kStyleFieldCount];
    for (uint32_t& field : f) field = SDC_STYLE_NOT_GIVEN;
    f[kStyleFieldNumber] = reference;
    struct Simple {
        Kind kind;
        uint32_t field;
    };
    constexpr Simple kSimple[] = {
        {kHeight, kStyleFieldFontHeight},    {kWeight, kStyleFieldWeight},          {kPosture, kStyleFieldPosture},
        {kUnderline, kStyleFieldUnderline},  {kStrikeout, kStyleFieldStrikeout},    {kColour, kStyleFieldColour},
        {kBackground, kStyleFieldBackground}, {kHorizontal, kStyleFieldHorizontal}, {kVertical, kStyleFieldVertical},
        {kOrientation, kStyleFieldOrientation}, {kRotation, kStyleFieldRotation},   {kWrap, kStyleFieldWrap},
        {kProtection, kStyleFieldProtection}, {kNumberFormat, kStyleFieldFormatKey},
    };
    for (const Simple& s : kSimple)
        if (const uint32_t* v = ItemOf(t, items, s.kind)) f[s.field] = v[1];
    if (const uint32_t* v = ItemOf(t, items, kBorder))
        for (uint32_t i = 0; i < 2 * kBorderLines; ++i) f[kStyleFieldBorderTop + i] = v[1 + i];
    if (f[kStyleFieldFormatKey] != SDC_STYLE_NOT_GIVEN) DescribeNumberFormat(in, f[kStyleFieldFormatKey]);
    if (f[kStyleFieldFontHeight] == SDC_STYLE_NOT_GIVEN) f[kStyleFieldFontHeight] = kDefaultFontHeight;
    const uint32_t* font = ItemOf(t, items, kFont);
    out::Extension(in, kOutCellStyle, f, int32_t(kStyleFieldCount), font != nullptr ? t.names + font[1] : kDefaultFontName);
    return true;
}

void MergeOfStyle(const Session* in, uint32_t reference, uint32_t* columns, uint32_t* rows) {
    *columns = *rows = 1;
    const CellStyleTables& t = in->doc.cellStyles;
    const uint16_t* items = ItemsOf(t, reference);
    if (items == nullptr || reference == kDefaultAttributes) return;
    if (const uint32_t* v = ItemOf(t, items, kMerge)) {
        if (v[1] > 1) *columns = v[1];
        if (v[2] > 1) *rows = v[2];
    }
}

}  // namespace sdc::calc
