/*
 * Holds the fixed language tables and finds one by language number or by name. Names that are
 * wholly numeric go through the number lookup, which compares primary languages only, so regional
 * variants share a table. The pointers and references returned are to constant static data and
 * stay valid throughout.
 */
#include "host/values/display_locale.h"

#include <cctype>
#include <charconv>
#include <string>

namespace sdc::host {
namespace {

// Fields are filled by position, in DisplayLocale's order. English must stay first, because
// englishLocale returns entry 0. Literals such as "d\xc3\xa9" "cembre" are split because a hex
// escape would otherwise swallow the following "ce".
constexpr DisplayLocale kLocales[] = {
    {1033, "en",
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
      "December"},
     {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     ".", ",", "TRUE", "FALSE", "Q",
     {"1st quarter", "2nd quarter", "3rd quarter", "4th quarter"},
     ", ", "AM", "PM", "USD", "$", 0, 1,
     "M/D/YY", "NNNNMMMM D, YYYY", "HH:MM:SS AM/PM", "HH:MM AM/PM"},
    {1036, "fr",
     {"janvier", "f\xc3\xa9vrier", "mars", "avril", "mai", "juin", "juillet", "ao\xc3\xbbt", "septembre", "octobre",
      "novembre", "d\xc3\xa9" "cembre"},
     {"janv.", "f\xc3\xa9vr.", "mars", "avr.", "mai", "juin", "juil.", "ao\xc3\xbbt", "sept.", "oct.", "nov.",
      "d\xc3\xa9" "c."},
     {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
     {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."},
     ",", "\xc2\xa0", "VRAI", "FAUX", "T",
     {"1er trimestre", "2e trimestre", "3e trimestre", "4e trimestre"},
     " ", "AM", "PM", "EUR", "\xe2\x82\xac", 1, 4,
     "DD/MM/YY", "NNNND MMMM YYYY", "HH:MM:SS", "HH:MM"},
    {1031, "de",
     {"Januar", "Februar", "M\xc3\xa4rz", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
      "Dezember"},
     {"Jan", "Feb", "M\xc3\xa4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
     {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
     {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
     ",", ".", "WAHR", "FALSCH", "Q",
     {"1. Quartal", "2. Quartal", "3. Quartal", "4. Quartal"},
     ", ", "vorm.", "nachm.", "EUR", "\xe2\x82\xac", 1, 4,
     "DD.MM.YY", "NNNND. MMMM YYYY", "HH:MM:SS", "HH:MM"},
};

// The primary language of a language number: its low ten bits.
constexpr uint32_t kPrimaryMask = 0x3FF;

} // namespace

const DisplayLocale& englishLocale() { return kLocales[0]; }

// Region bits are masked off both sides: 1036 and 2060 both leave 12, so either finds French.
const DisplayLocale* localeOfLanguage(uint32_t language) {
    for (const DisplayLocale& l : kLocales)
        if ((l.language & kPrimaryMask) == (language & kPrimaryMask)) return &l;
    return nullptr;
}

const DisplayLocale* localeNamed(std::string_view name) {
    uint32_t number = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole name must be digits; "1036x" or a number too large for 32 bits is tried as a name
    // instead.
    if (ec == std::errc() && end == name.data() + name.size()) return localeOfLanguage(number);
    std::string primary;
    for (char c : name) {
        // Cuts off region and encoding: "fr_FR.UTF-8" becomes "fr".
        if (c == '-' || c == '_' || c == '.') break;
        primary += char(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const DisplayLocale& l : kLocales)
        if (primary == l.name) return &l;
    return nullptr;
}

// Written by hand, so it must change along with kLocales.
const char* knownLocaleNames() { return "en, fr, de (or 1033, 1036, 1031)"; }

} // namespace sdc::host
