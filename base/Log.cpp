#include "base/Log.h"

#include "base/CommControl.h"
#include "base/LogBatch.h"
#include "base/LogPacket.h"

#include <cstring>

void LogWrite(int level, const QString& text)
{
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
