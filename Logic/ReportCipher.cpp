#include "Logic/ReportCipher.h"

#include <cstring>
#include <openssl/evp.h>

const char kReportKey[33] = "Tirpel71840362#&Tirpel71840362#&";

namespace {

// The report key's schedule, made once per thread: every report of a burst is
// decrypted on the dispatcher thread with the same key.
class ReportCipher {
public:
    ReportCipher()
        : m_cipher(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)), m_ctx(EVP_CIPHER_CTX_new())
    {
        m_ready =
            m_cipher && m_ctx &&
            EVP_DecryptInit_ex(m_ctx, m_cipher, nullptr,
                               reinterpret_cast<const unsigned char*>(kReportKey), nullptr) == 1;
    }
    ~ReportCipher()
    {
        EVP_CIPHER_CTX_free(m_ctx);
        EVP_CIPHER_free(m_cipher);
    }
    ReportCipher(const ReportCipher&) = delete;
    ReportCipher& operator=(const ReportCipher&) = delete;

    bool Decrypt(const uint8_t* cipher, int length, uint8_t* out)
    {
        // A fresh zero IV on the kept key; no padding is checked or removed.
        const unsigned char iv[16] = {};
        int n = 0;
        int tail = 0;
        if (!m_ready || EVP_DecryptInit_ex(m_ctx, nullptr, nullptr, nullptr, iv) != 1 ||
            EVP_CIPHER_CTX_set_padding(m_ctx, 0) != 1 ||
            EVP_DecryptUpdate(m_ctx, out, &n, cipher, length) != 1)
            return false;
        EVP_DecryptFinal_ex(m_ctx, out + n, &tail);
        return true;
    }

private:
    EVP_CIPHER* m_cipher;
    EVP_CIPHER_CTX* m_ctx;
    bool m_ready = false;
};

} // namespace

int DecryptReportBody(const uint8_t* cipher, int length, uint8_t* out)
{
    if (!cipher || !out || length < 0)
        return -1;
    std::memset(out, 0, size_t(length) + 1);
    const int whole = length - length % 16;
    if (whole == 0)
        return 0;
    thread_local ReportCipher report;
    return report.Decrypt(cipher, whole, out) ? 0 : -1;
}
