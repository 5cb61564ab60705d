#include "base/Log.h"

#include "base/CommControl.h"
#include "base/LogBatch.h"
#include "base/LogEcho.h"
#include "base/LogPacket.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<bool> g_toStandardError{false};
QString g_infoPrefix; // written before the flag is set, read after it

} // namespace

void LogAlsoToStandardError(bool on, const QString& infoPrefix)
{
    g_infoPrefix = infoPrefix;
    g_toStandardError = on;
}

void LogWrite(int level, const QString& text)
{
    if (g_toStandardError && (level <= 4 || text.startsWith(g_infoPrefix))) {
        // One write per line, so lines of several threads never mix.
        const QByteArray line = "<" + QByteArray::number(level) + ">" + text.toUtf8() + "\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    QByteArray packet = LogPacket::Build(level, text);
    if (CLogBatch::Hold(packet))
        return;
    CCommControl::GetInstance()->Channel().Send(packet.constData(), int(packet.size()));
}

QString SystemErrorText(int error)
{
    char buffer[256];
    // GNU strerror_r answers in buffer or from its constant table.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}
