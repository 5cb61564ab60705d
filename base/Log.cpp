#include "base/Log.h"

#include "base/CommControl.h"
#include "base/LogBatch.h"
#include "base/LogPacket.h"

void LogWrite(int level, const QString& text)
{
    QByteArray packet = LogPacket::Build(level, text);
    if (CLogBatch::Hold(packet))
        return;
    CCommControl::GetInstance()->Channel().Send(packet.constData(), int(packet.size()));
}
