// A number format code in a workbook's syntax as ODF number styles: one
// style per section, the last holding a style:map for each of the others
// with its condition, each of its kind (number, scientific, fraction,
// percentage, currency, date, time, boolean or text), with its colour and
// literal texts. What ODF cannot say of a code is left out and counted.
#pragma once

#include "number_format_parts.h"

#include <string>

namespace sdc::conv {

class XmlOut;

// The value type a cell of the style needs (office:value-type).
enum class OdsValueType : uint8_t { Float, Percentage, Currency, Date, Time, Boolean, String };

struct OdsNumberStyle {
    std::string xml;             // the styles, the one named `name` last
    OdsValueType valueType = OdsValueType::Float;
    bool approximated = false;   // a part ODF cannot say was left out or shown otherwise
};

// Styles for the code: `name` for the whole, `name` + "P0", "P1", ... for
// the sections it maps to. elapsed: hours count on past 24.
OdsNumberStyle odsNumberStyle(const std::string& name, const std::string& code);

} // namespace sdc::conv
