// What the filter knows of the open document, shared by open, sheet start
// and cell reading: its readers, the sheet index, the style list and the
// tables made at open. Every open clears it whole; close releases what it holds.
#pragma once

#include <cstdint>

#include "calc/format_sections.h"
#include "calc/text_item_arrays.h"
#include "interface/host_services.h"
#include "storage/host_blocks.h"

namespace sdc {
struct BufferedReader;
}

namespace sdc::calc {

struct FormatCode;

// One sheet of the document: where its walk begins and whether it has cells.
struct SheetEntry {
    uint32_t kind;    // kSheetHasCells or kSheetEmpty
    uint32_t offset;  // absolute position in the document stream
};
constexpr uint32_t kSheetHasCells = 1;
constexpr uint32_t kSheetEmpty = 2;
static_assert(sizeof(SheetEntry) == 8);

// One stretch of rows of the current column block and the format number of
// its cells: the rows up to lastRow (inclusive) after the previous run's.
struct FormatRun {
    uint16_t lastRow;
    uint8_t format;
    uint8_t reserved;
};
static_assert(sizeof(FormatRun) == 4);

// Number formats of constant cells (option 113). The document's attribute
// sets are resolved at open into one format number per attribute reference;
// each column block's runs are read into `runs` before its cells. Both live
// in host blocks, released at close.
struct CellFormatTables {
    HostBlockHandle setFormatsHandle;
    uint8_t* setFormats;       // attribute reference -> format number (0..3)
    uint32_t setCount;         // references below this have an entry
    uint8_t enabled;           // the option is on and some reference has a date or time format
    uint8_t runsCut;           // salvage: the stream ends inside the current block, so its runs may be lost
    uint8_t mayBeLost;         // salvage: the style stream is damaged where the formats are kept
    uint8_t beyondSets;        // the format of references no set gives: lost where damage took a set's index
    HostArray<FormatRun> runs;  // the current block's runs; none when every cell is general
    uint32_t runCount;
    uint32_t runCursor;        // the run of the last row looked up
    uint32_t entryRow;         // row of the cell entry being read
};

// Cell styles of the workbook calls (option 115), made at open: for every
// attribute set, the pool item it holds of each kind a workbook shows; the
// decoded values of those items; the font names they refer to; and which
// sets were described to the host. In host blocks, released at close.
constexpr uint32_t kStyleKindCount = 17;
struct CellStyleTables {
    HostBlockHandle setsHandle;
    uint16_t* sets;            // [reference * kStyleKindCount + kind]: item index + 1, 0 for none
    uint32_t setCount;         // references below this have an entry
    uint16_t defaultItems[kStyleKindCount];  // of the default attributes (the style "Standard")
    uint8_t defaultDescribed;
    HostBlockHandle valuesHandle;
    uint32_t* values;          // each kind's items from valueStart[kind], each of its kind's width
    uint32_t valueStart[kStyleKindCount];
    uint32_t itemCount[kStyleKindCount];  // indexes below this have a place; the pool's default at itemCount
    uint16_t poolDefaults[kStyleKindCount];  // itemCount + 1 where the pool has a default of the kind, else 0
    HostBlockHandle namesHandle;
    char* names;               // NUL-terminated font names, one after another
    HostBlockHandle describedHandle;
    uint8_t* described;        // one byte per reference: 1 once described
    HostBlockHandle codesHandle;
    FormatCode* codes;   // the number formats' keys the items use, ascending, with their codes
    uint32_t codeCount;
    char* codeText;            // their NUL-terminated codes, in the same block
    FormatSections sections;   // the held keys' sub-formats, when the host asked for them
    uint8_t languageGiven;     // OutFormatLanguage was made
    uint8_t enabled;
    uint8_t reserved[3];
};

// The style list's entries by number, made at the first lookup so that each
// lookup costs a binary search instead of a walk along the chain.
struct StyleIndexEntry {
    uint16_t number;
    uint16_t reserved;
    uint32_t start;  // the entry's position in the style stream
};
static_assert(sizeof(StyleIndexEntry) == 8);

struct StyleIndex {
    HostArray<StyleIndexEntry> entries;  // sorted by number, then by place in the chain
    uint32_t count;
    uint8_t state;             // kStyleIndexNone, kStyleIndexReady or kStyleIndexUnavailable
};
constexpr uint8_t kStyleIndexNone = 0;
constexpr uint8_t kStyleIndexReady = 1;
constexpr uint8_t kStyleIndexUnavailable = 2;  // no memory: lookups walk the chain

// What a style lookup knows about the entry styleReader stands in, so that a
// run of lookups with one key stops at the entry's last item.
struct StyleCursor {
    int16_t entry;      // style number the reader stands in; 0 = none
    uint16_t reserved;
    uint32_t itemsEnd;  // where the entry's items end (its trailing table)
    uint32_t nextItem;  // where the next lookup of this entry reads
};

// The names of the document's sheets, for formulas that refer to other
// sheets (workbook calls only): one entry per sheet, the name bytes after
// the entries, all in one host block.
struct SheetNameEntry {
    uint32_t offset;  // from the start of the block
    uint32_t length;  // 0 with offset 0: no name was found
};
static_assert(sizeof(SheetNameEntry) == 8);

struct SheetNames {
    HostBlockHandle handle;
    const uint8_t* bytes;  // the block: sheetCount entries, then the names
    uint32_t count;
};

// The records of the objects on the sheets (option 118), as open's walk met
// them: their contents' places, read at the first sheet.
struct DrawingRecords {
    uint32_t layerStart, layerLength;    // the drawing layer's content
    uint32_t chartsStart, chartsLength;  // the charts' ranges
    uint8_t hasLayer, hasCharts;
    uint8_t enabled;  // options 115 and 118 are on
    uint8_t reserved;
};

struct DocumentState {
    BufferedReader* infoReader;
    BufferedReader* docReader;
    BufferedReader* styleReader;
    int32_t styleListPos;
    uint16_t summaryDone;
    uint16_t sheetCount;
    HostArray<SheetEntry> sheetIndex;  // sheetCount entries
    uint32_t styleListEnd;  // end of the style body: no style entry lies at or beyond it
    StyleCursor styleCursor;
    StyleIndex styleIndex;
    CellFormatTables cellFormats;
    CellStyleTables cellStyles;
    uint8_t workbookCalls;  // option 115 is on and the host registered an extension routine
    uint8_t salvage;        // option 116 is on: a table the stream's end cuts gives every whole cell before the cut
    uint8_t unread;         // option 121 is on: what cannot be read is told
    uint32_t docStreamEnd;  // with salvage: the length of StarCalcDocument
    uint8_t textCalls;      // option 119 is on and the host registered OutText: texts go in runs of bytes
    uint8_t textRuns;       // option 120 is on with 115 and the host registered OutTextRun
    uint8_t textItemsRead;  // textItems holds the style list's arrays
    TextItemArrays textItems;  // the character items of the style list, for edit cells of pool flag 0
    SheetNames sheetNames;
    DrawingRecords drawing;
};

}  // namespace sdc::calc
