/*
 * Plays a device's web side, serving a card-list export (GET) and import (POST) over cpp-httplib,
 * with optional TLS, Basic or Digest authentication, injected faults, a per-answer delay and a
 * rate cap. Start binds the address and runs the listen loop on its own thread. Each request goes
 * through Handle, which counts it in the shared SimInFlight counters, copies the settings under
 * m_lock, waits, checks the credentials, builds the answer and records what was seen. Every wait
 * goes through Hold, which Stop cuts short by setting m_stopping, so shutdown does not wait out a
 * delay. A single SimInFlight can be shared by many servers to total their requests.
 */
#include "tools/devsim/web/SimWebServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace {

// The realm appears in both challenge kinds, in the opaque value and in HA1, so a client's digest
// is tied to this exact text.
const char* const kRealm = "kestrovane-device";
// When this many nonces are outstanding, Challenge clears them all, and a client holding an older
// nonce is then answered with a fresh challenge.
constexpr size_t kMaxNonces = 256;
// Record keeps at most this many requests and silently drops any later ones.
constexpr size_t kMaxRequests = 10000;

std::string Hex(const unsigned char* data, size_t size)
{
    // Writes each byte as two lower-case digits, high nibble first, so 0x4f becomes "4f".
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // MD5 produces 16 bytes, so the result is 32 hex characters, the form that Digest
    // authentication compares.
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return Hex(digest, size);
}

// Letters only: the program classifies an answer by the texts "400", "401
// Unauthorized" and so on anywhere in its headers, and a hex nonce holding
// "400" by chance would turn one refusal in a hundred into "Error command.".
std::string NewNonce()
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    std::string nonce;
    for (unsigned char b : bytes) {
        // Each nibble is mapped onto 'a'..'p', so the byte 0x4f gives "ep", and 16 bytes give 32
        // letters with no digit in them.
        nonce += char('a' + (b >> 4));
        nonce += char('a' + (b & 15));
    }
    return nonce;
}

// The name="value" or name=value pairs of a Digest header, after "Digest ".
std::map<std::string, std::string> DigestParams(const std::string& header)
{
    std::map<std::string, std::string> params;
    // Parsing starts at the first space, which skips the scheme word; a header without a space
    // gives an empty map.
    size_t i = header.find(' ');
    while (i != std::string::npos && i < header.size()) {
        // Skips the separators, so `Digest username="u", nc=00000001, qop=auth` yields username=u,
        // nc=00000001 and qop=auth.
        while (i < header.size() && (header[i] == ' ' || header[i] == ','))
            ++i;
        const size_t eq = header.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string name = header.substr(i, eq - i);
        std::string value;
        i = eq + 1;
        // A quoted value runs to the next quote mark, with no escape handling, and an unclosed
        // quote stops parsing at that point.
        if (i < header.size() && header[i] == '"') {
            const size_t end = header.find('"', i + 1);
            if (end == std::string::npos)
                break;
            value = header.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const size_t end = header.find(',', i);
            value = header.substr(i, end == std::string::npos ? std::string::npos : end - i);
            // When there is no further comma, i becomes npos and the outer loop ends after this
            // pair.
            i = end;
        }
        // If a name is repeated, its last value wins.
        params[name] = value;
    }
    return params;
}

std::string Base64(const std::string& text)
{
    // Allows 4 characters for every 3 input bytes, rounded up, plus one for the NUL that
    // EVP_EncodeBlock appends; "u:p" takes 4 + 1.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    // Trims to the returned count, which drops the NUL.
    out.resize(size_t(std::max(n, 0)));
    return out;
}

// A result of 0 tells Handle that the fault is not a plain status fault.
int FaultStatus(SimWebServer::Fault fault)
{
    switch (fault) {
    case SimWebServer::Fault::Status400:
        return 400;
    case SimWebServer::Fault::Status401:
        return 401;
    case SimWebServer::Fault::Status403:
        return 403;
    case SimWebServer::Fault::Status404:
        return 404;
    case SimWebServer::Fault::Status500:
        return 500;
    default:
        return 0;
    }
}

// One deleter with an overload for each OpenSSL type, so a single unique_ptr alias frees each kind
// correctly.
struct OpenSslFree {
    void operator()(X509* x) const { X509_free(x); }
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(BIO* b) const { BIO_free(b); }
};
using Certificate = std::unique_ptr<X509, OpenSslFree>;
using Key = std::unique_ptr<EVP_PKEY, OpenSslFree>;

// A P-256 key with a self-signed certificate for ten years, as a door phone
// makes for itself.
bool MakeOwnKey(Certificate* certificate, Key* key)
{
    key->reset(EVP_EC_gen("P-256"));
    certificate->reset(X509_new());
    if (!*key || !*certificate)
        return false;
    X509* x = certificate->get();
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial positive when it is read as a signed ASN.1 integer.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x));
    BN_free(number);
    // The version field counts from zero, so 2 means an X.509 v3 certificate.
    X509_set_version(x, 2);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    // Ten years of 365 days is 315,360,000 seconds, with leap days not counted.
    X509_gmtime_adj(X509_getm_notAfter(x), 10L * 365 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("kestrovane-devsim"), -1, -1,
                               0);
    // The issuer is the same name as the subject, which is what makes the certificate self-signed.
    X509_set_issuer_name(x, name);
    return X509_set_pubkey(x, key->get()) == 1 && X509_sign(x, key->get(), EVP_sha256()) > 0;
}

bool ReadPem(const std::string& pem, Certificate* certificate, Key* key)
{
    std::unique_ptr<BIO, OpenSslFree> in(BIO_new_mem_buf(pem.data(), int(pem.size())));
    // The certificate and the key are each read from their own fresh BIO over the same text,
    // because a read consumes the BIO; this lets one PEM file hold both.
    certificate->reset(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
    in.reset(BIO_new_mem_buf(pem.data(), int(pem.size())));
    key->reset(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
    return *certificate && *key;
}

} // namespace

void SimInFlight::OnStarted(Started started)
{
    std::lock_guard guard(m_lock);
    m_started = std::move(started);
}

int SimInFlight::Now() const
{
    std::lock_guard guard(m_lock);
    return m_now;
}

int SimInFlight::Most() const
{
    std::lock_guard guard(m_lock);
    return m_most;
}

int SimInFlight::Total() const
{
    std::lock_guard guard(m_lock);
    return m_total;
}

void SimInFlight::Enter(const std::string& address, const std::string& path)
{
    std::lock_guard guard(m_lock);
    m_most = std::max(m_most, ++m_now);
    ++m_total;
    if (m_started)
        m_started(address, path, m_now);
}

void SimInFlight::Leave()
{
    std::lock_guard guard(m_lock);
    --m_now;
}

SimWebServer::SimWebServer() = default;

bool SimWebServer::UseTls(const std::string& pemFile)
{
    // Any PEM text loaded earlier is dropped, and an empty path leaves m_tlsKey empty, which makes
    // Start generate its own key.
    m_tls = true;
    m_tlsCertificate.clear();
    m_tlsKey.clear();
    if (pemFile.empty())
        return true;
    std::ifstream in(pemFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Certificate certificate;
    Key key;
    // A file that cannot be read, or that lacks either the certificate or the key, is rejected
    // here rather than at Start.
    if (!in || !ReadPem(text.str(), &certificate, &key))
        return false;
    m_tlsCertificate = m_tlsKey = text.str();
    return true;
}

SimWebServer::~SimWebServer()
{
    Stop();
}

bool SimWebServer::Start(const std::string& address, int port)
{
    // Stopping first means a second Start closes the previous listener before binding again.
    Stop();
    {
        std::lock_guard guard(m_lock);
        // Clearing the flag lets Hold wait again after an earlier Stop.
        m_stopping = false;
    }
    m_address = address;
    if (m_tls) {
        Certificate certificate;
        Key key;
        // A generated key is made anew at each Start, so a restart presents a different
        // certificate.
        if (!(m_tlsKey.empty() ? MakeOwnKey(&certificate, &key)
                               : ReadPem(m_tlsKey, &certificate, &key)))
            return false;
        // The server takes references of its own.
        m_server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
        if (!static_cast<httplib::SSLServer*>(m_server.get())->is_valid()) {
            m_server.reset();
            return false;
        }
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // 256u << 20 is 268,435,456 bytes, the largest request body accepted, which bounds the size of
    // an import.
    m_server->set_payload_max_length(256u << 20);
    // A one-second keep-alive timeout closes idle connections quickly, which ends their handler
    // threads.
    m_server->set_keep_alive_timeout(1);
    m_server->Get("/api/rfkey/export", [this](const httplib::Request& req, httplib::Response& res) {
        Handle(req, res, false);
    });
    m_server->Post("/api/rfkey/import", [this](const httplib::Request& req,
                                               httplib::Response& res) { Handle(req, res, true); });
    // On a failed bind, m_server is left null, so a later Stop does nothing.
    if (!m_server->bind_to_port(address, port)) {
        m_server.reset();
        return false;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The server only takes a stop once its loop runs; a stop that came
    // earlier would leave the loop waiting in accept for good.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returns true even if the loop was not seen running within the roughly 5-second wait.
    return true;
}

void SimWebServer::Stop()
{
    if (!m_server)
        return;
    {
        std::lock_guard guard(m_lock);
        // Raising the flag and notifying before stopping the server wakes any handler blocked in
        // Hold, so join does not wait out a 60-second NoAnswer hold.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    // The server is released only after the join, because the listen thread uses m_server until it
    // returns.
    m_server.reset();
}

void SimWebServer::SetAuth(Auth auth, const std::string& user, const std::string& password)
{
    std::lock_guard guard(m_lock);
    m_auth = auth;
    m_user = user;
    m_password = password;
}

void SimWebServer::SetFault(Fault fault)
{
    std::lock_guard guard(m_lock);
    m_fault = fault;
}

void SimWebServer::SetSlowDelayMs(int ms)
{
    std::lock_guard guard(m_lock);
    m_slowDelayMs = ms;
}

void SimWebServer::SetHugeBodyBytes(size_t bytes)
{
    std::lock_guard guard(m_lock);
    m_hugeBodyBytes = bytes;
}

void SimWebServer::SetHttpDelayMs(int ms)
{
    std::lock_guard guard(m_lock);
    // A negative value becomes 0, which means no delay.
    m_httpDelayMs = std::max(ms, 0);
}

void SimWebServer::SetHttpRateKbps(int kbps)
{
    std::lock_guard guard(m_lock);
    // A negative value becomes 0, which means no rate cap.
    m_httpRateKbps = std::max(kbps, 0);
}

void SimWebServer::AddInFlight(std::shared_ptr<SimInFlight> counter)
{
    std::lock_guard guard(m_lock);
    m_inFlight.push_back(std::move(counter));
}

void SimWebServer::SetCardList(const std::string& xml)
{
    std::lock_guard guard(m_lock);
    m_cardList = xml;
}

bool SimWebServer::SeedFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // If the file cannot be opened, the card list is left unchanged.
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    SetCardList(text.str());
    return true;
}

void SimWebServer::SetStoreFile(const std::string& path)
{
    std::lock_guard guard(m_lock);
    m_storeFile = path;
}

std::string SimWebServer::CardList() const
{
    std::lock_guard guard(m_lock);
    return m_cardList;
}

bool SimWebServer::SaveCardList(const std::string& path) const
{
    // The list is copied under the lock and then written without holding it; the result is false
    // if the open or the write failed.
    const std::string list = CardList();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(list.data(), std::streamsize(list.size()));
    return bool(out.flush());
}

int SimWebServer::UploadCount() const
{
    std::lock_guard guard(m_lock);
    return m_uploads;
}

std::vector<SimWebServer::Request> SimWebServer::Requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

bool SimWebServer::ParseAuth(const std::string& text, Auth* auth)
{
    static const std::map<std::string, Auth> names = {
        {"none", Auth::None}, {"basic", Auth::Basic}, {"digest", Auth::Digest}};
    // Lookup is exact and case-sensitive; an unknown name leaves *auth untouched.
    const auto it = names.find(text);
    if (it == names.end())
        return false;
    *auth = it->second;
    return true;
}

bool SimWebServer::ParseFault(const std::string& text, Fault* fault)
{
    static const std::map<std::string, Fault> names = {
        {"none", Fault::None},           {"400", Fault::Status400},     {"401", Fault::Status401},
        {"403", Fault::Status403},       {"404", Fault::Status404},     {"500", Fault::Status500},
        {"noanswer", Fault::NoAnswer},   {"slow", Fault::Slow},         {"empty", Fault::Empty200},
        {"malformed", Fault::Malformed}, {"huge", Fault::HugeBody},     {"half", Fault::HalfBody},
        {"stall", Fault::StallBody},     {"notxml", Fault::NotCardList}};
    // "empty" maps to Empty200, "huge" to HugeBody and "notxml" to NotCardList; an unknown name
    // leaves *fault untouched.
    const auto it = names.find(text);
    if (it == names.end())
        return false;
    *fault = it->second;
    return true;
}

bool SimWebServer::Hold(int ms)
{
    std::unique_lock guard(m_lock);
    // Returns true when the full time passed, and false as soon as Stop is under way; once
    // stopping is set, it returns false without waiting at all.
    return !m_wake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void SimWebServer::Record(Request request)
{
    std::lock_guard guard(m_lock);
    if (m_requests.size() < kMaxRequests)
        m_requests.push_back(std::move(request));
}

void SimWebServer::Pace(httplib::Response& res, size_t bytesPerSecond)
{
    // The body is moved into a shared string that the provider keeps alive, and the in-memory body
    // is emptied.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    // Slices of about 50 ms each, every one sent no earlier than its share of
    // the time allows.
    const size_t slice = std::max<size_t>(bytesPerSecond / 20, 1);
    const auto start = std::chrono::steady_clock::now();
    res.set_content_provider(
        body->size(), type,
        [this, body, slice, bytesPerSecond, start](size_t offset, size_t length,
                                                   httplib::DataSink& sink) {
            // A byte is due at offset/rate seconds after start, so offset 51,200 at 102,400 B/s is
            // due 500,000 µs in; a slice that is already late is sent at once.
            const auto due = start + std::chrono::microseconds(offset * 1000000 / bytesPerSecond);
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                due - std::chrono::steady_clock::now());
            // Returning false during a stop ends the connection short of the announced length.
            if (wait.count() > 0 && !Hold(int(wait.count())))
                return false;
            return sink.write(body->data() + offset, std::min(length, slice));
        });
}

void SimWebServer::Challenge(httplib::Response& res)
{
    std::lock_guard guard(m_lock);
    res.status = 401;
    if (m_auth == Auth::Basic) {
        res.set_header("WWW-Authenticate", std::string("Basic realm=\"") + kRealm + "\"");
        return;
    }
    // A fresh nonce for every challenge; the oldest are forgotten.
    if (m_nonces.size() >= kMaxNonces)
        m_nonces.clear();
    const std::string nonce = NewNonce();
    // The nonce count starts at 0, so the first nc the client sends, 00000001, is accepted.
    m_nonces[nonce] = 0;
    // The opaque value is constant, and CheckDigest never compares it.
    res.set_header("WWW-Authenticate", std::string("Digest realm=\"") + kRealm +
                                           "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce +
                                           "\", opaque=\"" + Md5Hex(kRealm) + "\"");
}

bool SimWebServer::CheckDigest(const httplib::Request& req, const std::string& header)
{
    if (header.rfind("Digest ", 0) != 0)
        return false;
    auto p = DigestParams(header);
    std::lock_guard guard(m_lock);
    // Indexing the map with [] inserts empty values for missing fields, so a missing nonce,
    // username or cnonce simply fails the comparisons.
    const auto nonce = m_nonces.find(p["nonce"]);
    if (nonce == m_nonces.end() || p["username"] != m_user || p["realm"] != kRealm ||
        p["uri"] != req.target || p["qop"] != "auth" || p["cnonce"].empty())
        return false;
    if (p.count("algorithm") && p["algorithm"] != "MD5")
        return false;
    // The nonce count must grow, so a captured answer cannot be replayed.
    const unsigned long count = std::strtoul(p["nc"].c_str(), nullptr, 16);
    if (count <= nonce->second)
        return false;
    // HA1 is MD5(user:realm:password) and HA2 is MD5(method:uri), combined with the nonce, nc,
    // cnonce and qop into the expected response.
    const std::string ha1 = Md5Hex(m_user + ":" + kRealm + ":" + m_password);
    const std::string ha2 = Md5Hex(req.method + ":" + p["uri"]);
    const std::string expected =
        Md5Hex(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
    if (expected != p["response"])
        return false;
    // The count advances only after a correct response, so a wrong attempt does not use up an nc
    // value.
    nonce->second = count;
    return true;
}

bool SimWebServer::Authorized(const httplib::Request& req, httplib::Response& res)
{
    Auth auth;
    std::string user, password;
    {
        // The settings are copied and the lock released, because CheckDigest and Challenge each
        // take m_lock themselves.
        std::lock_guard guard(m_lock);
        auth = m_auth;
        user = m_user;
        password = m_password;
    }
    if (auth == Auth::None)
        return true;
    const std::string header = req.get_header_value("Authorization");
    // Basic needs an exact header match; user "u" with password "p" must send "Basic dTpw".
    const bool ok = auth == Auth::Basic ? header == "Basic " + Base64(user + ":" + password)
                                        : CheckDigest(req, header);
    if (!ok)
        Challenge(res);
    return ok;
}

void SimWebServer::Handle(const httplib::Request& req, httplib::Response& res, bool upload)
{
    std::vector<std::shared_ptr<SimInFlight>> counters;
    {
        std::lock_guard guard(m_lock);
        // The counters are copied so that Enter runs without this server's lock held; the Leave
        // guard below undoes every Enter on each return path.
        counters = m_inFlight;
    }
    for (const auto& c : counters)
        c->Enter(m_address, req.path);
    struct Leave {
        const std::vector<std::shared_ptr<SimInFlight>>& counters;
        ~Leave()
        {
            for (const auto& c : counters)
                c->Leave();
        }
    } leave{counters};

    Request seen;
    seen.method = req.method;
    seen.path = req.path;
    seen.authorization = req.get_header_value("Authorization");
    // The names of all multipart parts are recorded, and the reqformat part's content is kept.
    for (const auto& [name, part] : req.files) {
        seen.parts.push_back(name);
        if (name == "reqformat")
            seen.reqformat = part.content;
    }

    Fault fault;
    int slowMs;
    size_t hugeBytes;
    int delayMs;
    size_t bytesPerSecond;
    {
        std::lock_guard guard(m_lock);
        fault = m_fault;
        slowMs = m_slowDelayMs;
        hugeBytes = m_hugeBodyBytes;
        delayMs = m_httpDelayMs;
        // KiB/s are turned into bytes per second, so 64 becomes 65,536.
        bytesPerSecond = size_t(m_httpRateKbps) * 1024;
    }
    // A delay cut short by Stop records the request and returns without any status being set here.
    if (delayMs > 0 && !Hold(delayMs)) {
        Record(seen);
        return;
    }
    // Held past any client's patience; Stop lets it go.
    if (fault == Fault::NoAnswer) {
        Record(seen);
        Hold(60000);
        // Reached only after the hold ends, either by Stop or after 60 seconds.
        res.status = 503;
        return;
    }
    // The delay, NoAnswer and Slow all come before authentication, while the faults below come
    // after it, so a client without valid credentials gets the 401 challenge rather than the
    // injected status.
    if (fault == Fault::Slow && !Hold(slowMs)) {
        Record(seen);
        return;
    }

    if (!Authorized(req, res)) {
        // The request is recorded with the 401 that Challenge set.
        seen.status = res.status;
        Record(seen);
        return;
    }
    if (const int status = FaultStatus(fault)) {
        res.status = status;
        res.set_content("error", "text/plain");
    } else if (fault == Fault::Empty200) {
        res.status = 200;
    } else if (fault == Fault::Malformed) {
        res.status = 200;
        // The XML breaks off inside an attribute value.
        res.set_content("<?xml version=\"1.0\"?>\n<KeyData>\n    <Key ID=\"1\" Name=\"x",
                        "application/xml");
    } else if (fault == Fault::HugeBody) {
        res.status = 200;
        // Announces hugeBytes and keeps writing 64 KiB of spaces; offset is ignored because every
        // chunk is the same.
        res.set_content_provider(hugeBytes, "application/xml",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     static const std::string chunk(64 * 1024, ' ');
                                     (void)offset;
                                     return sink.write(chunk.data(),
                                                       std::min(length, chunk.size()));
                                 });
    } else if (fault == Fault::HalfBody || fault == Fault::StallBody) {
        res.status = 200;
        auto list = std::make_shared<const std::string>(CardList());
        const bool stall = fault == Fault::StallBody;
        res.set_content_provider(
            list->size(), "application/xml",
            [this, list, stall](size_t offset, size_t, httplib::DataSink& sink) {
                // For a 1,001-byte list, 500 bytes are sent, and then returning false ends the
                // connection while 1,001 were announced.
                const size_t half = list->size() / 2;
                if (offset < half)
                    return sink.write(list->data() + offset, half - offset);
                // StallBody waits up to 60 seconds, or until Stop, before cutting the connection.
                if (stall)
                    Hold(60000);
                return false; // the connection ends short of what was announced
            });
    } else if (fault == Fault::NotCardList) {
        res.status = 200;
        res.set_content("{\"retcode\":-1,\"message\":\"busy\"}", "application/json");
    } else if (upload) {
        // An import without a multipart "file" part gets 400.
        if (!req.has_file("file")) {
            res.status = 400;
        } else {
            std::string storeFile;
            {
                std::lock_guard guard(m_lock);
                // The list and the upload count change in memory before the file is written, so a
                // write failure still leaves the new list being served.
                m_cardList = req.get_file_value("file").content;
                ++m_uploads;
                storeFile = m_storeFile;
            }
            // With no store file set, the import succeeds from memory alone; a failed write gives
            // 500.
            res.status = storeFile.empty() || SaveCardList(storeFile) ? 200 : 500;
        }
        // Any status other than 200, whether 400 or 500, gets the body "no file".
        res.set_content(res.status == 200 ? "ok" : "no file", "text/plain");
    } else {
        res.status = 200;
        // An export returns the last list imported or seeded, which is empty if neither happened.
        res.set_content(CardList(), "application/xml");
    }
    // Only in-memory bodies are paced; the provider-driven answers of HugeBody, HalfBody and
    // StallBody, and empty answers, are sent unthrottled.
    if (bytesPerSecond > 0 && !res.body.empty())
        Pace(res, bytesPerSecond);
    seen.status = res.status;
    Record(seen);
}
