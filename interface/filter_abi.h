/*
 * The binary contract between a host engine and the sdc filter.
 *
 * Everything here is plain C so that any host can include it. Layouts carry
 * static assertions; a host MUST NOT rely on anything not written here.
 * All integers are little-endian on the target (64-bit Linux).
 */
#ifndef SDCFILTER_FILTER_ABI_H
#define SDCFILTER_FILTER_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Stream handles ---------------------------------------------------- */

/* A stream handle points to a host record whose first nine members are these
 * operations, in this order. The filter calls each through the handle it acts
 * on; the rest of the record is the host's. */
typedef struct StreamHandleRecord* StreamHandle;

typedef struct ChildStreamSpec {
    StreamHandle parent;   /* byte 0: the storage the child belongs to */
    char name[256];        /* byte 8: one child name, NUL-terminated, never a path */
} ChildStreamSpec;

typedef int32_t (*HandleCloseFn)(StreamHandle handle);
/* Reads up to count bytes at the current position; stores how many (0 at the end). 0 on success. */
typedef int32_t (*HandleReadFn)(StreamHandle handle, void* buffer, uint32_t count, uint32_t* got);
/* Never called by the filter. */
typedef int32_t (*HandleWriteFn)(StreamHandle handle, const void* buffer, uint32_t count, uint32_t* put);
/* Where a seek's offset counts from; the filter seeks from the start and from the end. */
enum SeekOrigin {
    kSeekFromStart = 0, /* offset is absolute: read as unsigned 32-bit by the narrow slot */
    kSeekFromHere = 1,  /* signed, from the current position */
    kSeekFromEnd = 2    /* signed, from the end */
};
/* whence: a SeekOrigin. 0 on success. */
typedef int32_t (*HandleSeekFn)(StreamHandle handle, int32_t whence, int32_t offset);
typedef int32_t (*HandleTellFn)(StreamHandle handle, uint32_t* position);
/* Query 4 on a document handle: 0 for a structured storage. Query 24 on a child: 0 permits the wide pair. */
typedef int32_t (*HandleQueryFn)(StreamHandle handle, int32_t query, intptr_t argument);
/* Called through the parent's slot; request is 11 and flag 1 from the filter. 0 on success. */
typedef int32_t (*HandleOpenChildFn)(StreamHandle* child, int32_t request, ChildStreamSpec* spec, int32_t flag);
/* May be null. */
typedef int32_t (*HandleSeekWideFn)(StreamHandle handle, int32_t whence, int64_t offset);
typedef int32_t (*HandleTellWideFn)(StreamHandle handle, int64_t* position);

struct StreamHandleRecord {
    HandleCloseFn close;          /* slot 0 */
    HandleReadFn read;            /* slot 1 */
    HandleWriteFn write;          /* slot 2 */
    HandleSeekFn seek;            /* slot 3 */
    HandleTellFn tell;            /* slot 4 */
    HandleQueryFn query;          /* slot 5 */
    HandleOpenChildFn openChild;  /* slot 6 */
    HandleSeekWideFn seekWide;    /* slot 7 */
    HandleTellWideFn tellWide;    /* slot 8 */
};

enum {
    kHandleQueryIsStorage = 4,
    kHandleQueryWideOk = 24,
    kOpenChildRequest = 11,
    kOpenChildFlag = 1
};

/* ---- Records exchanged with the host ------------------------------------ */

/* The filter's identity: its number, the file type it reads and that type's
 * name, in soc_id_name and in every FileInfo it fills. */
enum { kFilterIdentityId = 1449, kFilterFileType = 121 };
#define SDC_FILTER_DISPLAY_NAME "StarOffice Calc"

/* What VwStreamOpen fills; the host owns the record and its bytes 8 to 23. */
typedef struct FileInfo {
    uint32_t fileType;       /* kFilterFileType */
    uint32_t characterSet;   /* SDC_CHARACTER_SET */
    uint8_t hostReserved[16];
    char displayName[40];    /* SDC_FILTER_DISPLAY_NAME */
} FileInfo;

/* The first 20 bytes of the instance: what VwGetData copies out and VwSetData back. */
typedef struct SaveData {
    uint32_t streamPos;
    uint32_t dataEnd;
    uint16_t curRow;
    uint16_t curColumn;
    uint16_t sheetNumber;
    uint16_t rowCount;
    uint16_t columnCount;
    int16_t cachedStyle;
} SaveData;

/* sheetNumber before the first sheet has been started. */
enum { kSheetNumberBeforeFirst = 0xFFFF };
/* The most sheets a document gives; later ones are not read (with option
 * 121 their number is told, OutSheetsPastIndex). */
enum { kMostSheetsRead = 65534 };

/* The filter's identity, exported as soc_id_name. */
#pragma pack(push, 1)
typedef struct FilterIdentity {
    uint16_t filterId;       /* kFilterIdentityId */
    uint8_t fileType;        /* kFilterFileType */
    char displayName[33];    /* SDC_FILTER_DISPLAY_NAME, NUL-padded */
} FilterIdentity;
#pragma pack(pop)

/* The host's table that VwGetRtns fills: pointer-sized entries, entry k at byte 8k.
 *   entries 34, 35      : null, at every level (0 included)
 *   entries 0-14, 17    : the entry points below; 15, 16 null  (level 1 and above)
 *   entry 18            : VwDoSpecial                          (level 19 and above)
 *   entries 19-22       : null                                 (level 23 and above)
 *   entries 23-33       : null                                 (level 30 and above)
 * An entry not written at the host's level keeps what the host put there. */
enum { kFilterRoutineTableEntries = 36 };

/* The slots of the table, and the levels from which the later ones are written. */
enum FilterEntrySlot {
    kEntryStreamOpen = 0,
    kEntryStreamSection = 1,
    kEntryStreamRead = 2,
    kEntryStreamTell = 3,
    kEntryStreamSeek = 4,
    kEntryGetInfo = 5,
    kEntryGetData = 6,
    kEntrySetData = 7,
    kEntryLocalUp = 8,
    kEntryLocalDown = 9,
    kEntryAllocProc = 10,
    kEntryFreeProc = 11,
    kEntrySetUser = 12,
    kEntrySetSoRtn = 13,
    kEntryStreamClose = 14,
    kEntryEmptyFirst = 15,       /* 15 and 16: null */
    kEntryEmptyLast = 16,
    kEntryStreamReadRecord = 17,
    kEntryDoSpecial = 18,
    kEntryLevel23First = 19,     /* 19-22: null from level 23 */
    kEntryLevel23Last = 22,
    kEntryLevel30First = 23,     /* 23-33: null from level 30 */
    kEntryLevel30Last = 33,
    kEntryAlwaysNullFirst = 34,  /* 34 and 35: null at every level */
    kEntryAlwaysNullLast = 35
};
enum { kLevelEntryPoints = 1, kLevelDoSpecial = 19, kLevel23 = 23, kLevel30 = 30 };
typedef void (*FilterEntry)(void);
typedef struct FilterRoutineTable {
    FilterEntry entries[kFilterRoutineTableEntries];
} FilterRoutineTable;

/* ---- Entry points --------------------------------------------------------- */

typedef struct FilterInstance FilterInstance; /* opaque to the host */

typedef void (*VwGetRtnsFn)(FilterRoutineTable* table, uint16_t level);
typedef int32_t (*VwGetInfoFn)(void* answer, uint16_t item);
typedef FilterInstance* (*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(FilterInstance* instance);
typedef void (*VwLocalUpFn)(uintptr_t value, uintptr_t* destination, FilterInstance* instance);
typedef void (*VwLocalDownFn)(uintptr_t value, uintptr_t* destination);
typedef void (*VwSetUserFn)(uint64_t user1, uint64_t user2, FilterInstance* instance);
typedef void (*OutputRoutine)(void); /* called by number with the routine's own signature */
typedef void (*VwSetSoRtnFn)(uint16_t number, OutputRoutine routine, FilterInstance* instance);
typedef void (*VwGetDataFn)(void* area, FilterInstance* instance);
typedef void (*VwSetDataFn)(const void* area, FilterInstance* instance);
typedef int32_t (*VwStreamTellFn)(StreamHandle file, FilterInstance* instance);
typedef int32_t (*VwStreamSeekFn)(StreamHandle file, FilterInstance* instance);
/* The second and third arguments are not read. */
typedef int32_t (*VwStreamOpenFn)(StreamHandle file, intptr_t unused1, intptr_t unused2, FileInfo* info,
                                  FilterInstance* instance);
typedef void (*VwStreamCloseFn)(StreamHandle file, FilterInstance* instance);
typedef int32_t (*VwStreamSectionFn)(StreamHandle file, FilterInstance* instance);
typedef int32_t (*VwStreamReadFn)(StreamHandle file, FilterInstance* instance);
typedef int32_t (*VwDoSpecialFn)(void);
typedef void (*VwNoOpFn)(void);

/* Result codes of VwStreamOpen and VwStreamSection (kFilterBusy: of every
 * entry point that answers a number). */
enum {
    kFilterOk = 0,
    kFilterBadFile = 9,      /* not a storage, a required stream missing, no reader */
    kFilterNoCells = 10,     /* no sheet with cell data */
    kFilterProtected = 11,
    /* Refused: another entry point is still in progress on this instance
     * (the call came from inside an output routine). Nothing was done. The
     * entry points that answer nothing (VwStreamClose, VwFreeProc, VwLocalUp,
     * VwSetUser, VwSetSoRtn, VwGetData, VwSetData) do nothing instead; a
     * VwFreeProc refused so leaves the instance to the host's own later one.
     * A pointer already given to VwFreeProc is invalid: the filter cannot
     * tell it from a live one, so the host must not pass it again. */
    kFilterBusy = 12
};

/* ---- Output routines -------------------------------------------------------- */

/* Every routine returns an int32 and receives user1 and user2 after its own
 * arguments. A routine MUST NOT keep a pointer it was passed beyond the call.
 * Only OutBreak's result is read (kinds 3 and 4: non-zero low 16 bits = stop). */
enum OutputRoutineNumber {
    kOutChar = 1,
    kOutSpecialChar = 2,
    kOutBreak = 5,
    kOutColumnListBegin = 12,
    kOutColumnListEnd = 16,
    kOutSectionType = 18,
    kOutSectionName = 19,
    kOutTableInfo = 48,
    kOutTagBegin = 49,
    kOutTagEnd = 50,
    kOutColumnLabel = 51,
    kOutColumnSetting = 54,
    kOutSkipCells = 59,
    kOutTextCell = 60,
    kOutDataCell = 61,
    kOutDataValue = 62,
    kOutSetAttribute = 99,
    kOutputRoutineFirst = 1,
    kOutputRoutineLast = 148
};

typedef int32_t (*OutCharFn)(int32_t code, uint64_t user1, uint64_t user2);
typedef int32_t (*OutSpecialCharFn)(int32_t code, uint64_t user1, uint64_t user2);
typedef int32_t (*OutBreakFn)(int32_t kind, int32_t zero, uint64_t user1, uint64_t user2);
typedef int32_t (*OutColumnListBeginFn)(uint64_t user1, uint64_t user2);
typedef int32_t (*OutColumnListEndFn)(uint64_t user1, uint64_t user2);
typedef int32_t (*OutSectionTypeFn)(int32_t type, int32_t flag, int32_t zero, uint64_t user1, uint64_t user2);
typedef int32_t (*OutSectionNameFn)(const char* name, uint64_t user1, uint64_t user2);
typedef int32_t (*OutTableInfoFn)(const uint32_t* info, uint64_t user1, uint64_t user2);
typedef int32_t (*OutTagBeginFn)(uint32_t tag, int32_t item, const int32_t* itemCopy, uint64_t user1,
                                 uint64_t user2);
typedef int32_t (*OutTagEndFn)(uint32_t tag, int32_t item, uint64_t user1, uint64_t user2);
typedef int32_t (*OutColumnLabelFn)(const uint16_t* codes, int32_t characterSet, int32_t count,
                                    uint32_t* word, uint64_t user1, uint64_t user2);
typedef int32_t (*OutColumnSettingFn)(int32_t setting, uint32_t word, int32_t kind, uint64_t user1,
                                      uint64_t user2);
typedef int32_t (*OutSkipCellsFn)(int32_t count, int32_t a, int32_t b, int32_t c, uint64_t user1,
                                  uint64_t user2);
typedef int32_t (*OutTextCellFn)(int32_t a, int32_t b, int32_t c, uint64_t user1, uint64_t user2);
typedef int32_t (*OutDataCellFn)(int32_t kind, int32_t zero, int32_t subKind, uint64_t user1,
                                 uint64_t user2);
typedef int32_t (*OutDataValueFn)(int32_t kind, int32_t zero, const void* value, uint64_t user1,
                                  uint64_t user2);
typedef int32_t (*OutSetAttributeFn)(int32_t attribute, int32_t value, int32_t a, int32_t b, uint64_t user1,
                                     uint64_t user2);

/* Kinds of OutBreak. */
enum BreakKind {
    kBreakLine = 1,         /* a line feed inside a text */
    kBreakDocumentEnd = 2,
    kBreakSheetEnd = 3,     /* its result's low half asks the filter to stop */
    kBreakCellEnd = 4       /* its result's low half asks the filter to stop */
};

/* Codes of OutSpecialChar: inside a text, and the elements of the formats. */
enum SpecialCharacter {
    kSpecialTab = 1,
    kSpecialCellEnd = 13,
    kElementDay = 289,
    kElementMonth = 291,
    kElementYear = 296,
    kElementHours = 297,
    kElementMinutes = 299,
    kElementSeconds = 301,
    kElementAmPm = 303
};

/* The kinds of OutDataCell and OutDataValue, and the arguments of the other
 * calls that never change. */
enum {
    kDataCellGeneral = 0,       /* sub-kind 0 */
    kDataCellFormatted = 2,     /* sub-kind: a DataCellFormat */
    kDataValueDouble = 4,       /* 8 bytes, an IEEE double in memory order */
    kSectionTypeSheet = 1,
    kColumnSettingKind = 1285,
    kColumnSettingMode = 2,
    kTableInfoKind = 12,
    kAttributeColumn = 79,      /* value 1, after every column label */
    kAttributeDateBase = 84     /* value: the Julian day of a cell's day 0 */
};

/* The sub-kinds of a formatted OutDataCell: the number formats the first
 * VwStreamSection describes with OutTagBegin(SDC_TAG_FORMAT, sub-kind). */
enum DataCellFormat {
    kDataFormatDate = 1,     /* month/day/year */
    kDataFormatTime = 2,     /* hours:minutes:seconds am/pm */
    kDataFormatDateTime = 3  /* both */
};

/* The ids of the document's properties (OutTagBegin of SDC_TAG_PROPERTY). */
enum PropertyId {
    kPropertyComment = 1,
    kPropertyKeywords = 2,
    kPropertyModifier = 3,
    kPropertySubject = 5,
    kPropertyTitle = 6,
    kPropertyCreated = 23,
    kPropertyEditingTime = 28,
    kPropertyPrinted = 33,
    kPropertyCreator = 38,
    kPropertyModified = 46,
    kPropertyRevision = 48,
    kPropertyVersionDate = 56,
    kPropertyVersionAuthor = 57,
    kPropertyVersionComment = 58,
    kPropertyUserFirst = 501,   /* the four user fields: 501 to 504 */
    kPropertyUserLast = 504
};

/* Tags and codes that travel through the output routines. */
#define SDC_TAG_PROPERTY 0xA0010004u
#define SDC_TAG_FIELD_NAME 0x201C0000u
#define SDC_TAG_FORMAT 0xA0100000u
/* The item OutTagEnd gives a property bracket and a field name: none named. */
#define SDC_TAG_END_UNNAMED (-1)
#define SDC_CHARACTER_SET 0x30100
#define SDC_DATE_BASE_JULIAN 2415019 /* 30 December 1899 */

/* Host options the filter reads with UTGetGlobalOption. */
enum {
    kOptionReaderBufferKiB = 112, /* reader window in KiB; 2048 bytes when unset */
    kOptionCellFormats = 113,     /* non-zero: constant numbers carry their date/time format */
    kOptionFullTimeStamps = 114,  /* non-zero: property dates with their times, as ISO 8601 */
    kOptionWorkbookCalls = 115,   /* non-zero: the workbook extension calls below are made */
    kOptionSalvage = 116,         /* non-zero: a cut TableData gives every whole cell before the cut */
    kOptionFormatSections = 117,  /* non-zero, with 115: each number format's sub-formats and parts too */
    kOptionEmbeddedObjects = 118, /* non-zero (with 115): the objects on the sheets, OutDrawingObject below */
    kOptionTextCalls = 119,       /* non-zero: a text's bytes come in OutText calls (below), not one OutChar each */
    kOptionTextRuns = 120,        /* non-zero (with 115): the character attributes of edit cells, OutTextRun below */
    kOptionUnread = 121           /* non-zero: what could not be read is told, OutSheetsPastIndex and OutReadStopped below */
};

/* With option 116, beside a stream that the host recovered with stretches of
 * it wiped, a child stream named for it with this suffix lists those
 * stretches: pairs of little-endian 32-bit positions, the first byte of a
 * stretch and the byte after its last, in ascending order. The filter then
 * takes nothing from those bytes that could make a cell wrong. */
#define SDC_DAMAGE_LIST_SUFFIX ".damaged"

/* ---- Workbook extension calls ------------------------------------------------
 *
 * Beyond the numbered routines above, a host may register routines under the
 * numbers kExtensionRoutineFirst to kExtensionRoutineLast. The filter calls
 * them only while host option 115 is set and not 0 (OutCellLeftOut while
 * option 116 is, OutText while option 119 is), and only at the places
 * described beside each number; every other output call stays exactly as it
 * is without them. Numbers 1000-1099 describe the workbook, 1100-1109
 * formulas, 1110-1119 texts.
 *
 * All of them share one signature: count 32-bit values (count may be 0 and
 * values then null), and a NUL-terminated 8-bit text in the document's
 * character set, or null (OutText's bytes carry their count instead). The
 * result is ignored. */
typedef int32_t (*OutExtensionFn)(const uint32_t* values, int32_t count, const char* text, uint64_t user1,
                                  uint64_t user2);

enum ExtensionRoutineNumber {
    /* Every sheet of the document, once, in document order, those without
     * cells too: before the OutSectionType of the next sheet with cells (the
     * sheet itself after its OutSectionName), or before the final OutBreak 2.
     * values: sheet index from 0, 1 when the sheet has cells, rows, columns
     * (both 0 for a sheet without cells); text: the sheet's name. */
    kOutSheetEntry = 1000,
    /* The number cell whose OutDataCell follows holds a truth value (0 false,
     * anything else true). No values, no text. */
    kOutBooleanCell = 1001,
    /* The formula cell whose cached result follows (its OutDataCell or
     * OutTextCell): text is the formula's expression in A1 syntax, without
     * the leading '=' (functions by their English names, arguments apart by
     * ',', references to other sheets as Name!A1 or 'Two words'!A1), 8-bit in
     * the document's character set. Made only when the whole expression is
     * known and a result is reported; otherwise the result comes alone. No
     * values. */
    kOutFormula = 1100,
    /* The widths of the sheet's columns, in runs that cover all 256 columns,
     * after the sheet's OutSheetEntry. values: first column, last column,
     * width in twips. */
    kOutColumnWidths = 1002,
    /* The heights of the sheet's rows, in runs that cover every row the
     * document has room for (8192 or 32000 in the files seen), after its
     * column widths. values: first row, last row, height in twips. */
    kOutRowHeights = 1003,
    /* A cell style, once, before the first OutStyleRun that uses it; style
     * 65534 is the default style of every cell outside the runs. values:
     * the fields kStyleField... below (kStyleFieldCount of them), each
     * kStyleNotGiven where the style does not say; text: the font's name, or
     * null. */
    kOutCellStyle = 1004,
    /* The style of a stretch of one column's rows, in the sheet's column
     * order, after its sizes; stretches of the default style are not
     * reported. values: column, first row, last row, style number. */
    kOutStyleRun = 1005,
    /* A merged area, at the stretch of its first cell. values: first
     * column, first row, last column, last row. */
    kOutMergedRange = 1006,
    /* A number format, once, before the first OutCellStyle whose format
     * key it is. values: key, type word (bits: 1 user-defined, 2 date,
     * 4 time, 8 currency, 16 number, 32 scientific, 64 fraction, 128
     * percent, 256 text, 1024 boolean), the language whose keywords and
     * separators the code is written in (1033 English, 1036 French, ...;
     * SDC_STYLE_NOT_GIVEN where unknown); text: the format code, or null
     * where it is not known. A code the document stores with its scanned
     * parts is rebuilt from them in English (1033: "DD/MM/YYYY" for the
     * French "JJ/MM/AAAA"), whatever language it was written in; one with a
     * part or a limit that has no English spelling comes as the document
     * writes it, in its own language. */
    kOutNumberFormat = 1007,
    /* The flags of the sheet's columns and of its rows, as the document
     * records them, after its row heights: one call per run whose flags are
     * not 0. values: first, last, flags (a byte; kSizeFlag... below). No
     * bit is known to hide a column or a row: the flags are passed on so
     * that a host may read them. */
    kOutColumnFlags = 1008,
    kOutRowFlags = 1009,
    /* Made while option 116 is set, whether or not option 115 is: what the
     * damage may have changed is left out of a cell of the sheet being read.
     * kLeftOutCut: the whole cell, where its OutDataCell or OutTextCell would
     * have come (its place is skipped). kLeftOutFormat: the format of the
     * number cell just ended, given in the general format as without the
     * option. values: why, one of kLeftOut... below. No text. */
    kOutCellLeftOut = 1010,
    /* Made while option 121 is set, whether or not option 115 is, once, at
     * the end of VwStreamOpen, when the document holds more sheets than the
     * kMostSheetsRead it gives. values: how many sheets lie past those. No
     * text. */
    kOutSheetsPastIndex = 1017,
    /* Made while option 121 is set, whether or not option 115 is: reading
     * the cells of the current sheet stopped where the stream ended or a
     * length ran past its end, the cells before it given; and once, at the
     * end of VwStreamOpen, where the walk over the document's records found
     * them not ending with the document body (kStoppedInDocumentRecords),
     * so that the sheets after that place are not in the index. values: the sheet
     * (from 0 among all), the column of the block being read, what was
     * being read (kStoppedIn... below), the stream offset where it stopped,
     * and why (kStoppedBy... below). No text. */
    kOutReadStopped = 1018,
    /* With host option 117: one call per sub-format that has parts, in
     * order, right after the OutNumberFormat of a key the document's format
     * table holds (a built-in key the table leaves out has none). values:
     * key, sub-format (0 to 3), the operator of its condition
     * (kFormatOperator...; the table keeps one for each of the first two
     * sub-formats, the others have none), its limit as an IEEE double in two
     * halves (low word first), the six numbers the table keeps of the
     * sub-format (kSectionField... below), the length of its colour's name,
     * the part count n, then n pairs: the part's kind (kFormatPart...) and
     * the length of its text. text: the n parts' texts one after another,
     * then the colour's name ("RED"), 8-bit in the document's character set;
     * the lengths say where each ends. */
    kOutNumberFormatSection = 1011,
    /* With host option 117, once, before the first OutNumberFormat: the
     * language of the document's "system" formats (those its format table
     * keeps with language 0, and the built-in keys below 5000). values: the
     * language (1033, 1036, ...). No text. */
    kOutFormatLanguage = 1012,
    /* The name of every sheet, once each, in document order, before the
     * first OutSectionType of the document: so that a host knows the names
     * a formula may refer to before it meets the sheets. Made only for a
     * host that registers it. values: sheet index from 0; text: the name,
     * as OutSheetEntry gives it. A sheet whose name cannot be read is left
     * out. */
    kOutSheetName = 1013,
    /* With option 118 too: each object of the document's drawing layer,
     * once, at the first sheet after its summary and versions (before its
     * OutColumnListBegin), page by page, in the order the page keeps them.
     * values: kObjectField... below (kObjectFieldCount of them); text: the
     * name of the storage an embedded object's document lies in ("Object 1"),
     * or null for an object that embeds none. Positions are hundredths of
     * a millimetre from the sheet's top left corner, signed 32-bit. */
    kOutDrawingObject = 1014,
    /* With option 118 too: the cells a chart draws, once per chart the
     * document lists, after the drawing objects. values: sheet from 0,
     * first column, first row, last column, last row (as recorded: not
     * checked against the sheet), a 16-bit word of flags whose meaning is not
     * known; text: the chart's storage name, as OutDrawingObject gives it. */
    kOutChartRange = 1015,
    /* With option 120 too: a character attribute of the text cell whose
     * OutTextCell follows (an edit cell's paragraphs), one call per
     * attribute of a kind below, in the order the paragraphs keep them.
     * values: the first character and the one past the last, counted in the
     * cell's whole text (its paragraphs joined by one line break each, as
     * the text comes), the kind (kTextRun...), its value, and for an
     * escapement its proportion; text: the font's name for kTextRunFont (in
     * the document's character set), else null. An attribute whose item
     * the document does not hold is left out. */
    kOutTextRun = 1016,
    /* Made while option 119 is set and the host registered a routine of its
     * own under this number, whether or not option 115 is: one call in place
     * of a run of OutChar calls for the bytes of a cell's text or of a
     * property's text (its name too), exactly as those would have come, in
     * the same order among the other calls. values: the bytes' count, at
     * least 1; text: the bytes themselves, in the document's character set,
     * NOT NUL-terminated (a byte 0 is a byte of the text). A line feed and a
     * tab of a cell's text keep their own OutBreak 1 and OutSpecialChar 1
     * between the pieces; a long text, or one the reader's window cuts, may
     * come in several OutText calls in a row. The elements of the number
     * formats keep their OutChar calls. Expanding each OutText into one
     * OutChar per byte gives back exactly the calls made without it. */
    kOutText = 1110,
    kExtensionRoutineFirst = 1000,
    kExtensionRoutineLast = 1119
};

/* The kinds of OutTextRun and their values. */
enum TextRunKind {
    kTextRunFont = 1,       /* text: the name */
    kTextRunHeight = 2,     /* twips */
    kTextRunWeight = 3,     /* as kStyleFieldWeight */
    kTextRunPosture = 4,    /* as kStyleFieldPosture */
    kTextRunUnderline = 5,  /* as kStyleFieldUnderline */
    kTextRunStrikeout = 6,  /* as kStyleFieldStrikeout */
    kTextRunColour = 7,     /* 0xRRGGBB */
    kTextRunEscapement = 8  /* percent of the height, signed: above the line (superscript) or below it
                             * (subscript, negative); 101 and -101 the automatic height. Then the
                             * proportion: the size, in percent of the height */
};

/* What OutCellLeftOut leaves out of a cell, and why. */
enum CellLeftOutReason {
    kLeftOutCut = 1,   /* the whole cell: the end of the stream cuts it */
    kLeftOutFormat = 2 /* a number's format, which may make it a date or a time: the damage took it */
};

/* What OutReadStopped says was being read, and why it stopped. */
enum ReadStopUnit {
    kStoppedInColumnNumber = 1,   /* the column number a block begins with */
    kStoppedInRecordHeader = 2,   /* one of a block's records: its header, or its content passed over */
    kStoppedInCellList = 3,       /* the block's cell list: its count or an entry */
    kStoppedInFormulaLengths = 4, /* the header of the record after the cell list */
    kStoppedInDocumentRecords = 5 /* the document body's records, at the end of VwStreamOpen: a record runs past
                                     the body's end, or the stream ends before it; the sheet is the one the
                                     walk was in, the column 0 */
};
enum ReadStopCause {
    kStoppedByStreamEnd = 1,  /* what lies there runs past the end of the stream (it is cut, or a length is wrong) */
    kStoppedByLength = 2,     /* a length there runs past the end of what holds it */
    kStoppedByEndMark = 3     /* a record tagged EndOfData (0xFFFF) lies there, and the stream goes on: the
                                 records stop before the end of what holds them */
};

/* The fields of OutCellStyle. Colours are 0xRRGGBB; a border is given by
 * its colour and its widths in twips (outer line | inner line << 16, the
 * inner one for a double line). */
enum CellStyleField {
    kStyleFieldNumber = 0,       /* the style number OutStyleRun refers to */
    kStyleFieldFontHeight = 1,   /* twips */
    kStyleFieldWeight = 2,       /* 5 normal, 8 bold (1 to 10) */
    kStyleFieldPosture = 3,      /* 0 upright, 1 oblique, 2 italic */
    kStyleFieldUnderline = 4,    /* 0 none, 1 single, 2 double, 3 dotted, ... */
    kStyleFieldStrikeout = 5,    /* 0 none, 1 single, 2 double */
    kStyleFieldColour = 6,       /* of the text */
    kStyleFieldBackground = 7,   /* the fill's colour; not given without a fill */
    kStyleFieldHorizontal = 8,   /* 0 standard, 1 left, 2 centre, 3 right, 4 justified, 5 repeated */
    kStyleFieldVertical = 9,     /* 0 standard, 1 top, 2 centre, 3 bottom */
    kStyleFieldOrientation = 10, /* 0 standard, 1 top to bottom, 2 bottom to top, 3 stacked */
    kStyleFieldRotation = 11,    /* hundredths of a degree, counter-clockwise */
    kStyleFieldWrap = 12,        /* 1: lines wrap at the cell's width */
    kStyleFieldProtection = 13,  /* bits: 1 locked, 2 formula hidden, 4 hidden, 8 not printed */
    kStyleFieldBorderTop = 14,   /* colour, then widths: 14 and 15 */
    kStyleFieldBorderBottom = 16,
    kStyleFieldBorderLeft = 18,
    kStyleFieldBorderRight = 20,
    kStyleFieldFormatKey = 22,   /* the number format's key in the document */
    kStyleFieldCount = 23
};
#define SDC_STYLE_NOT_GIVEN 0xFFFFFFFFu

/* OutNumberFormatSection. The values before the parts, by place. */
enum SectionField {
    kSectionFieldKey = 0,
    kSectionFieldIndex = 1,         /* 0 to 3: the code's parts between ';' */
    kSectionFieldOperator = 2,
    kSectionFieldLimitLow = 3,
    kSectionFieldLimitHigh = 4,
    kSectionFieldType = 5,          /* the sub-format's own type (bits of the format type word) */
    kSectionFieldThousands = 6,     /* 1: digits grouped by thousands (time: the hours are elapsed) */
    kSectionFieldScale = 7,         /* thousands separators after the last digit: the number / 1000^n */
    kSectionFieldIntegers = 8,      /* digit places before the decimal sign */
    kSectionFieldDecimals = 9,      /* after it (a fraction: of the numerator; a time: of the seconds) */
    kSectionFieldExponent = 10,     /* of the exponent (a fraction: of the denominator; a time: 1 for AM/PM) */
    kSectionFieldColourLength = 11,
    kSectionFieldPartCount = 12,
    kSectionFieldParts = 13         /* then kind, length for each part */
};

/* The operators of a sub-format's condition: the value compared with the limit. */
enum FormatOperator {
    kFormatOperatorNone = 0,
    kFormatOperatorEqual = 1,
    kFormatOperatorNotEqual = 2,
    kFormatOperatorLess = 3,
    kFormatOperatorLessEqual = 4,
    kFormatOperatorGreater = 5,
    kFormatOperatorGreaterEqual = 6
};

/* The kinds of a number format's parts, as the document's table keeps them:
 * what each piece of the code's text is, whatever the language it is
 * written in. Keywords are small numbers, the other kinds count down from
 * 0xFFFF. */
enum FormatPartKind {
    kFormatPartRaw = 0,              /* a currency or language bracket's syntax: [$ -40C ] */
    kFormatPartAmPm = 2,             /* AM/PM */
    kFormatPartShortAmPm = 3,        /* A/P */
    kFormatPartMinute = 4,           /* M after an hour or before a second */
    kFormatPartMinute2 = 5,
    kFormatPartMonth = 6,
    kFormatPartMonth2 = 7,
    kFormatPartMonthShortName = 8,
    kFormatPartMonthName = 9,
    kFormatPartHour = 10,
    kFormatPartHour2 = 11,
    kFormatPartSecond = 12,
    kFormatPartSecond2 = 13,
    kFormatPartQuarter = 14,         /* Q1 */
    kFormatPartQuarterName = 15,     /* 1st quarter */
    kFormatPartDay = 16,
    kFormatPartDay2 = 17,
    kFormatPartYear2 = 20,
    kFormatPartYear = 21,
    kFormatPartWeekdayShortName = 22,
    kFormatPartWeekdayNameAndSeparator = 23, /* the long name and the separator a long date puts after it */
    kFormatPartCurrencyCode = 24,
    kFormatPartGeneral = 25,
    kFormatPartWeekdayName = 26,
    kFormatPartWeekOfYear = 27,
    kFormatPartTimeHundredths = 0xFFEC, /* the decimal sign before the fractions of a second */
    kFormatPartTimeSeparator = 0xFFED,
    kFormatPartDateSeparator = 0xFFEE,
    kFormatPartCalendarBracket = 0xFFEF, /* [~ ] around a calendar's name */
    kFormatPartCalendar = 0xFFF0,
    kFormatPartFractionBlank = 0xFFF5,   /* the blank before a fraction, and after it */
    kFormatPartSlash = 0xFFF7,
    kFormatPartExponent = 0xFFF8,        /* E+ E- */
    kFormatPartThousands = 0xFFF9,
    kFormatPartDecimal = 0xFFFA,
    kFormatPartDigits = 0xFFFB,          /* 0 # ? */
    kFormatPartFill = 0xFFFC,            /* *x: x repeated to fill the cell */
    kFormatPartBlankWidth = 0xFFFD,      /* _x: a space as wide as x */
    kFormatPartSymbol = 0xFFFE,          /* [ ] of elapsed time, @ of a text sub-format */
    kFormatPartText = 0xFFFF             /* literal text */
};

/* The sheet of an object on a page past the document's last sheet. */
#define SDC_OBJECT_NO_SHEET 0xFFFFFFFFu

/* The fields of OutDrawingObject. */
enum DrawingObjectField {
    kObjectFieldSheet = 0,       /* the page, which is the sheet, from 0; SDC_OBJECT_NO_SHEET past the last sheet */
    kObjectFieldInventor = 1,    /* four letters, the first in the low byte ("SVDr") */
    kObjectFieldIdentifier = 2,  /* the object's kind among the inventor's (23: it embeds a document) */
    kObjectFieldLeft = 3,        /* the rectangle: left, top, right, bottom */
    kObjectFieldTop = 4,
    kObjectFieldRight = 5,
    kObjectFieldBottom = 6,
    kObjectFieldPageWidth = 7,   /* the page's size, the sheet's whole extent; 0 where not given */
    kObjectFieldPageHeight = 8,
    kObjectFieldCount = 9
};

/* The bits of OutColumnFlags and OutRowFlags known from the files seen. */
enum SizeFlag {
    kSizeFlagSetByHand = 0x20 /* the row's height was set by hand, not fitted to its content */
};

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(ChildStreamSpec) == 264, "ChildStreamSpec is 264 bytes");
static_assert(offsetof(ChildStreamSpec, name) == 8, "child name at byte 8");
static_assert(sizeof(StreamHandleRecord) == 9 * 8, "nine operation slots");
static_assert(offsetof(StreamHandleRecord, tellWide) == 64, "slot 8 at byte 64");
static_assert(sizeof(FilterIdentity) == 36, "soc_id_name is 36 bytes");
static_assert(offsetof(FilterIdentity, displayName) == 3, "display name at byte 3");
static_assert(sizeof(SaveData) == 20, "save data is 20 bytes");
static_assert(offsetof(SaveData, dataEnd) == 4 && offsetof(SaveData, curRow) == 8 &&
                  offsetof(SaveData, curColumn) == 10 && offsetof(SaveData, sheetNumber) == 12 &&
                  offsetof(SaveData, rowCount) == 14 && offsetof(SaveData, columnCount) == 16 &&
                  offsetof(SaveData, cachedStyle) == 18,
              "save data field offsets");
static_assert(sizeof(FilterEntry) == 8 && offsetof(FilterRoutineTable, entries[35]) == 280,
              "routine table entries are 8 bytes");
static_assert(offsetof(FileInfo, characterSet) == 4 && offsetof(FileInfo, displayName) == 24,
              "file info offsets");
#endif

#endif
