// Function numbers of formula tokens and their names in a workbook.
#pragma once

#include <cstdint>

namespace sdc::calc {

// The English name of function number `number`, or null when it is unknown.
const char* FunctionNameOf(uint16_t number);

// What a workbook needs added after `given` arguments of function `number`
// (",0" for ROUND with one argument), or null.
const char* MissingArgumentsOf(uint16_t number, uint32_t given);

// The name a workbook gives function `number` with `given` arguments when
// it differs from FunctionNameOf, or null.
const char* NameWithArguments(uint16_t number, uint32_t given);

// Every known function number, for tests: KnownFunctionAt(0 .. count - 1).
uint32_t KnownFunctionCount();
uint16_t KnownFunctionAt(uint32_t i);

}  // namespace sdc::calc
