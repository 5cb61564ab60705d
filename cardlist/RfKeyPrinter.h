#pragma once
#include <tinyxml2.h>

// The card-list printer: as tinyxml2's, but a carriage return, line feed or tab
// inside an attribute value is written as a character reference. Written raw,
// every XML reader turns them into blanks or line feeds, so a card value
// holding one would not come back from an export or a device as it went out.
class RfKeyPrinter : public tinyxml2::XMLPrinter {
public:
    bool VisitEnter(const tinyxml2::XMLElement& element,
                    const tinyxml2::XMLAttribute* attribute) override;
    using tinyxml2::XMLPrinter::VisitEnter;

private:
    void PushEscapedAttribute(const char* name, const char* value);
};
