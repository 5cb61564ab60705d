/*
 * Builds the encrypted status report that a simulated device sends on the link. SimReportXml
 * writes the report XML from the device's type, address, MAC and firmware, with fixed values for
 * every other field. SimEncrypt fills the XML out to whole 16-byte blocks and encrypts it with
 * AES-256-CBC under kReportKey. SimReportPacket puts a MSG_ID_REPORT_STATUS header, carrying the
 * ciphertext length, in front of the result. Only the WrongRoot and BadFirmware faults change what
 * is written.
 */
#include "SimReport.h"

#include "Logic/MsgPacket.h"
#include "Logic/ReportCipher.h"

#include <memory>
#include <openssl/evp.h>

QByteArray SimReportXml(const SimDeviceConfig& d)
{
    // The same root is used for the opening and the closing tag, so a WrongRoot report is still
    // well-formed XML, only with a lower-case root name.
    const QByteArray root = d.fault == SimFault::WrongRoot ? "msg" : "Msg";
    // BadFirmware ignores the configured version and always reports this fixed string.
    const QString firmware =
        d.fault == SimFault::BadFirmware ? QStringLiteral("21.0.1") : d.firmware;
    QByteArray xml;
    xml += "<" + root + ">\r\n";
    xml += "\t<Type>ReportStatus</Type>\r\n";
    xml += "\t<Protocal>2.0</Protocal>\r\n";
    xml += "\t<Params>\r\n";
    // Appends one element on its own line, indented by two tabs and ended with CRLF; an empty
    // value gives an empty element such as <DownloadServer></DownloadServer>.
    auto param = [&xml](const char* name, const QString& value) {
        xml += QByteArray("\t\t<") + name + ">" + value.toUtf8() + "</" + name + ">\r\n";
    };
    param("DeviceID", QStringLiteral("1.1.1.1.1"));
    param("Extension", QStringLiteral("1"));
    param("Type", d.type);
    param("IP", d.ip);
    param("SM", QStringLiteral("255.0.0.0"));
    param("GW", QStringLiteral("127.0.0.1"));
    param("DNS1", QStringLiteral("127.0.0.1"));
    param("DNS2", QStringLiteral("0.0.0.0"));
    param("MAC", d.mac);
    param("Status", QStringLiteral("Idle"));
    param("SWVer", firmware);
    param("HWVer", QStringLiteral("HW1.0"));
    param("DownloadServer", QString());
    param("UploadServer", QString());
    xml += "\t</Params>\r\n";
    xml += "</" + root + ">\r\n";
    return xml;
}

QByteArray SimEncrypt(const QByteArray& plain)
{
    QByteArray padded = plain;
    // Pads with zero bytes to a multiple of 16, for example 100 bytes plus 12 gives 112, while 96
    // bytes get nothing added.
    padded.append((16 - padded.size() % 16) % 16, '\0');
    // Allows one extra block beyond the input because EVP may write that much; with padding off, n
    // + tail comes to exactly the padded size.
    QByteArray out(padded.size() + 16, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    int n = 0;
    int tail = 0;
    // Any failed step yields an empty array, and SimReportPacket then sends a header announcing a
    // body length of 0.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(kReportKey), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(padded.constData()),
                          int(padded.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) !=
            1)
        return QByteArray();
    out.resize(n + tail);
    return out;
}

QByteArray SimReportPacket(const SimDeviceConfig& device)
{
    const QByteArray body = SimEncrypt(SimReportXml(device));
    // The zero-filled header buffer is completed by WritePacketHeader with the message id and the
    // body length.
    QByteArray packet(kPacketHeaderLength, '\0');
    WritePacketHeader(reinterpret_cast<uint8_t*>(packet.data()), MSG_ID_REPORT_STATUS,
                      int(body.size()));
    return packet + body;
}
