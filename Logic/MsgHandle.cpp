/*
 * Writes the XML bodies of the connection and status requests, as CRLF-ended lines, into a
 * caller's buffer, and parses a status report. The report is decrypted, cut at its first zero
 * byte, written back over the caller's payload, and read in place with pugixml. Parameter elements
 * are matched by name against a table of member pointers and capacities, so adding a field means
 * adding a row. A builder fails as a whole if any of its lines fails.
 */
#include "Logic/MsgHandle.h"

#include "Logic/ReportCipher.h"
#include "base/Log.h"
#include "store/CppSQLite3Query.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

namespace {

const char* const kParseFunc = "CMsgHandle::ParseReportStatusMsg";

// Appends formatted lines to a body that holds at most CMsgHandle::kMaxBody bytes.
class BodyWriter {
public:
    // The body starts as an empty string.
    explicit BodyWriter(char* body) : m_body(body) { m_body[0] = '\0'; }

    template <class... A> void Line(const char* format, A... args)
    {
        char line[1024];
        const int n = std::snprintf(line, sizeof line, format, args...);
        // snprintf returns the length without the terminator. The line fails on an encoding error,
        // on truncation at 1024 bytes, or when the body would pass kMaxBody.
        if (n < 0 || n >= int(sizeof line) || m_length + n > CMsgHandle::kMaxBody) {
            m_failed = true;
            return;
        }
        // The terminator is copied too, so the body stays a C string after each line.
        std::memcpy(m_body + m_length, line, size_t(n) + 1);
        m_length += n;
    }
    int Finish(int* length) const
    {
        // Any failed line fails the whole body, even if later lines fit.
        if (m_failed)
            return -1;
        *length = m_length;
        return 0;
    }

private:
    char* m_body;
    int m_length = 0;
    bool m_failed = false;
};

QByteArray Utf8(const QString& text)
{
    // Keeps at most 1023 bytes of the UTF-8 form.
    return text.toUtf8().left(1023);
}

void SetField(QString& field, int capacity, const char* utf8)
{
    // Cleared first, so an element without text leaves the field empty.
    field.clear();
    if (utf8)
        CopyFitting(field, capacity, QString::fromUtf8(utf8));
}

struct ParamField {
    const char* name;
    QString ReportStatusInfo::*field;
    int capacity;
};

// SM, GW, DNS1 and DNS2 share the IP field's capacity.
const ParamField kParams[] = {
    {"DeviceID", &ReportStatusInfo::DeviceID, ReportStatusInfo::kDeviceIDCap},
    {"Extension", &ReportStatusInfo::Extension, ReportStatusInfo::kExtensionCap},
    {"Type", &ReportStatusInfo::Type, ReportStatusInfo::kTypeCap},
    {"IP", &ReportStatusInfo::IP, ReportStatusInfo::kIPCap},
    {"SM", &ReportStatusInfo::SM, ReportStatusInfo::kIPCap},
    {"GW", &ReportStatusInfo::GW, ReportStatusInfo::kIPCap},
    {"DNS1", &ReportStatusInfo::DNS1, ReportStatusInfo::kIPCap},
    {"DNS2", &ReportStatusInfo::DNS2, ReportStatusInfo::kIPCap},
    {"MAC", &ReportStatusInfo::MAC, ReportStatusInfo::kMACCap},
    {"Status", &ReportStatusInfo::Status, ReportStatusInfo::kStatusCap},
    {"SWVer", &ReportStatusInfo::SWVer, ReportStatusInfo::kSWVerCap},
    {"HWVer", &ReportStatusInfo::HWVer, ReportStatusInfo::kHWVerCap},
    {"DownloadServer", &ReportStatusInfo::DownloadServer, ReportStatusInfo::kServerCap},
    {"UploadServer", &ReportStatusInfo::UploadServer, ReportStatusInfo::kServerCap},
};

} // namespace

int CMsgHandle::BuildRequestConnection(char* body, const ReqConnParams* p, int* length)
{
    if (!body || !p || !length)
        return -1;
    BodyWriter w(body);
    w.Line("<%s>\r\n", "Msg");
    w.Line("\t<%s>%s</%s>\r\n", "Type", "RequestConnection", "Type");
    w.Line("\t<%s>%s</%s>\r\n", "Protocal", Utf8(p->Protocal).constData(), "Protocal");
    w.Line("\t<%s>\r\n", "Params");
    w.Line("\t\t<%s>%s</%s>\r\n", "IP", Utf8(p->IP).constData(), "IP");
    w.Line("\t\t<%s>%d</%s>\r\n", "Port", p->Port, "Port");
    w.Line("\t\t<%s>%d</%s>\r\n", "Force", p->Force, "Force");
    w.Line("\t\t<%s>%d</%s>\r\n", "HeartBeatPeriod", p->HeartBeatPeriod, "HeartBeatPeriod");
    w.Line("\t</%s>\r\n", "Params");
    w.Line("</%s>\r\n", "Msg");
    return w.Finish(length);
}

int CMsgHandle::BuildRequestStatus(char* body, const QString* protocal, int* length)
{
    if (!body || !protocal || !length)
        return -1;
    BodyWriter w(body);
    w.Line("<%s>\r\n", "Msg");
    w.Line("\t<%s>%s</%s>\r\n", "Type", "RequestStatus", "Type");
    w.Line("\t<%s>%s</%s>\r\n", "Protocal", Utf8(*protocal).constData(), "Protocal");
    w.Line("</%s>\r\n", "Msg");
    return w.Finish(length);
}

int CMsgHandle::ParseReportStatusMsg(uint8_t* payload, int length, ReportStatusInfo* info)
{
    if (!info || !payload || length < 0)
        return -1;
    std::vector<uint8_t> plain(size_t(length) + 1);
    if (DecryptReportBody(payload, length, plain.data()) != 0)
        return -1;
    // The plaintext ends at its first zero byte, which cuts off zero padding.
    const int textLength =
        int(strnlen(reinterpret_cast<const char*>(plain.data()), size_t(length)));
    // The terminator is included when it fits. Example: with length 10 and no zero byte, 10 bytes
    // are copied and no terminator is added.
    std::memcpy(payload, plain.data(), size_t(std::min(textLength + 1, length)));
    *info = ReportStatusInfo();

    // Read in place, with comments and processing instructions kept as nodes:
    // a value counts only where text comes first in its element (for a
    // parameter, after any comments). Thousands of reports arrive in each
    // burst, so this is the program's fastest reader.
    pugi::xml_document doc;
    const pugi::xml_parse_result read = doc.load_buffer_inplace(
        plain.data(), size_t(textLength),
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi, pugi::encoding_utf8);
    // A text with no element at all (a lone comment) is a document without a
    // root; an empty one is no document.
    const bool rootless = read.status == pugi::status_no_document_element &&
                          std::any_of(plain.begin(), plain.begin() + textLength,
                                      [](uint8_t c) { return !std::isspace(c); });
    if (!read && !rootless) {
        LogError(QStringLiteral("%s:XML LoadBuffer failed."), kParseFunc);
        return -1;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        LogError(QStringLiteral("%s: ROOT Node is NULL"), kParseFunc);
        return -1;
    }
    if (std::strcmp(root.name(), "Msg") != 0) {
        LogError(QStringLiteral("%s: mismatched %s"), kParseFunc, "Msg");
        return -1;
    }
    // A parameter's value may follow comments; the protocol's must come first.
    const auto text = [](const pugi::xml_node& e, bool pastComments) -> const char* {
        pugi::xml_node first = e.first_child();
        while (pastComments && first.type() == pugi::node_comment)
            first = first.next_sibling();
        return first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata ? first.value()
                                                                                     : nullptr;
    };
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        if (std::strcmp(e.name(), "Protocal") == 0) {
            // A repeated element overwrites the earlier value, so the last one wins.
            SetField(info->Protocal, ReportStatusInfo::kProtocalCap, text(e, false));
        } else if (std::strcmp(e.name(), "Params") == 0) {
            for (pugi::xml_node p = e.first_child(); p; p = p.next_sibling()) {
                if (p.type() != pugi::node_element)
                    continue;
                const char* name = p.name();
                // Names with no row in the table are skipped.
                for (const ParamField& f : kParams)
                    if (std::strcmp(name, f.name) == 0) {
                        SetField(info->*f.field, f.capacity, text(p, true));
                        break;
                    }
            }
        }
    }
    // Missing fields are not an error here: they stay empty.
    return 0;
}
