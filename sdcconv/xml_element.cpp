/*
 * Writes one element through XmlOut, escaping only its text.
 */
#include "xml_element.h"

namespace sdc::conv {

void putTextElement(XmlOut& out, const char* name, std::string_view text, const char* attributes) {
    if (text.empty()) return;
    out.put('<');
    out.put(name);
    // Put unescaped right after the name, so attributes need their own leading space.
    out.put(attributes);
    out.put('>');
    out.text(text);
    out.put("</");
    out.put(name);
    out.put('>');
}

} // namespace sdc::conv
