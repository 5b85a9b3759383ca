#pragma once
// HTTPS requests on libcurl's multi interface, advanced once per frame on the
// main thread (WebRequests::Update, called by a WebRequestPump in the scene).
// A request is an object the caller polls, or awaits with WhenDone(), which
// resumes the awaiting task on the main thread in the frame it finished.
//
// Certificates are always verified against the system's store, or against the
// one CA file a setting names; there is no way to turn verification off. Only
// https:// addresses are accepted, for redirects too.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/Task.h"

namespace host {

struct WebSettings {
    // Connecting, name lookup and TLS handshake included.
    long connectTimeoutMs = 15000;
    // The whole transfer; 0 means no limit. A request may override it.
    long totalTimeoutMs = 120000;
    // A PEM file of trusted certificate authorities used instead of the
    // system's store; empty for the system's store.
    std::string caFile;
    // Bodies kept in memory larger than this fail the request.
    std::uint64_t maxBodyBytes = 64ull << 20;
    // Downloads to a file larger than this fail the request.
    std::uint64_t maxFileBytes = 2ull << 30;
};

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

// One path segment of an address: every byte but the unreserved letters,
// digits and "-._~" written as %XX, so a "/", "?" or "#" in it cannot change
// the path. "." and ".." stay as they are: names pass the safe-name check first.
std::string PercentEncode(std::string_view segment);

// One part of a multipart form: a file read from disk, or a plain value.
struct FormPart {
    std::string name;
    std::filesystem::path file; // empty for a value part
    std::string value;          // the value of a value part
    std::string fileName;       // sent file name; the file's own name when empty
    std::string contentType;    // "application/octet-stream" for files when empty

    static FormPart File(std::string name, std::filesystem::path path, std::string contentType = {}) {
        FormPart p;
        p.name = std::move(name);
        p.file = std::move(path);
        p.contentType = std::move(contentType);
        return p;
    }
    static FormPart Value(std::string name, std::string value) {
        FormPart p;
        p.name = std::move(name);
        p.value = std::move(value);
        return p;
    }
};

enum class WebResult {
    InProgress,
    Success,
    ConnectionError, // no reply: refused, timed out, certificate refused, aborted, local error
    ProtocolError,   // a reply with a status of 400 or more (or a redirect left unfollowed)
};

class WebRequests;
struct WebCallbacks;

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    enum class Kind { Text, File, Form };

    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest();

    Kind kind() const { return kind_; }
    const std::string& url() const { return url_; }

    bool IsDone() const { return result_ != WebResult::InProgress; }
    WebResult result() const { return result_; }
    bool Succeeded() const { return result_ == WebResult::Success; }
    // The HTTP status of the reply, 0 when none came.
    long responseCode() const { return status_; }
    // The reply body (for a download to a file it stays empty). Also the bytes
    // of a picture fetched with GetBytes.
    const std::string& text() const { return body_; }
    // Empty on success; otherwise says why (curl's text, or the HTTP status line).
    const std::string& error() const { return error_; }

    // 0..1; 1 once done with success. While the size is unknown it stays 0.
    float downloadProgress() const;
    float uploadProgress() const;
    std::uint64_t downloadedBytes() const { return dlNow_; }
    std::uint64_t uploadedBytes() const { return ulNow_; }
    // For a download to a file: where it lands on success.
    const std::filesystem::path& targetFile() const { return target_; }

    // Stops the transfer; the request ends as a connection error "aborted".
    void Abort();

    // co_await request->WhenDone(): resumes in the routine step of the frame
    // in which the pump saw the request finish.
    auto WhenDone() {
        auto self = shared_from_this();
        return WaitUntil([self] { return self->IsDone(); });
    }

private:
    friend class WebRequests;
    friend struct WebCallbacks;
    struct Transfer;
    WebRequest(Kind kind, std::string url);
    void Finish(WebResult result, std::string error);

    Kind kind_;
    std::string url_;
    WebResult result_ = WebResult::InProgress;
    long status_ = 0;
    std::string body_;
    std::string error_;
    std::filesystem::path target_;
    std::uint64_t dlNow_ = 0, dlTotal_ = 0, ulNow_ = 0, ulTotal_ = 0;
    WebRequests* engine_ = nullptr;
    std::unique_ptr<Transfer> transfer_;
};

struct WebRequestOptions {
    WebHeaders headers;
    // Replaces the setting's total time-out for this request (ms, 0 = none).
    std::optional<long> totalTimeoutMs;
    // Fails the transfer when no byte moved for this long (whole seconds, at
    // least one); unset: no such check.
    std::optional<long> stallTimeoutMs;
};

// The engine. Main thread only: requests are made, advanced and read there.
class WebRequests {
public:
    explicit WebRequests(WebSettings settings = {});
    ~WebRequests();
    WebRequests(const WebRequests&) = delete;
    WebRequests& operator=(const WebRequests&) = delete;

    // New settings apply to requests made after the call.
    void SetSettings(WebSettings settings) { settings_ = std::move(settings); }
    const WebSettings& settings() const { return settings_; }

    // GET; the body as text.
    std::shared_ptr<WebRequest> Get(const std::string& url, const WebRequestOptions& options = {});
    // GET of a picture or other binary content, kept in memory.
    std::shared_ptr<WebRequest> GetBytes(const std::string& url, const WebRequestOptions& options = {}) {
        return Get(url, options);
    }
    // GET into a file: written to a temporary file beside it, renamed over the
    // target only when the whole body came with a success status.
    std::shared_ptr<WebRequest> GetToFile(const std::string& url, const std::filesystem::path& target,
                                          const WebRequestOptions& options = {});
    // multipart/form-data POST; the body of the reply as text.
    std::shared_ptr<WebRequest> PostForm(const std::string& url, const std::vector<FormPart>& parts,
                                         const WebRequestOptions& options = {});

    // Advances every transfer without blocking and finishes the completed ones.
    void Update();
    std::size_t ActiveCount() const { return active_.size(); }

private:
    friend class WebRequest;
    std::shared_ptr<WebRequest> Start(std::shared_ptr<WebRequest> request, const WebRequestOptions& options);
    void Remove(WebRequest& request);
    void Complete(WebRequest& request, int curlCode);

    WebSettings settings_;
    void* multi_ = nullptr; // CURLM*
    std::vector<std::shared_ptr<WebRequest>> active_;
};

} // namespace host
