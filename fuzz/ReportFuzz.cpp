// A status report's text, encrypted as a device encrypts it, so the random
// input reaches the XML reader behind the cipher. Every field that comes out
// must fit its capacity.
#include "Logic/MsgHandle.h"
#include "SimReport.h"

#include <cstdlib>

namespace {

void Fits(const QString& field, int capacity)
{
    if (field.size() >= capacity)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A report travels in one packet, so its body never exceeds what one holds.
    if (size > size_t(kMaxPacketLength - kPacketHeaderLength))
        return -1;
    QByteArray payload =
        SimEncrypt(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    ReportStatusInfo info;
    CMsgHandle::ParseReportStatusMsg(reinterpret_cast<uint8_t*>(payload.data()),
                                     int(payload.size()), &info);
    Fits(info.Protocal, ReportStatusInfo::kProtocalCap);
    Fits(info.DeviceID, ReportStatusInfo::kDeviceIDCap);
    Fits(info.Extension, ReportStatusInfo::kExtensionCap);
    Fits(info.Type, ReportStatusInfo::kTypeCap);
    for (const QString* ip : {&info.IP, &info.SM, &info.GW, &info.DNS1, &info.DNS2})
        Fits(*ip, ReportStatusInfo::kIPCap);
    Fits(info.MAC, ReportStatusInfo::kMACCap);
    Fits(info.Status, ReportStatusInfo::kStatusCap);
    Fits(info.SWVer, ReportStatusInfo::kSWVerCap);
    Fits(info.HWVer, ReportStatusInfo::kHWVerCap);
    Fits(info.DownloadServer, ReportStatusInfo::kServerCap);
    Fits(info.UploadServer, ReportStatusInfo::kServerCap);
    return 0;
}
