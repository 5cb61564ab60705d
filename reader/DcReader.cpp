/*
 * Forwards each dc_ call to the installed backend. When none is installed, the calls go to a PC/SC
 * reader created on first use. The installed pointer is atomic and read afresh on each call, so it
 * can be changed from another thread.
 */
#include "reader/DcReader.h"

#include "reader/PcscReader.h"

#include <atomic>

namespace {

std::atomic<CDcReaderBackend*> g_backend{nullptr};

CDcReaderBackend& Backend()
{
    // Created once and never freed. It is used whenever no backend is installed.
    static CPcscReader* pcsc = new CPcscReader; // lives until the process ends
    CDcReaderBackend* backend = g_backend.load();
    return backend ? *backend : *pcsc;
}

} // namespace

void SetDcReaderBackend(CDcReaderBackend* backend)
{
    g_backend.store(backend);
}

int dc_init(int port, long baud)
{
    return Backend().Init(port, baud);
}

int16_t dc_config_card(int handle, unsigned char cardType)
{
    return Backend().ConfigCard(handle, cardType);
}

int16_t dc_card_hex(int handle, unsigned char mode, unsigned char* snr)
{
    // A null buffer is refused with -1 before the backend is called.
    if (!snr)
        return -1;
    const int16_t result = Backend().CardHex(handle, mode, snr);
    // The last byte is forced to zero, so the text ends within the 1024 bytes even if the backend
    // wrote no terminator.
    snr[kDcSnrBufferSize - 1] = 0; // whatever the backend wrote, the text ends inside the buffer
    return result;
}

int16_t dc_beep(int handle, unsigned short msec)
{
    return Backend().Beep(handle, msec);
}

int16_t dc_exit(int handle)
{
    return Backend().Exit(handle);
}

QString dc_last_failure()
{
    return Backend().LastFailure();
}
