/*
 * Prints card-list XML as tinyxml2's printer does, except that each element's attributes are
 * written here, so markup characters and CR, LF and tab in a value become references.
 */
#include "cardlist/RfKeyPrinter.h"

#include <cstring>

namespace {

// The references for one byte of an attribute value, or null to write it as it is.
const char* Reference(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    case '\r':
        return "&#13;";
    case '\n':
        return "&#10;";
    case '\t':
        return "&#9;";
    default:
        return nullptr;
    }
}

} // namespace

bool RfKeyPrinter::VisitEnter(const tinyxml2::XMLElement& element,
                              const tinyxml2::XMLAttribute* attribute)
{
    const tinyxml2::XMLElement* parent = element.Parent() ? element.Parent()->ToElement() : nullptr;
    // Compact mode follows the parent element when there is one, else the element itself.
    OpenElement(element.Name(), parent ? CompactMode(*parent) : CompactMode(element));
    for (; attribute; attribute = attribute->Next())
        PushEscapedAttribute(attribute->Name(), attribute->Value());
    return true;
}

void RfKeyPrinter::PushEscapedAttribute(const char* name, const char* value)
{
    Putc(' ');
    Write(name);
    Write("=\"");
    const char* run = value;
    // Plain bytes are written in runs, and each special byte flushes the run and writes its
    // reference, so a&b goes out as "a", "&amp;", then "b" at the end.
    for (const char* p = value; *p; ++p) {
        const char* ref = Reference(*p);
        if (!ref)
            continue;
        Write(run, size_t(p - run));
        Write(ref);
        run = p + 1;
    }
    Write(run);
    Putc('"');
}
