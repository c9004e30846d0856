// The numbers of the file format (docs/file-format.md), all in one place: the streams a document
// is made of, the tags of their records and the length of the header every
// record begins with, the types of cell entries, and the ids of the items the
// walks look for. Plain numbers, so that the host's salvage of damaged files
// names them from here as well.
#pragma once

#include <cstdint>

namespace sdc::calc {

constexpr uint32_t kRecordHeaderSize = 6;  // a 16-bit tag, a 32-bit length of the content after it

constexpr uint16_t kTagDocumentBody = 0x422D;
constexpr uint16_t kTagSheetGroup = 0x4222;
constexpr uint16_t kTagTableData = 0x4240;
constexpr uint16_t kTagSheetSizes = 0x4241;  // column widths and row heights
constexpr uint16_t kTagSheetInfo = 0x4242;
constexpr uint16_t kTagSheetTrailer = 0x4243;
constexpr uint16_t kTagCellList = 0x4250;
constexpr uint16_t kTagAttributeRuns = 0x4252;
constexpr uint16_t kTagLengthTable = 0x4200;  // the lengths of the units of the record before it
constexpr uint16_t kTagFormatTable = 0x4228;
constexpr uint16_t kTagStyleBody = 0x4213;
constexpr uint16_t kTagStyleListHeader = 0x4214;
constexpr uint16_t kTagItemPool = 0x4211;
constexpr uint16_t kTagCellStyles = 0x4212;  // the named styles, each with its items and parent
constexpr uint16_t kTagEndOfData = 0xFFFF;  // what a tag read at the end of a stream gives

// The objects on the sheets (docs/embedded-objects.md): the drawing layer, a
// document-level record holding the drawing model, and the charts' ranges.
constexpr uint16_t kTagDrawingLayer = 0x4223;
constexpr uint16_t kTagDrawingModel = 0x4261;  // inside the drawing layer
constexpr uint16_t kTagChartRanges = 0x4227;

// The drawing model's chunks: four letters, a 16-bit version and a 32-bit
// length counted from the first letter; a list of them ends with the letters
// of kChunkListEnd alone. A block is a 32-bit length counted from itself and
// its content; a settings chunk (kChunkSettings) is its letters and a block.
constexpr uint32_t FourLetters(const char (&l)[5]) {
    return uint32_t(uint8_t(l[0])) | uint32_t(uint8_t(l[1])) << 8 | uint32_t(uint8_t(l[2])) << 16 |
           uint32_t(uint8_t(l[3])) << 24;
}
constexpr uint32_t kChunkHeaderSize = 10;
constexpr uint32_t kChunkModel = FourLetters("DrMd");
constexpr uint32_t kChunkPage = FourLetters("DrPg");
constexpr uint32_t kChunkObject = FourLetters("DrOb");
constexpr uint32_t kChunkListEnd = FourLetters("DrXX");
constexpr uint32_t kChunkSettings = FourLetters("JoeM");
// An object's inventor and identifier: the one that embeds another
// document, whose third block holds its rectangle and fifth its storage's name.
constexpr uint32_t kInventorDrawing = FourLetters("SVDr");
constexpr uint16_t kObjectEmbedded = 23;

// The storages of embedded objects, each named as the drawing layer names
// it, hold one main stream that tells their kind.
constexpr char kStreamChart[] = "StarChartDocument";
constexpr char kStreamFormula[] = "StarMathDocument";

// A formula object's stream: four digits, 32 bits, then tagged parts, the
// first its text: the tag, a 16-bit length, the bytes.
constexpr uint32_t kFormulaObjectTextAt = 8;
constexpr uint8_t kFormulaObjectTextTag = 'T';

// A chart's stream: a 32-bit place of its drawing (a kChunkModel chunk); its
// own settings follow the drawing. Offsets into those settings:
constexpr uint32_t kChartTypeAt = 47;      // 16 bits: kChartTypeColumn, kChartTypeBar, others not known
constexpr uint32_t kChartColoursAt = 67;   // kChartColourCount colours of 8 bytes
constexpr uint32_t kChartColourCount = 12;
constexpr uint16_t kChartColourMark = 0x8000;  // each colour's first 16 bits; red, green, blue in the high bytes after
constexpr uint32_t kChartTitlesAt = 221;   // main title, subtitle, x, y and z axis titles: each a byte (1 shown), a counted text
constexpr uint16_t kChartTypeColumn = 3;
constexpr uint16_t kChartTypeBar = 6;
// The chart's drawing tags its parts with a user record of this inventor
// and identifier, whose 16 bits after a 16-bit version give the part's role.
constexpr uint32_t kInventorChart = FourLetters("SCHU");
constexpr uint16_t kChartPartRecord = 2;
constexpr uint16_t kChartRoleArea = 0x0a;
constexpr uint16_t kChartRoleTitle = 0x0b;
constexpr uint16_t kChartRoleDiagram = 0x0d;
constexpr uint16_t kChartRoleLegend = 0x22;
constexpr uint16_t kObjectText = 16;  // a text object (the titles' parts)
// An object's first block: its bounding rectangle, 18 bytes, then its user records (a block).
constexpr uint32_t kObjectUserRecordsAt = 4 + 16 + 18;

// The streams of a document.
constexpr char kStreamDocument[] = "StarCalcDocument";
constexpr char kStreamStyles[] = "SfxStyleSheets";
constexpr char kStreamProperties[] = "SfxDocumentInfo";
constexpr char kStreamVersions[] = "VersionList";

// The head of SfxDocumentInfo: a counted title (kInfoTitle), two bytes, the
// protection flag (a byte, 0: not protected), then four bytes, the first two
// the code of the texts' character set, before the properties.
constexpr char kInfoTitle[] = "SfxDocumentInfo";
constexpr uint32_t kInfoBytesBeforeFlag = 2;
constexpr uint32_t kInfoBytesAfterFlag = 4;
// Where the flag and the character set's code lie after a title of n bytes,
// and where the head ends.
constexpr uint64_t InfoFlagAt(uint64_t n) { return 2 + n + kInfoBytesBeforeFlag; }
constexpr uint64_t InfoCharacterSetAt(uint64_t n) { return InfoFlagAt(n) + 1; }
constexpr uint64_t InfoHeadEnd(uint64_t n) { return InfoFlagAt(n) + 1 + kInfoBytesAfterFlag; }

// A SheetInfo's content: the sheet's name (a counted text), seven bytes, a
// counted stretch, three bytes, then the section flag (a byte; 0: the sheet
// is announced again).
constexpr uint32_t kSheetInfoAfterName = 7;
constexpr uint32_t kSheetInfoBeforeFlag = 3;
// The least a SheetInfo holds: no name, no stretch.
constexpr uint32_t kSheetInfoLeast = 2 + kSheetInfoAfterName + 2 + kSheetInfoBeforeFlag + 1;

// The type byte of a cell entry (types 0, 4 and 7 to 255 carry nothing;
// the rows of type 4 are no cells at all).
constexpr uint8_t kEntryNumber = 1;
constexpr uint8_t kEntryText = 2;
constexpr uint8_t kEntryFormula = 3;
constexpr uint8_t kEntryNoRow = 4;
constexpr uint8_t kEntryEdit = 5;
constexpr uint8_t kEntryOtherText = 6;

// The result flags of a formula entry.
constexpr uint8_t kFormulaHasNumber = 0x08;
constexpr uint8_t kFormulaHasText = 0x10;

// The one-byte text that marks a text that is not there.
constexpr uint8_t kAbsentTextMark = 0xFF;

// Item ids of the style list and of the item list an edit cell embeds.
constexpr uint16_t kStyleTextItem = 4022;    // the entry whose items carry a cell text
constexpr uint16_t kPassedItemFirst = 3994;  // embedded entries from here up to 4022 lead on

// The slots of the character attributes an edit cell's paragraphs refer to
// (their arrays in the style list, or in the item list the cell embeds).
// Heights there are in hundredths of a millimetre.
constexpr uint16_t kTextSlotFont = 10007;
constexpr uint16_t kTextSlotPosture = 10008;
constexpr uint16_t kTextSlotWeight = 10009;
constexpr uint16_t kTextSlotStrikeout = 10013;
constexpr uint16_t kTextSlotUnderline = 10014;
constexpr uint16_t kTextSlotHeight = 10015;
constexpr uint16_t kTextSlotColour = 10017;
constexpr uint16_t kTextSlotEscapement = 10021;
constexpr uint32_t kParagraphAttributeSize = 8;  // u16 which, u16 item index, u16 first, u16 end character

// The item pool: the array slot of the number formats, the which id of the
// attribute sets (in pool version 9), the reference of the default attributes.
constexpr uint16_t kNumberFormatSlot = 10085;
constexpr uint16_t kAttributeSetWhich = 149;
constexpr uint16_t kDefaultAttributes = 0xFFFE;

// The item pool record: two magics, a fixed marker, a zero and the size's
// type, then the 24-bit size of what follows these 14 bytes. Its records
// share a 14-byte head; the offset of every item ends in the same byte.
constexpr uint16_t kPoolMagicOld = 0x1111;
constexpr uint16_t kPoolMagicNew = 0xBBBB;
constexpr uint32_t kPoolMarker = 0xFFFF0002u;
constexpr uint8_t kPoolSizeType = 0x01;
constexpr uint32_t kPoolLeadSize = 14;
constexpr uint32_t kPoolHeadSize = 14;
constexpr uint32_t kArrayEntryHeadSize = 8;  // u16 slot, u16 which, u32, before an array's own record
constexpr uint16_t kArraysTag = 0x30;
constexpr uint16_t kItemsTag = 0x40;
constexpr uint16_t kDefaultsTag = 0x50;  // the items the document set as the pool's defaults
constexpr uint32_t kItemMark = 0x58;
constexpr char kPoolName[] = "ScDocumentPool";
constexpr uint16_t kMergeItemWhich = 138;  // merged areas, in pool version 9
constexpr uint32_t kCellStyleFamily = 2;   // the family of the named cell styles

// The format table: the key that ends its entries, and the marks of an
// entry's comment and of its end.
constexpr uint32_t kFormatTableEnd = 0xFFFFFFFFu;
constexpr uint32_t kFormatCommentMark = 0x434E;
constexpr uint32_t kFormatEndMark = 0x4653;

// Formula token arrays. A two-byte header: flags announcing the optional
// 16-bit fields and the two orders of the tokens, then a version byte.
constexpr uint8_t kFormulaField1 = 0x10;
constexpr uint8_t kFormulaField2 = 0x20;
constexpr uint8_t kFormulaTypedOrder = 0x40;       // the tokens in typed order follow
constexpr uint8_t kFormulaEvaluationOrder = 0x80;  // then the same tokens in evaluation order

// A token is a 16-bit code and a kind byte. Code 0 pushes a value of the
// kind given; any other code is an operator or a function, of the plain
// kind, followed by one byte.
constexpr uint16_t kTokenPush = 0x00;
constexpr uint8_t kTokenKindPlain = 0;
constexpr uint8_t kTokenKindNumber = 1;  // 8-byte IEEE 754 double
constexpr uint8_t kTokenKindString = 2;  // 1-byte length, then the bytes
constexpr uint8_t kTokenKindCell = 3;    // one cell address
constexpr uint8_t kTokenKindRange = 4;   // two cell addresses

constexpr uint16_t kTokenIf = 0x05;  // the condition, numbered among the operators
constexpr uint16_t kTokenOpen = 0x07;
constexpr uint16_t kTokenClose = 0x08;
constexpr uint16_t kTokenSeparator = 0x09;
constexpr uint16_t kTokenPercent = 0x11;
constexpr uint16_t kTokenAdd = 0x15;
constexpr uint16_t kTokenSubtract = 0x16;
constexpr uint16_t kTokenMultiply = 0x17;
constexpr uint16_t kTokenDivide = 0x18;
constexpr uint16_t kTokenConcatenate = 0x19;
constexpr uint16_t kTokenPower = 0x1a;
constexpr uint16_t kTokenEqual = 0x1b;
constexpr uint16_t kTokenNotEqual = 0x1c;
constexpr uint16_t kTokenLess = 0x1d;
constexpr uint16_t kTokenGreater = 0x1e;
constexpr uint16_t kTokenLessOrEqual = 0x1f;
constexpr uint16_t kTokenGreaterOrEqual = 0x20;
constexpr uint16_t kTokenIntersection = 0x23;
constexpr uint16_t kTokenRange = 0x25;  // the range between two references
constexpr uint16_t kTokenNegate = 0x2a;
constexpr uint16_t kTokenNegateOther = 0x2b;  // a second code for the same negation

// The function numbers that take arguments a workbook requires or another
// name (the table of function names holds every other number once).
constexpr uint16_t kFunctionRound = 0x0cc;
constexpr uint16_t kFunctionRoundUp = 0x0cd;
constexpr uint16_t kFunctionRoundDown = 0x0ce;
constexpr uint16_t kFunctionNormDist = 0x0ec;
constexpr uint16_t kFunctionPoisson = 0x0ef;
constexpr uint16_t kFunctionLogNormDist = 0x13a;
constexpr uint16_t kFunctionGammaDist = 0x165;
constexpr uint16_t kFunctionLogInv = 0x16a;

// A cell address in a token: column, row, sheet (16 bits each) and a byte
// of relativity flags, over the sheet's columns A to IV and rows 1 to 32000.
constexpr uint8_t kAddressColumnRelative = 0x01;
constexpr uint8_t kAddressRowRelative = 0x04;
constexpr uint16_t kTokenLastColumn = 255;
constexpr uint16_t kTokenLastRow = 31999;

// The date of a stamp of something that never happened ("never printed"):
// 1 January 1601, the first day of the calendar the office suite counts from.
constexpr uint32_t kDateNever = 16010101;

// What a cell shows where neither its set, nor its cell style and that
// style's parents, nor the style "Standard" give a font or a height: the
// pool's own defaults, which a document does not store (the Calc 3.1 and
// 5.2 files have no font item at all; the other reader shows them so).
constexpr char kDefaultFontName[] = "Times New Roman";
constexpr uint32_t kDefaultFontHeight = 200;  // twips: 10 pt

}  // namespace sdc::calc
