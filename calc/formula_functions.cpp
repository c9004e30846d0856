// The functions a formula's token array can name, by function number, with
// the English names a workbook knows them by. Numbers not listed here make
// the whole formula unknown.
#include "calc/formula_functions.h"

#include <algorithm>
#include <iterator>

#include "calc/file_format.h"

namespace sdc::calc {
namespace {

// Maps the function codes of formula tokens to the text a workbook expects, in three constant
// tables that nothing changes at run time. Decode in formula_text.cpp asks for a name when a token
// is no constant, parenthesis, separator or operator, and writes it before the opening
// parenthesis. The argument count is known only at the closing one, so the other two lookups come
// then: first for arguments to append, then for a name to replace the one already written. Both
// get the count as the document stored it. Each lookup answers null when it has no entry.
struct FunctionName {
    uint16_t number;
    const char* name;
};

// Sorted by number. Each was seen in place of an unknown name in a saved
// document and shown by another reader under this name; numbers that reader
// showed under a name it did not know, or under the name of a neighbour of
// another meaning, are left out.
constexpr FunctionName kFunctions[] = {
    {0x021, "AND"},
    {0x022, "OR"},
    {0x029, "NOT"},
    {0x02e, "PI"},
    {0x030, "TRUE"},
    {0x031, "FALSE"},
    {0x032, "TODAY"},
    {0x033, "NOW"},
    {0x034, "NA"},
    {0x03d, "DEGREES"},
    {0x03e, "RADIANS"},
    {0x03f, "SIN"},
    {0x040, "COS"},
    {0x041, "TAN"},
    {0x042, "_xlfn.COT"},
    {0x043, "ASIN"},
    {0x044, "ACOS"},
    {0x045, "ATAN"},
    {0x046, "_xlfn.ACOT"},
    {0x047, "SINH"},
    {0x048, "COSH"},
    {0x049, "TANH"},
    {0x04a, "_xlfn.COTH"},
    {0x04b, "ASINH"},
    {0x04c, "ACOSH"},
    {0x04d, "ATANH"},
    {0x04f, "EXP"},
    {0x050, "LN"},
    {0x051, "SQRT"},
    {0x052, "FACT"},
    {0x053, "YEAR"},
    {0x054, "MONTH"},
    {0x055, "DAY"},
    {0x056, "HOUR"},
    {0x057, "MINUTE"},
    {0x058, "SECOND"},
    {0x05a, "ABS"},
    {0x05b, "INT"},
    {0x05c, "_xlfn.PHI"},
    {0x05d, "_xlfn.GAUSS"},
    {0x05e, "ISBLANK"},
    {0x05f, "ISTEXT"},
    {0x060, "ISNONTEXT"},
    {0x061, "ISLOGICAL"},
    {0x062, "TYPE"},
    {0x063, "ISREF"},
    {0x064, "ISNUMBER"},
    {0x065, "_xlfn.ISFORMULA"},
    {0x066, "ISNA"},
    {0x067, "ISERR"},
    {0x068, "ISERROR"},
    {0x069, "ISEVEN"},
    {0x06a, "ISODD"},
    {0x06b, "N"},
    {0x06c, "DATEVALUE"},
    {0x06d, "TIMEVALUE"},
    {0x06e, "CODE"},
    {0x06f, "TRIM"},
    {0x070, "UPPER"},
    {0x071, "PROPER"},
    {0x072, "LOWER"},
    {0x073, "LEN"},
    {0x074, "T"},
    {0x075, "VALUE"},
    {0x076, "CLEAN"},
    {0x077, "CHAR"},
    {0x078, "LOG10"},
    {0x079, "EVEN"},
    {0x07a, "ODD"},
    {0x07c, "FISHER"},
    {0x07d, "FISHERINV"},
    {0x07f, "GAMMALN"},
    {0x082, "_xlfn.FORMULATEXT"},
    {0x083, "_xlfn.ARABIC"},
    {0x0c9, "ATAN2"},
    {kFunctionRound, "ROUND"},
    {kFunctionRoundUp, "ROUNDUP"},
    {kFunctionRoundDown, "ROUNDDOWN"},
    {0x0cf, "TRUNC"},
    {0x0d0, "LOG"},
    {0x0d1, "POWER"},
    {0x0d2, "GCD"},
    {0x0d3, "LCM"},
    {0x0d4, "MOD"},
    {0x0d5, "SUMPRODUCT"},
    {0x0d6, "SUMSQ"},
    {0x0d7, "SUMX2MY2"},
    {0x0d8, "SUMX2PY2"},
    {0x0d9, "SUMXMY2"},
    {0x0da, "DATE"},
    {0x0db, "TIME"},
    {0x0dc, "_xlfn.DAYS"},
    {0x0dd, "DAYS360"},
    {0x0de, "MIN"},
    {0x0df, "MAX"},
    {0x0e0, "SUM"},
    {0x0e1, "PRODUCT"},
    {0x0e2, "AVERAGE"},
    {0x0e3, "COUNT"},
    {0x0e4, "COUNTA"},
    {0x0e5, "NPV"},
    {0x0e6, "IRR"},
    {0x0e7, "VAR"},
    {0x0e8, "VARP"},
    {0x0e9, "STDEV"},
    {0x0ea, "STDEVP"},
    {0x0eb, "B"},
    {kFunctionNormDist, "NORMDIST"},
    {0x0ee, "BINOMDIST"},
    {kFunctionPoisson, "POISSON"},
    {0x0f0, "COMBIN"},
    {0x0f1, "_xlfn.COMBINA"},
    {0x0f2, "PERMUT"},
    {0x0f3, "_xlfn.PERMUTATIONA"},
    {0x0f4, "PV"},
    {0x0f5, "SYD"},
    {0x0f6, "DDB"},
    {0x0f7, "DB"},
    {0x0f8, "VDB"},
    {0x0f9, "DURATION"},
    {0x0fa, "SLN"},
    {0x0fb, "PMT"},
    {0x0fc, "COLUMNS"},
    {0x0fd, "ROWS"},
    {0x0fe, "COLUMN"},
    {0x0ff, "ROW"},
    {0x100, "_xlfn.RRI"},
    {0x101, "FV"},
    {0x102, "NPER"},
    {0x103, "RATE"},
    {0x104, "IPMT"},
    {0x105, "PPMT"},
    {0x106, "CUMIPMT"},
    {0x107, "CUMPRINC"},
    {0x109, "NOMINAL"},
    {0x10a, "SUBTOTAL"},
    {0x10b, "DSUM"},
    {0x10c, "DCOUNT"},
    {0x10d, "DCOUNTA"},
    {0x10e, "DAVERAGE"},
    {0x10f, "DGET"},
    {0x110, "DMAX"},
    {0x111, "DMIN"},
    {0x112, "DPRODUCT"},
    {0x113, "DSTDEV"},
    {0x114, "DSTDEVP"},
    {0x115, "DVAR"},
    {0x116, "DVARP"},
    {0x117, "INDIRECT"},
    {0x118, "ADDRESS"},
    {0x119, "MATCH"},
    {0x11a, "COUNTBLANK"},
    {0x11b, "COUNTIF"},
    {0x11c, "SUMIF"},
    {0x11d, "LOOKUP"},
    {0x11e, "VLOOKUP"},
    {0x11f, "HLOOKUP"},
    {0x121, "OFFSET"},
    {0x122, "INDEX"},
    {0x123, "AREAS"},
    {0x124, "DOLLAR"},
    {0x125, "REPLACE"},
    {0x126, "FIXED"},
    {0x127, "FIND"},
    {0x128, "EXACT"},
    {0x129, "LEFT"},
    {0x12a, "RIGHT"},
    {0x12b, "SEARCH"},
    {0x12c, "MID"},
    {0x12d, "TEXT"},
    {0x12e, "SUBSTITUTE"},
    {0x12f, "REPT"},
    {0x130, "CONCATENATE"},
    {0x131, "MVALUE"},
    {0x132, "MDETERM"},
    {0x133, "MINVERSE"},
    {0x134, "MMULT"},
    {0x135, "TRANSPOSE"},
    {0x136, "_xlfn.MUNIT"},
    {0x137, "_xlfn.ORG.OPENOFFICE.GOALSEEK"},
    {kFunctionLogNormDist, "LOGNORMDIST"},
    {0x13b, "TDIST"},
    {0x13e, "WEIBULL"},
    {0x13f, "NEGBINOMDIST"},
    {0x140, "CRITBINOM"},
    {0x141, "KURT"},
    {0x142, "HARMEAN"},
    {0x143, "GEOMEAN"},
    {0x144, "STANDARDIZE"},
    {0x145, "AVEDEV"},
    {0x146, "SKEW"},
    {0x147, "DEVSQ"},
    {0x148, "MEDIAN"},
    {0x149, "MODE"},
    {0x14a, "ZTEST"},
    {0x14b, "TTEST"},
    {0x14c, "RANK"},
    {0x14d, "PERCENTILE"},
    {0x14e, "PERCENTRANK"},
    {0x14f, "LARGE"},
    {0x150, "SMALL"},
    {0x151, "FREQUENCY"},
    {0x152, "QUARTILE"},
    {0x153, "NORMINV"},
    {0x154, "CONFIDENCE"},
    {0x155, "FTEST"},
    {0x156, "TRIMMEAN"},
    {0x157, "PROB"},
    {0x158, "CORREL"},
    {0x159, "COVAR"},
    {0x15a, "PEARSON"},
    {0x15b, "RSQ"},
    {0x15c, "STEYX"},
    {0x15d, "SLOPE"},
    {0x15e, "INTERCEPT"},
    {0x15f, "TREND"},
    {0x160, "GROWTH"},
    {0x161, "LINEST"},
    {0x162, "LOGEST"},
    {0x163, "FORECAST"},
    {kFunctionGammaDist, "GAMMADIST"},
    {0x166, "GAMMAINV"},
    {0x167, "TINV"},
    {kFunctionLogInv, "LOGINV"},
    {0x16b, "TABLE"},
    {0x16c, "BETADIST"},
    {0x16d, "BETAINV"},
    {0x16e, "WEEKNUM"},
    {0x16f, "WEEKDAY"},
    {0x172, "DDE"},
    {0x173, "_xlfn.BASE"},
    {0x174, "_xlfn.SHEET"},
    {0x175, "_xlfn.SHEETS"},
    {0x176, "MINA"},
    {0x177, "MAXA"},
    {0x178, "AVERAGEA"},
    {0x179, "STDEVA"},
    {0x17a, "STDEVPA"},
    {0x17b, "VARA"},
    {0x17c, "VARPA"},
    {0x17d, "_xlfn.ORG.OPENOFFICE.EASTERSUNDAY"},
    {0x17e, "_xlfn.DECIMAL"},
    {0x17f, "CONVERT"},
    {0x180, "ROMAN"},
    {0x181, "MIRR"},
    {0x182, "CELL"},
};

// Evaluated at compile time over the whole table. Some numbers are named constants from
// file_format.h, so their place in the order can't be seen from the rows here.
constexpr bool Sorted() {
    // Starts at 1 because each entry is compared with the one before it. The >= refuses equal
    // numbers as well as falling ones: of two rows with one number, the search would only ever
    // return the first.
    for (size_t i = 1; i < std::size(kFunctions); ++i)
        if (kFunctions[i - 1].number >= kFunctions[i].number) return false;
    return true;
}
// FunctionNameOf searches by halving, which misses entries in an unsorted table. A row added in
// the wrong place, or a constant whose new value no longer fits its row, stops the build here.
static_assert(Sorted());

// Arguments a workbook requires that a document may leave out: after exactly
// `given` arguments, `rest` is added before the closing parenthesis.
struct MissingArguments {
    uint16_t number;
    // Matched exactly, not as a minimum, so each short count needs its own row. ROUND has rows for
    // 0 and 1; with 2 arguments it matches none and stays as typed.
    uint8_t given;
    // Begins with a comma, as it goes straight after the last argument's text. ROUND(A1) becomes
    // ROUND(A1,0); with no arguments the first one stays empty, as in ROUND(,0).
    const char* rest;
};
// The lookup runs once per closing parenthesis, so a row must bring everything still missing.
// LOGNORMDIST with 1 argument gets ",0,1" in one go and is not looked up again with 2.
constexpr MissingArguments kMissing[] = {
    {kTokenIf, 0, ",TRUE()"}, {kTokenIf, 1, ",TRUE()"},           // IF
    {kFunctionRound, 0, ",0"},            {kFunctionRound, 1, ",0"},                      // ROUND
    {kFunctionRoundUp, 0, ",0"},            {kFunctionRoundUp, 1, ",0"},                      // ROUNDUP
    {kFunctionRoundDown, 0, ",0"},            {kFunctionRoundDown, 1, ",0"},                      // ROUNDDOWN
    {kFunctionNormDist, 3, ",1"},                                                   // NORMDIST
    {kFunctionPoisson, 2, ",1"},                                                   // POISSON
    {kFunctionLogNormDist, 0, ",0,1"},          {kFunctionLogNormDist, 1, ",0,1"}, {kFunctionLogNormDist, 2, ",1"},  // LOGNORMDIST
    {kFunctionGammaDist, 3, ",1"},                                                   // GAMMADIST
    {kFunctionLogInv, 0, ",0,1"},          {kFunctionLogInv, 1, ",0,1"}, {kFunctionLogInv, 2, ",1"},  // LOGINV
};

// A function a workbook names otherwise when it has `given` arguments.
struct OtherName {
    uint16_t number;
    // The count before anything from kMissing is appended. A row for a count that also has a row
    // there would apply together with it.
    uint8_t given;
    // Takes the place of the name already in the text and may differ in length: LOGNORMDIST has 11
    // characters and its replacement 18, so the caller moves the arguments up by 7.
    const char* name;
};
constexpr OtherName kOtherNames[] = {
    {kFunctionLogNormDist, 4, "_xlfn.LOGNORM.DIST"},  // LOGNORMDIST with the cumulative flag
};

}  // namespace

// Decode calls this again at the closing parenthesis to measure the name it wrote, so a number
// must give the same name each time.
const char* FunctionNameOf(uint16_t number) {
    // IF has a token code of its own and no row in kFunctions, so it is answered before the
    // search.
    if (number == kTokenIf) return "IF";
    auto it = std::lower_bound(std::begin(kFunctions), std::end(kFunctions), number,
                               [](const FunctionName& f, uint16_t n) { return f.number < n; });
    // The search stops at the first number not below the one asked for, which may be a neighbour:
    // 0x04e lands on 0x04f, EXP. The equality test turns such gaps into null, and the end test
    // must come first because a number above the last row has no entry to read.
    return it != std::end(kFunctions) && it->number == number ? it->name : nullptr;
}

const char* MissingArgumentsOf(uint16_t number, uint32_t given) {
    // The wider `given` is compared without narrowing, so 257 arguments do not match a row for 1.
    for (const MissingArguments& m : kMissing)
        if (m.number == number && m.given == given) return m.rest;
    // Null tells the caller to append nothing. It does not mean that the function is unknown.
    return nullptr;
}

const char* NameWithArguments(uint16_t number, uint32_t given) {
    for (const OtherName& o : kOtherNames)
        if (o.number == number && o.given == given) return o.name;
    // Null keeps the name already written, the usual case: LOGNORMDIST with 3 arguments is not
    // renamed.
    return nullptr;
}

// One more than the table's rows, for IF.
uint32_t KnownFunctionCount() { return uint32_t(std::size(kFunctions)) + 1; }

// Index 0 is IF and the table follows shifted by one, so 1 gives 0x021, AND. There is no range
// check: i must be below KnownFunctionCount().
uint16_t KnownFunctionAt(uint32_t i) { return i == 0 ? kTokenIf : kFunctions[i - 1].number; }

}  // namespace sdc::calc
