#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// Counts the HTTP requests being answered at once, over one server or several
// that share it, and the most there were at any moment: from the time a
// request is taken until its answer is handed over (after any --http-delay,
// before a paced body has left).
class SimInFlight {
public:
    // Called as each request is taken, with the count that includes it. Calls
    // come one at a time.
    using Started =
        std::function<void(const std::string& address, const std::string& path, int inFlight)>;

    void OnStarted(Started started);
    int Now() const;
    int Most() const;
    int Total() const;

    void Enter(const std::string& address, const std::string& path);
    void Leave();

private:
    mutable std::mutex m_lock;
    int m_now = 0;
    int m_most = 0;
    int m_total = 0;
    Started m_started;
};

// The web interface of one simulated device: GET /api/rfkey/export serves the
// device's card list, POST /api/rfkey/import (multipart, part "file") replaces
// it. Optional Basic or Digest (MD5, qop=auth) authentication, and faults on
// demand so the program's failure paths can be driven.
class SimWebServer {
public:
    enum class Auth { None, Basic, Digest };
    enum class Fault {
        None,
        Status400,
        Status401,
        Status403,
        Status404,
        Status500,
        NoAnswer, // accept the connection, never answer
        Slow,     // answer after SlowDelayMs
        Empty200,
        Malformed, // 200 with a body that is not well-formed XML
        HugeBody,  // 200 with HugeBodyBytes of body
        HalfBody,  // 200 announcing the whole card list, then half of it and the connection closed
        StallBody, // 200 announcing the whole card list, then half of it and silence until Stop
        NotCardList, // 200 with a body that is no XML at all
    };
    struct Request {
        std::string method;
        std::string path;
        std::string authorization;      // the header as received, empty when none
        std::vector<std::string> parts; // multipart part names
        std::string reqformat;          // content of the "reqformat" part
        int status = 0;                 // what was answered (0: none)
    };

    SimWebServer();
    ~SimWebServer();
    SimWebServer(const SimWebServer&) = delete;
    SimWebServer& operator=(const SimWebServer&) = delete;

    // Serves HTTPS from the next Start on: with the certificate and key of the
    // PEM file (one file holding both), or with an empty name a self-signed
    // key of its own, made afresh at each Start. False when the file holds no
    // certificate and key.
    bool UseTls(const std::string& pemFile = std::string());
    // Serves address:port until Stop. False when the port cannot be bound.
    bool Start(const std::string& address, int port = 80);
    void Stop();

    void SetAuth(Auth auth, const std::string& user, const std::string& password);
    void SetFault(Fault fault);
    void SetSlowDelayMs(int ms);
    void SetHugeBodyBytes(size_t bytes);
    // A real door phone's web server is slow: every answer waits this long
    // first, and its body leaves at no more than this many kilobytes (1024
    // bytes) per second. 0 for neither.
    void SetHttpDelayMs(int ms);
    void SetHttpRateKbps(int kbps);

    // Every request this server takes from now on is counted in `counter` too
    // (any number of counters, each may be shared with other servers).
    void AddInFlight(std::shared_ptr<SimInFlight> counter);

    void SetCardList(const std::string& xml);
    // Every list the device receives is also written to this file.
    void SetStoreFile(const std::string& path);
    bool SeedFromFile(const std::string& path);
    // The list the device holds: the seed, or the last one it received.
    std::string CardList() const;
    bool SaveCardList(const std::string& path) const;
    int UploadCount() const;
    std::vector<Request> Requests() const;

    // "none", "basic", "digest" / "400", "noanswer", "slow", "empty", ...
    static bool ParseAuth(const std::string& text, Auth* auth);
    static bool ParseFault(const std::string& text, Fault* fault);

private:
    void Handle(const httplib::Request& req, httplib::Response& res, bool upload);
    bool Authorized(const httplib::Request& req, httplib::Response& res);
    bool CheckDigest(const httplib::Request& req, const std::string& header);
    void Challenge(httplib::Response& res);
    // Waits up to `ms`, or until Stop. False when stopped.
    bool Hold(int ms);
    void Record(Request request);
    // Hands the answer's body out at no more than `bytesPerSecond`.
    void Pace(httplib::Response& res, size_t bytesPerSecond);

    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    std::string m_tlsCertificate, m_tlsKey; // PEM texts; empty: made at Start
    std::thread m_thread;
    std::string m_address;
    std::vector<std::shared_ptr<SimInFlight>> m_inFlight;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    Auth m_auth = Auth::None;
    std::string m_user;
    std::string m_password;
    Fault m_fault = Fault::None;
    int m_slowDelayMs = 6000;
    size_t m_hugeBodyBytes = 80u << 20;
    int m_httpDelayMs = 0;
    int m_httpRateKbps = 0;
    std::string m_cardList;
    std::string m_storeFile;
    int m_uploads = 0;
    std::vector<Request> m_requests;
    std::map<std::string, unsigned long> m_nonces; // issued nonce -> last nonce count
};
