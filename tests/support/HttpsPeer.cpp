/*
 * Runs two kinds of loopback TLS server for client tests: one with scripted routes that records
 * and answers requests, and one that keeps the raw bytes of each request. Certificates are made
 * first by the openssl command, then loaded by the server, which binds its port before its thread
 * starts. Route handlers and the test's setters meet in one Server object guarded by its mutex, so
 * a test can change replies while the peer runs. Destruction wakes blocked handlers before it
 * joins the server thread.
 */
#include "support/HttpsPeer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tuvo::test {
namespace fs = std::filesystem;

// Runs argv[0], looked up in PATH, and waits for it to end. The result is its exit status, or -1
// when it could not be started or waited for, or when a signal ended it. argv must hold at least
// the program name.
int RunProgram(const std::vector<std::string>& argv, const fs::path& workDir) {
    std::vector<char*> args;
    // posix_spawn wants non-const pointers; they point into argv's strings, which outlive the
    // call.
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    // The tool's chatter is not the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes a throwaway authority, then a key and signing request for the server, then the server
// certificate signed by that authority. Each command needs the files of the one before, so the &&
// chain stops at the first failure. They run inside dir, which is why their bare file names match
// the three paths set here.
TestCertificates::TestCertificates(const fs::path& dir, const std::string& subjectAltName) {
    caFile = dir / "ca.pem";
    certFile = dir / "server.pem";
    keyFile = dir / "server.key";
    {
        // The inner scope closes the stream, so the extension file is fully written before openssl
        // reads it.
        std::ofstream ext(dir / "server.ext");
        ext << "subjectAltName=" << subjectAltName << "\n"
            << "basicConstraints=CA:FALSE\n"
            << "keyUsage=critical,digitalSignature\n"
            << "extendedKeyUsage=serverAuth\n";
    }
    const std::string curve = "ec_paramgen_curve:prime256v1";
    const bool ok =
        RunProgram({"openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", "ca.key",
                    "-out", "ca.pem", "-days", "2", "-subj", "/CN=tuvo test authority", "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                   dir) == 0 &&
        RunProgram({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", "server.key",
                    "-out", "server.csr", "-subj", "/CN=tuvo test peer"},
                   dir) == 0 &&
        RunProgram({"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
                    "1", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                   dir) == 0;
    if (!ok) throw std::runtime_error("the openssl command could not make the test certificates");
}

// The state shared by the handler threads and the test's thread. The mutex guards the replies,
// records and flags; stopCv wakes handlers that wait for the echo to be released or for the peer
// to stop.
struct HttpsPeer::Server {
    httplib::SSLServer http;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable stopCv;
    bool stopping = false;
    std::string echo = "203.0.113.7";
    bool echoHeld = false;
    std::string uploadReply = "upload-ok";
    std::vector<Upload> uploads;
    std::map<std::string, int> requests;
    std::string standardReply = "ok";
    int standardStatus = 200;
    int mirrorFailure = 0;
    std::optional<std::string> mirrorReply;
    std::map<std::string, std::string> collectionReplies; // "/standard/C" -> reply
    enum class Mode { Whole, Stalled, Cut };
    struct Served {
        // Shared ownership lets a download that is still being sent keep its bytes when a test
        // replaces the entry.
        std::shared_ptr<std::string> bytes;
        Mode mode = Mode::Whole;
        // Used by Stalled alone: the body length the reply promises.
        std::size_t announced = 0;
    };
    std::map<std::string, Served> served;

    Server(const TestCertificates& c) : http(c.certFile.c_str(), c.keyFile.c_str()) {}
    // Locks the mutex itself, so a handler must call it before taking the lock; the mutex is not
    // recursive.
    void Count(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        ++requests[req.path];
    }
};

HttpsPeer::HttpsPeer(const std::string& subjectAltName) {
    certs_ = std::make_unique<TestCertificates>(dir_.path(), subjectAltName);
    server_ = std::make_unique<Server>(*certs_);
    auto& s = *server_;
    if (!s.http.is_valid()) throw std::runtime_error("the HTTPS test peer could not load its certificate");
    // One request per connection, so stopping never waits on an idle keep-alive.
    s.http.set_keep_alive_max_count(1);

    s.http.Get("/", [&s](const httplib::Request& req, httplib::Response& res) {
        s.Count(req);
        std::unique_lock lock(s.mutex);
        // The wait gives up the mutex, so HoldEcho and SetEchoText can run meanwhile. The text is
        // read after it, so a reply held back carries the newest text.
        s.stopCv.wait(lock, [&s] { return !s.echoHeld || s.stopping; });
        res.set_content(s.echo, "text/plain");
    });
    s.http.Get(R"(/files/(\d+))", [&s](const httplib::Request& req, httplib::Response& res) {
        s.Count(req);
        // Caps the body at 16 MiB: a request for /files/20000000 gets 16777216 bytes.
        const std::size_t n = std::min<std::size_t>(std::stoull(req.matches[1].str()), 16u << 20);
        auto bytes = std::make_shared<std::string>(FileBytes(n));
        res.set_content_provider(n, "application/octet-stream",
                                 [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Small paced pieces, so a client sees the progress in between.
                                     const std::size_t piece = std::min<std::size_t>(length, 32 * 1024);
                                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                     // The library calls again with a higher offset until n bytes
                                     // are out: 100000 bytes go as three pieces of 32768 and one
                                     // of 1696.
                                     return sink.write(bytes->data() + offset, piece);
                                 });
    });
    s.http.Get(R"(/cut/(\d+))", [&s](const httplib::Request& req, httplib::Response& res) {
        s.Count(req);
        const std::size_t n = std::min<std::size_t>(std::stoull(req.matches[1].str()), 16u << 20);
        auto bytes = std::make_shared<std::string>(FileBytes(n));
        // The reply announces n bytes but stops at n / 2: for n = 101 the client gets 50 and then
        // loses the connection.
        res.set_content_provider(n, "application/octet-stream",
                                 [bytes, n](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     if (offset >= n / 2) return false; // drops the connection
                                     return sink.write(bytes->data() + offset, std::min(length, n / 2 - offset));
                                 });
    });
    s.http.Post("/upload", [&s](const httplib::Request& req, httplib::Response& res) {
        s.Count(req);
        Upload up;
        // A header sent more than once keeps its last value here.
        for (const auto& [name, value] : req.headers) up.headers[name] = value;
        for (const auto& [name, file] : req.files) up.parts.push_back({file.name, file.filename, file.content_type, file.content});
        // A plain form field called files[] has no file name and does not count as a file.
        const bool hasFile = req.has_file("files[]") && !req.get_file_value("files[]").filename.empty();
        std::lock_guard lock(s.mutex);
        // Recorded before the checks, so a test can also inspect an upload that is answered with
        // 400.
        s.uploads.push_back(std::move(up));
        if (!req.is_multipart_form_data() || !req.has_header("Device-Id") || !hasFile) {
            res.status = 400;
            res.set_content("bad upload", "text/plain");
            return;
        }
        res.set_content(s.uploadReply, "text/plain");
    });
    s.http.Post("/standard/mirror", [&s](const httplib::Request& req, httplib::Response& res) {
        s.Count(req);
        Upload up;
        up.path = req.path;
        for (const auto& [name, value] : req.headers) up.headers[name] = value;
        const Part* package = nullptr;
        for (const auto& [name, file] : req.files)
            up.parts.push_back({file.name, file.filename, file.content_type, file.content});
        // The search waits until the parts are complete, because package points into the vector
        // and a later push_back could move its elements. The name must have something before
        // ".zip" ("a.zip" passes, ".zip" does not) and no slash, since it becomes the last segment
        // of a served path. If several parts fit, the last one wins.
        for (const auto& part : up.parts)
            if (part.name == "files[]" && part.fileName.size() > 4 &&
                part.fileName.compare(part.fileName.size() - 4, 4, ".zip") == 0 &&
                part.fileName.find('/') == std::string::npos)
                package = &part;
        const std::string device = req.get_header_value("Device-Id");
        std::lock_guard lock(s.mutex);
        // A failure set by the test goes before the upload checks, and nothing is served then.
        // Values below 400, such as the initial 0, mean no forced failure.
        if (s.mirrorFailure >= 400) {
            res.status = s.mirrorFailure;
            res.set_content("mirror refused", "text/plain");
        } else if (!package || device.empty()) {
            res.status = 400;
            res.set_content("bad mirror upload", "text/plain");
        } else {
            const std::string hash = MirrorHash(device);
            // Drops the four characters of ".zip": "a.zip" gives "a", and the default reply names
            // "a.creation".
            const std::string stem = package->fileName.substr(0, package->fileName.size() - 4);
            // Sets the bytes alone, so a path that ServeCut or ServeStalled set up earlier keeps
            // its mode, while a new entry is sent whole.
            s.served["/mirror/" + hash + "/" + package->fileName].bytes = std::make_shared<std::string>(package->content);
            res.set_content(s.mirrorReply ? *s.mirrorReply
                                          : nlohmann::json{{"type", 4}, {"device", hash}, {"creation", stem + ".creation"}}.dump(),
                            "text/plain");
        }
        // Moved last, since package points into up's parts. Refused uploads are recorded too.
        s.uploads.push_back(std::move(up));
    });
    s.http.Post(R"(/standard/(competition|library|component|demand|shop))",
                [&s](const httplib::Request& req, httplib::Response& res) {
                    s.Count(req);
                    Upload up;
                    up.path = req.path;
                    for (const auto& [name, value] : req.headers) up.headers[name] = value;
                    for (const auto& [name, file] : req.files)
                        up.parts.push_back({file.name, file.filename, file.content_type, file.content});
                    std::lock_guard lock(s.mutex);
                    // An accepted creation can be downloaded from its collection, as from the server.
                    const std::string collection = req.matches[1].str();
                    // Just these two collections serve uploads back, each under the id from its
                    // own header; for the others the null pointer skips that step.
                    const char* idHeader = collection == "component" ? "Classification-Id"
                                           : collection == "demand"  ? "Demand-Id"
                                                                     : nullptr;
                    // Integer division accepts the whole 2xx range: 204 / 100 is 2, while 302 /
                    // 100 is 3. Without the id header there is no path to serve under.
                    if (idHeader && s.standardStatus / 100 == 2 && req.has_header(idHeader)) {
                        // This upload is not in the list yet, hence the + 1. The list is shared
                        // with the other upload routes, so after two uploads to any of them this
                        // one becomes "upload-3".
                        up.servedPath = "upload-" + std::to_string(s.uploads.size() + 1);
                        // Each part gets a path of its own: a.zip sent to component with id 7 as
                        // the first upload is served at /component/7/upload-1/a.zip.
                        for (const auto& part : up.parts)
                            s.served["/" + collection + "/" + req.get_header_value(idHeader) + "/" + up.servedPath + "/" +
                                     part.fileName] = Server::Served{std::make_shared<std::string>(part.content)};
                    }
                    s.uploads.push_back(std::move(up));
                    res.status = s.standardStatus;
                    // A reply set for this collection replaces the shared text, but the status
                    // stays the shared one.
                    auto own = s.collectionReplies.find(req.path);
                    res.set_content(own != s.collectionReplies.end() ? own->second : s.standardReply, "text/plain");
                });
    s.http.Get(R"(/(competition|library|component|demand|shop|mirror)/.*)",
               [&s](const httplib::Request& req, httplib::Response& res) {
                   s.Count(req);
                   // The entry is copied under the lock, which is released before the reply is
                   // built, so a long download does not block setters or other handlers.
                   Server::Served item;
                   {
                       std::lock_guard lock(s.mutex);
                       auto it = s.served.find(req.path);
                       if (it == s.served.end()) {
                           res.status = 404;
                           res.set_content("not found", "text/plain");
                           return;
                       }
                       item = it->second;
                   }
                   auto bytes = item.bytes;
                   switch (item.mode) {
                   case Server::Mode::Whole: res.set_content(*bytes, "application/zip"); break;
                   case Server::Mode::Stalled:
                       // The client gets headers that promise a body, then no byte of it. The
                       // provider blocks until the peer stops and then returns false, which ends
                       // the connection and lets the handler thread finish.
                       res.set_content_provider(item.announced, "application/zip",
                                                [&s](std::size_t, std::size_t, httplib::DataSink&) {
                                                    std::unique_lock lock(s.mutex);
                                                    s.stopCv.wait(lock, [&s] { return s.stopping; });
                                                    return false;
                                                });
                       break;
                   case Server::Mode::Cut:
                       // Announces the full size but sends only the first half, rounded down,
                       // before the connection drops.
                       res.set_content_provider(bytes->size(), "application/zip",
                                                [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                                    const std::size_t half = bytes->size() / 2;
                                                    if (offset >= half) return false;
                                                    return sink.write(bytes->data() + offset, std::min(length, half - offset));
                                                });
                       break;
                   }
               });
    s.http.Get("/slow", [&s](const httplib::Request& req, httplib::Response& res) {
        s.Count(req);
        std::unique_lock lock(s.mutex);
        // A timed wait instead of a sleep: the answer comes after five seconds, or at once when
        // the peer is being destroyed.
        s.stopCv.wait_for(lock, std::chrono::seconds(5), [&s] { return s.stopping; });
        res.set_content("late", "text/plain");
    });
    s.http.Get("/error", [&s](const httplib::Request& req, httplib::Response& res) {
        s.Count(req);
        res.status = 500;
        res.set_content("boom", "text/plain");
    });
    // Captures this because port_ is not known until the bind below; it is read when a request
    // arrives. The redirect leads to the same port without TLS, where this server cannot answer a
    // plain request.
    s.http.Get("/to-http", [this](const httplib::Request& req, httplib::Response& res) {
        server_->Count(req);
        res.set_redirect("http://127.0.0.1:" + std::to_string(port_) + "/");
    });

    // Binding happens before the thread starts, so port_ is set before a handler or Url can read
    // it.
    port_ = s.http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the HTTPS test peer could not bind a loopback port");
    s.thread = std::thread([&s] { s.http.listen_after_bind(); });
    // stop() does nothing to a server that has not started listening yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.http.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsPeer::~HttpsPeer() {
    {
        // Changing the flag under the mutex means a handler that has just checked its condition
        // cannot miss the wake-up that follows.
        std::lock_guard lock(server_->mutex);
        server_->stopping = true;
    }
    // Handlers blocked on a held echo, a stalled download or /slow must return first, or the join
    // below would wait for them.
    server_->stopCv.notify_all();
    server_->http.stop();
    if (server_->thread.joinable()) server_->thread.join();
}

// Sums the counts of paths that start with prefix: two requests for /files/10 and one for
// /files/20 give 3 for "/files/". An empty prefix counts them all.
int HttpsPeer::RequestsUnder(const std::string& prefix) const {
    std::lock_guard lock(server_->mutex);
    int n = 0;
    for (const auto& [path, count] : server_->requests)
        if (path.rfind(prefix, 0) == 0) n += count;
    return n;
}

// nullopt brings back the default JSON reply, which is built from the upload.
void HttpsPeer::SetMirrorReply(std::optional<std::string> text) {
    std::lock_guard lock(server_->mutex);
    server_->mirrorReply = std::move(text);
}

void HttpsPeer::SetMirrorFailure(int status) {
    std::lock_guard lock(server_->mutex);
    server_->mirrorFailure = status;
}

// The SHA-256 of the device id as 64 lowercase hex digits. The mirror route uses it as a path
// segment, so a test can work out the download path from the id.
std::string HttpsPeer::MirrorHash(const std::string& deviceId) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(deviceId.data(), deviceId.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned char b = digest[i];
        // High half first: the byte 0xaf becomes "a", then "f".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string HttpsPeer::Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

void HttpsPeer::SetEchoText(std::string text) {
    std::lock_guard lock(server_->mutex);
    server_->echo = std::move(text);
}

// Lifting the hold releases the requests already waiting as well as later ones.
void HttpsPeer::HoldEcho(bool held) {
    {
        std::lock_guard lock(server_->mutex);
        server_->echoHeld = held;
    }
    server_->stopCv.notify_all();
}

void HttpsPeer::SetUploadReply(std::string text) {
    std::lock_guard lock(server_->mutex);
    server_->uploadReply = std::move(text);
}

// The status also applies to collections that have a reply text of their own.
void HttpsPeer::SetStandardReply(std::string text, int status) {
    std::lock_guard lock(server_->mutex);
    server_->standardReply = std::move(text);
    server_->standardStatus = status;
}

void HttpsPeer::Serve(const std::string& path, std::string bytes) {
    std::lock_guard lock(server_->mutex);
    server_->served[path] = {std::make_shared<std::string>(std::move(bytes)), Server::Mode::Whole, 0};
}

// The entry holds no bytes; announced is just the length the client is told to expect.
void HttpsPeer::ServeStalled(const std::string& path, std::size_t announced) {
    std::lock_guard lock(server_->mutex);
    server_->served[path] = {std::make_shared<std::string>(), Server::Mode::Stalled, announced};
}

void HttpsPeer::ServeCut(const std::string& path, std::string bytes) {
    std::lock_guard lock(server_->mutex);
    server_->served[path] = {std::make_shared<std::string>(std::move(bytes)), Server::Mode::Cut, 0};
}

// The key has to equal the request path, so "shop" is stored as "/standard/shop". The mirror route
// does not look here; its text comes from SetMirrorReply.
void HttpsPeer::SetCollectionReply(const std::string& collection, std::string text) {
    std::lock_guard lock(server_->mutex);
    server_->collectionReplies["/standard/" + collection] = std::move(text);
}

// Returns a copy made under the lock, so the caller can read it while new uploads arrive.
std::vector<HttpsPeer::Upload> HttpsPeer::uploads() const {
    std::lock_guard lock(server_->mutex);
    return server_->uploads;
}

int HttpsPeer::Requests(const std::string& path) const {
    std::lock_guard lock(server_->mutex);
    auto it = server_->requests.find(path);
    return it == server_->requests.end() ? 0 : it->second;
}

// A xorshift generator with a fixed start value, so a test can rebuild the expected body from its
// length alone. The bytes do not depend on n: the result for 10 is the start of the result for 20.
// The start value must not be zero, or each byte would be zero.
std::string HttpsPeer::FileBytes(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x & 0xff);
    }
    return s;
}

// ---- raw capture ----

RawHttpsCapture::RawHttpsCapture(const TestCertificates& certs) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certs.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, certs.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the raw capture could not load its certificate");
    ctx_ = ctx;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one; getsockname then writes it back into
    // the same address.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("the raw capture could not listen on loopback");
    port_ = ntohs(a.sin_port);
    // Started last, because Serve uses the context and the listener straight away.
    thread_ = std::thread([this] { Serve(); });
}

RawHttpsCapture::~RawHttpsCapture() {
    // An idle Serve loop sees the flag within its 50 ms poll; a connection in progress is finished
    // first. The listener and the context are released after the join, since the thread uses both.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string RawHttpsCapture::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpsCapture::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Handles one connection at a time: handshake, one request, a fixed reply, close. A failed
// handshake records nothing.
void RawHttpsCapture::Serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A client that goes silent makes a read fail after five seconds, so it cannot hold the
        // loop, and with it the destructor, forever.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string data;
            char buf[16384];
            // The largest value keeps the loop reading until the end of the head reveals the real
            // size.
            std::size_t need = std::string::npos; // bytes of the whole request, once the head is in
            while (data.size() < need) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                data.append(buf, static_cast<std::size_t>(n));
                const auto end = data.find("\r\n\r\n");
                if (need == std::string::npos && end != std::string::npos) {
                    std::size_t body = 0;
                    std::string head = data.substr(0, end);
                    // Header names may come in any case, so the search uses a lowercase copy; the
                    // recorded data keeps its original bytes.
                    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    // The searched text is 17 characters long, so at + 17 is where the value
                    // starts, and stoull skips the space before it. Without this header the body
                    // counts as empty.
                    if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
                        body = std::stoull(head.substr(at + 17));
                    // The 4 is the blank line that ends the head: with end = 100 and a body of 20
                    // the request is complete at 124 bytes. The body's share is capped at 64 MiB.
                    need = end + 4 + std::min<std::size_t>(body, 64u << 20);
                }
            }
            {
                std::lock_guard lock(mutex_);
                // Stored before the reply goes out, so a client that has its answer finds the
                // request in requests(). If the client closed early or timed out, the bytes read
                // so far are stored, even if there are none.
                requests_.push_back(data);
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}

} // namespace tuvo::test
