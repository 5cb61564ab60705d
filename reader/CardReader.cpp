/*
 * Reads a card's serial number through the dc_ calls and turns it into the code stored for a card.
 * Each read opens the reader, selects type A cards, asks for the serial number as hex text and
 * checks it. It then reverses its byte order and beeps, closing the reader on every path. The
 * reason for a failed read is kept for FailureReason.
 */
#include "reader/CardReader.h"

#include "base/Log.h"
#include "reader/DcReader.h"

#include <algorithm>
#include <array>

namespace {
constexpr int kPort = 100;
constexpr long kBaud = 115200;
constexpr unsigned char kTypeACards = 65; // 'A'
constexpr unsigned short kBeepMs = 10;

bool IsHexText(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}
} // namespace

CCardReader* CCardReader::GetInstance()
{
    // Never deleted.
    static CCardReader* instance = new CCardReader; // lives until the process ends
    return instance;
}

QString CCardReader::ReverseByteOrder(const QString& hex)
{
    QString text = hex;
    const qsizetype length = text.size();
    // Swaps the two digits of each pair, then reverses the whole text: A1B2C3D4 becomes 1A2B3C4D,
    // then D4C3B2A1.
    for (qsizetype i = 0; i < length - 1; i += 2)
        std::swap(text[i], text[i + 1]);
    std::reverse(text.begin(), text.end());
    return text;
}

int CCardReader::ReadCardCode(QString& code)
{
    std::array<unsigned char, kDcSnrBufferSize> buffer{};
    // Cleared first, so a successful read leaves it empty.
    m_failure.clear();
    m_handle = dc_init(kPort, kBaud);
    dc_config_card(m_handle, kTypeACards);
    if (dc_card_hex(m_handle, 0, buffer.data()) != 0) {
        m_failure = dc_last_failure();
        // The backend may give no reason, so a fixed one stands in.
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("no card");
        dc_exit(m_handle);
        return -1;
    }
    const QString serial = QString::fromUtf8(reinterpret_cast<const char*>(buffer.data()));
    // A cut or garbled serial number would store a code no card has: refuse it.
    if (serial.isEmpty() || serial.size() >= kCodeChars || !IsHexText(serial)) {
        // Only the first 64 characters go into the message and the log.
        m_failure = QStringLiteral("unusable card number %1").arg(serial.left(64));
        LogError(QStringLiteral("%s: %s"), QStringLiteral("CCardReader::ReadCardCode"), m_failure);
        dc_exit(m_handle);
        return -1;
    }
    code = ReverseByteOrder(serial);
    dc_beep(m_handle, kBeepMs);
    dc_exit(m_handle);
    return 0;
}
