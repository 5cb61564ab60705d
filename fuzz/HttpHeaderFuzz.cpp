// The collected header text of an answer, whatever it holds: one of the known
// classes, and "no answer" exactly when nothing was collected.
#include "transfer/HttpTransfer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The collector keeps at most 1023 bytes of header text.
    if (size > 1023)
        return -1;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const int result = ClassifyHttpResponse(text);
    if (result < kTransferUnknown || result > kTransferNoAnswer ||
        (result == kTransferNoAnswer) != text.isEmpty())
        std::abort();
    return 0;
}
