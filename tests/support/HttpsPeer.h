#pragma once
// An HTTPS server on loopback (cpp-httplib) for the web request tests, with a
// certificate authority and a server certificate made for it by the openssl
// command in a temporary directory. Clients trust it only through its CA file.
//
// Paths it serves:
//   GET  /              the public-address echo: the echo text, as plain text
//   GET  /files/N       N bytes of FileBytes(N) with a Content-Length, sent in small paced pieces
//   GET  /cut/N         announces N bytes, sends half, then drops the connection
//   POST /upload        multipart form: records it; 400 unless it has a "Device-Id"
//                       header and a "files[]" file part; else 200 with the upload reply
//   GET  /slow          answers "late" after 5 s (or when the peer stops)
//   GET  /error         500 with the body "boom"
//   GET  /to-http       a redirect to a plain http:// address of the same peer
//   POST /standard/C     a collection upload (C: competition, library, component,
//                       demand, shop): records its path, headers and parts,
//                       answers the set text with the set status; an accepted
//                       component or demand upload's files are then served back
//   POST /standard/mirror the mirror collection: records the upload as above; keeps
//                       its package ("files[]" part named *.zip) at
//                       /mirror/<MirrorHash(Device-Id)>/<name>.zip and answers the
//                       mirror code's text, {"type":4,"device":...,"creation":...};
//                       400 without a package, or the set failure status
//   GET  /C/...          the collections' downloads: what Serve, ServeStalled and
//                       ServeCut put at that path (decoded), else 404
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/HeadlessHost.h"

namespace tuvo::test {

// Runs a program with arguments (no shell); returns its exit status.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& workDir = {});

struct TestCertificates {
    // subjectAltName: the names the server certificate is valid for.
    TestCertificates(const std::filesystem::path& dir, const std::string& subjectAltName);
    std::filesystem::path caFile, certFile, keyFile;
};

class HttpsPeer {
public:
    struct Part {
        std::string name, fileName, contentType, content;
    };
    struct Upload {
        std::string path;
        std::map<std::string, std::string> headers; // names as sent
        std::vector<Part> parts;
        // For an accepted component or demand upload: the sub path its files
        // are served back under, /component/{Classification-Id}/{servedPath}/{file name}
        // (/demand/{Demand-Id}/... for a demand); empty otherwise.
        std::string servedPath;
    };

    explicit HttpsPeer(const std::string& subjectAltName = "IP:127.0.0.1,DNS:localhost");
    ~HttpsPeer();
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:PORT" + path
    std::string Url(const std::string& path) const;
    const std::filesystem::path& caFile() const { return certs_->caFile; }
    const TestCertificates& certificates() const { return *certs_; }

    void SetEchoText(std::string text);
    // While held, the echo answers nobody (until released or the peer stops).
    void HoldEcho(bool held);
    void SetUploadReply(std::string text);
    // The reply of the collection uploads.
    void SetStandardReply(std::string text, int status = 200);
    // The reply of one collection's uploads instead ("shop": the printable
    // upload, whose print-agent reply is {"id", "device_id_hash"}).
    void SetCollectionReply(const std::string& collection, std::string text);
    // A download at `path` (as the server sees it, percent-decoded).
    void Serve(const std::string& path, std::string bytes);
    // Announces `announced` bytes, then sends nothing until the peer stops.
    void ServeStalled(const std::string& path, std::size_t announced);
    // Announces the bytes, sends the first half, then drops the connection.
    void ServeCut(const std::string& path, std::string bytes);
    // A status of 400 or more makes the mirror collection refuse uploads
    // with it (keeping nothing); 0 makes it accept them again.
    void SetMirrorFailure(int status);
    // The mirror collection keeps uploads as usual but answers this text
    // (an empty one too) in place of the code's; nullopt: the code again.
    void SetMirrorReply(std::optional<std::string> text);
    // The device id hash the mirror collection files a device's uploads under.
    static std::string MirrorHash(const std::string& deviceId);
    std::vector<Upload> uploads() const;
    int Requests(const std::string& path) const;
    // Requests to every path that starts with the prefix.
    int RequestsUnder(const std::string& prefix) const;

    // The content of /files/N: a fixed pattern, so any byte out of place shows.
    static std::string FileBytes(std::size_t n);

private:
    struct Server;
    TempDir dir_;
    std::unique_ptr<TestCertificates> certs_;
    std::unique_ptr<Server> server_;
    int port_ = 0;
};

// A bare TLS listener that keeps each request as it came on the wire (head
// and body) and answers 200 "ok". For what a parsing server hides, such as a
// header sent with an empty value.
class RawHttpsCapture {
public:
    explicit RawHttpsCapture(const TestCertificates& certs);
    ~RawHttpsCapture();
    RawHttpsCapture(const RawHttpsCapture&) = delete;
    RawHttpsCapture& operator=(const RawHttpsCapture&) = delete;

    std::string Url(const std::string& path) const;
    std::vector<std::string> requests() const;

private:
    void Serve();
    void* ctx_ = nullptr; // SSL_CTX*
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

} // namespace tuvo::test
