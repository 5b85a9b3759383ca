/*
 * Runs HTTPS transfers on a curl multi handle, without blocking the frame. Get, GetToFile and
 * PostForm prepare a request and its Transfer, then Start checks it, sets the curl options and
 * puts it in active_. Update moves the transfers on: curl calls back into WebCallbacks for body,
 * header and progress data, and Complete turns each end into a result. A request that cannot start
 * is still returned, already finished with an error, so callers handle one kind of failure. Finish
 * releases the Transfer, so the handle must leave the multi handle before it.
 */
#include "host/web/WebRequests.h"

#include "host/core/ReservedHost.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include "host/core/Guid.h"

namespace host {
namespace fs = std::filesystem;

namespace {

// Several engines may be built, but curl's global set-up runs once, before the first multi handle
// is made.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    // strchr also matches the terminating zero of its list, so a zero byte has to be excluded
    // separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// A header that could split the request or smuggle another header is refused.
std::string CheckHeader(const std::string& name, const std::string& value) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); }))
        return "invalid header name \"" + name + "\"";
    // The explicit length 3 keeps the zero byte in the search set; without it the string would end
    // after "\n". A zero would also cut the line short, as curl takes it as a C string.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return "invalid value of header \"" + name + "\": line breaks are not allowed";
    return {};
}

} // namespace

// Bytes are read as unsigned so that c >> 4 stays within 0 to 15 for values above 127. A "/" is
// 0x2F, which gives hex[2] and hex[15], so "a/b" becomes "a%2Fb".
std::string PercentEncode(std::string_view segment) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Owns what one transfer needs while it runs. curl keeps plain pointers to the header list, the
// form and errorBuffer, so they have to live as long as the easy handle.
struct WebRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::FILE* out = nullptr;
    fs::path tempFile;
    std::uint64_t limit = 0;
    std::uint64_t received = 0; // body bytes taken so far
    bool tooLarge = false;
    bool writeFailed = false;
    std::string statusLine;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still refers to the headers and the form. The file is
    // closed before it is removed; a tempFile that is still set means the download was not
    // completed.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        if (mime) curl_mime_free(mime);
        if (out) std::fclose(out);
        if (!tempFile.empty()) {
            std::error_code ec;
            fs::remove(tempFile, ec);
        }
    }
};

// libcurl's callbacks, given the request as their user pointer.
struct WebCallbacks {
    static size_t Body(char* data, size_t size, size_t count, void* user) {
        auto& r = *static_cast<WebRequest*>(user);
        auto& t = *r.transfer_;
        const size_t n = size * count;
        // The check comes before the write, so a body of exactly limit bytes passes and one byte
        // more fails. The flag lets Complete name the reason, since curl reports just a write
        // error.
        if (t.received + n > t.limit) {
            t.tooLarge = true;
            return 0; // makes curl stop with a write error
        }
        if (t.out) {
            if (std::fwrite(data, 1, n, t.out) != n) {
                t.writeFailed = true;
                return 0;
            }
        } else {
            r.body_.append(data, n);
        }
        t.received += n;
        return n;
    }
    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto& t = *static_cast<WebRequest*>(user)->transfer_;
        const size_t n = size * count;
        // curl passes one header line per call and counts status lines among them. "HTTP/1.1 404
        // Not Found" is kept without its line end and later serves as the error text.
        if (n > 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            std::string line(data, n);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            t.statusLine = std::move(line); // the last one wins after redirects
        }
        return n;
    }
    static int Progress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
        auto& r = *static_cast<WebRequest*>(user);
        // Negative values are raised to 0 first, as the cast to unsigned would turn them into huge
        // sizes. Returning 0 lets the transfer go on; another value could make curl abort it.
        r.dlTotal_ = static_cast<std::uint64_t>(std::max<curl_off_t>(0, dlTotal));
        r.dlNow_ = static_cast<std::uint64_t>(std::max<curl_off_t>(0, dlNow));
        r.ulTotal_ = static_cast<std::uint64_t>(std::max<curl_off_t>(0, ulTotal));
        r.ulNow_ = static_cast<std::uint64_t>(std::max<curl_off_t>(0, ulNow));
        return 0;
    }
};

// ---- WebRequest ----

WebRequest::WebRequest(Kind kind, std::string url) : kind_(kind), url_(std::move(url)) {}
WebRequest::~WebRequest() = default;

// Success is tested first, so a reply whose size was never announced still ends at 1. Otherwise
// 512 of 2048 bytes give 0.25; the cap covers a byte count that has passed the announced total.
float WebRequest::downloadProgress() const {
    if (result_ == WebResult::Success) return 1.0f;
    if (dlTotal_ == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(dlNow_) / static_cast<double>(dlTotal_)));
}

float WebRequest::uploadProgress() const {
    if (result_ == WebResult::Success) return 1.0f;
    if (ulTotal_ == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(ulNow_) / static_cast<double>(ulTotal_)));
}

// A finished request keeps its result. The local reference is needed because Remove drops the
// engine's, which may be the last one, and Finish still has to run on this object.
void WebRequest::Abort() {
    if (IsDone()) return;
    auto keep = shared_from_this();
    if (engine_) engine_->Remove(*this);
    Finish(WebResult::ConnectionError, "aborted");
}

// Destroying the Transfer frees the curl handle and deletes a leftover temporary file, so
// references into it are invalid afterwards. Setting result_ to anything but InProgress is what
// makes IsDone true.
void WebRequest::Finish(WebResult result, std::string error) {
    transfer_.reset();
    engine_ = nullptr;
    result_ = result;
    error_ = std::move(error);
}

// ---- WebRequests ----

WebRequests::WebRequests(WebSettings settings) : settings_(std::move(settings)) {
    GlobalInit();
    multi_ = curl_multi_init();
}

// Callers may hold requests longer than the engine lives. Each is detached and finished here,
// which clears its engine_ pointer, so a later Abort does not reach a destroyed engine. The multi
// handle goes last, once no easy handle is attached.
WebRequests::~WebRequests() {
    auto active = std::move(active_);
    active_.clear();
    for (auto& r : active) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), r->transfer_->easy);
        r->Finish(WebResult::ConnectionError, "aborted");
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::shared_ptr<WebRequest> WebRequests::Get(const std::string& url, const WebRequestOptions& options) {
    // The constructor is private, so make_shared cannot be used here. The limit is copied into the
    // Transfer, which keeps later setting changes away from this request.
    std::shared_ptr<WebRequest> r(new WebRequest(WebRequest::Kind::Text, url));
    r->transfer_ = std::make_unique<WebRequest::Transfer>();
    r->transfer_->limit = settings_.maxBodyBytes;
    return Start(std::move(r), options);
}

std::shared_ptr<WebRequest> WebRequests::GetToFile(const std::string& url, const fs::path& target,
                                                   const WebRequestOptions& options) {
    std::shared_ptr<WebRequest> r(new WebRequest(WebRequest::Kind::File, url));
    r->target_ = target;
    r->transfer_ = std::make_unique<WebRequest::Transfer>();
    auto& t = *r->transfer_;
    t.limit = settings_.maxFileBytes;
    if (target.empty() || !target.has_filename()) {
        r->Finish(WebResult::ConnectionError, "no target file given");
        return r;
    }
    std::error_code ec;
    // An error here is not reported by itself; if the folder is missing, opening the file below
    // fails and ends the request.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The temporary file sits in the target's own folder so that the final rename stays within one
    // file system. The "x" mode refuses to open a file that already exists.
    t.tempFile = target.parent_path() / (target.filename().string() + ".part-" + NewGuid());
    t.out = std::fopen(t.tempFile.c_str(), "wbx");
    if (!t.out) {
        // No file was created by this request, so the name is cleared to keep the Transfer's
        // destructor from deleting one that belongs to something else.
        t.tempFile.clear();
        r->Finish(WebResult::ConnectionError, "cannot create a file beside " + target.string());
        return r;
    }
    return Start(std::move(r), options);
}

std::shared_ptr<WebRequest> WebRequests::PostForm(const std::string& url, const std::vector<FormPart>& parts,
                                                  const WebRequestOptions& options) {
    std::shared_ptr<WebRequest> r(new WebRequest(WebRequest::Kind::Form, url));
    r->transfer_ = std::make_unique<WebRequest::Transfer>();
    auto& t = *r->transfer_;
    t.limit = settings_.maxBodyBytes;
    // A form is built for a particular easy handle, so the handle is made here and Start reuses
    // it. Leaving early on a bad part frees both through Finish.
    t.easy = curl_easy_init();
    t.mime = curl_mime_init(t.easy);
    for (const auto& part : parts) {
        curl_mimepart* p = curl_mime_addpart(t.mime);
        curl_mime_name(p, part.name.c_str());
        // A part with a file path is sent as a file, even if value is set too. The value is passed
        // with its length, so it may contain zero bytes.
        if (part.file.empty()) {
            curl_mime_data(p, part.value.data(), part.value.size());
            if (!part.contentType.empty()) curl_mime_type(p, part.contentType.c_str());
            continue;
        }
        std::error_code ec;
        if (!fs::is_regular_file(part.file, ec)) {
            r->Finish(WebResult::ConnectionError, "cannot read " + part.file.string());
            return r;
        }
        // curl reads the file while the transfer runs, so it must stay in place until the request
        // is done. This call also sets a sent name from the path, which is why curl_mime_filename
        // has to follow it.
        if (curl_mime_filedata(p, part.file.c_str()) != CURLE_OK) {
            r->Finish(WebResult::ConnectionError, "cannot read " + part.file.string());
            return r;
        }
        const std::string sentName = part.fileName.empty() ? part.file.filename().string() : part.fileName;
        curl_mime_filename(p, sentName.c_str());
        curl_mime_type(p, part.contentType.empty() ? "application/octet-stream" : part.contentType.c_str());
    }
    return Start(std::move(r), options);
}

// Expects a Transfer with its limit set. Until the handle is added to the multi handle, each
// failure just finishes the request, and nothing has to be taken out of active_.
std::shared_ptr<WebRequest> WebRequests::Start(std::shared_ptr<WebRequest> r, const WebRequestOptions& options) {
    auto& t = *r->transfer_;
    for (const auto& [name, value] : options.headers) {
        if (auto problem = CheckHeader(name, value); !problem.empty()) {
            r->Finish(WebResult::ConnectionError, problem);
            return r;
        }
        // "Name;" is curl's way to send a header with an empty value ("Name:" would drop it).
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.headers = curl_slist_append(t.headers, line.c_str());
    }
    // Bodies go out at once, without waiting for a "100 Continue".
    t.headers = curl_slist_append(t.headers, "Expect:");

    {
        // An unconfigured address fails here, without a name lookup.
        std::string hostName;
        if (CURLU* u = curl_url()) {
            char* h = nullptr;
            if (curl_url_set(u, CURLUPART_URL, r->url_.c_str(), 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
                hostName = h;
                curl_free(h);
            }
            curl_url_cleanup(u);
        }
        if (IsReservedInvalidHost(hostName)) {
            r->Finish(WebResult::ConnectionError, "no server configured (" + hostName + ")");
            return r;
        }
    }
    if (!t.easy) t.easy = curl_easy_init();
    CURL* e = t.easy;
    WebRequest* self = r.get();
    curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    // One more redirect than this ends the transfer with a curl error, which becomes a
    // ConnectionError.
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name; line by line with the peer
    // check, both have to hold.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!settings_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs.value_or(settings_.totalTimeoutMs));
    if (options.stallTimeoutMs) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // curl counts in whole seconds, so milliseconds are rounded up: 1500 becomes 2, and 0 is
        // raised to 1, because a time of 0 would switch the check off.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, (*options.stallTimeoutMs + 999) / 1000));
    }
    // Keeps curl from using signals for time-outs, which do not mix with a program that has
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "tuvo/1");
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebCallbacks::Body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, self);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebCallbacks::Header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, self);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &WebCallbacks::Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, self);
    // A raw pointer that Update reads back to find the request of a finished handle. It keeps
    // nothing alive; the entry in active_ does that while the transfer runs.
    curl_easy_setopt(e, CURLOPT_PRIVATE, self);
    if (t.mime) curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);

    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        r->Finish(WebResult::ConnectionError, "the request could not be started");
        return r;
    }
    // Set only once the transfer is attached, so Abort asks the engine to remove just what it
    // really holds.
    r->engine_ = this;
    active_.push_back(r);
    return r;
}

// Detaches the handle without freeing it; Finish does that later. Erasing may drop the last
// reference, so callers hold their own while they go on using the request.
void WebRequests::Remove(WebRequest& request) {
    if (request.transfer_ && request.transfer_->easy)
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), request.transfer_->easy);
    std::erase_if(active_, [&](const std::shared_ptr<WebRequest>& r) { return r.get() == &request; });
}

void WebRequests::Update() {
    if (active_.empty()) return;
    auto* m = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebRequest* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &r);
        // The result code is read out before the call, because Complete removes the handle and
        // that invalidates msg.
        if (r) Complete(*r, static_cast<int>(msg->data.result));
    }
}

// Everything needed from the easy handle and the Transfer is read before Finish destroys them.
void WebRequests::Complete(WebRequest& r, int code) {
    auto keep = r.shared_from_this();
    auto& t = *r.transfer_;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status_ = status;
    r.dlNow_ = std::max(r.dlNow_, t.received); // the last progress report may lag the last write
    Remove(r);

    WebResult result = WebResult::Success;
    std::string error;
    if (code != CURLE_OK) {
        result = WebResult::ConnectionError;
        // Both flags are tested before curl's own text, which would describe either case merely as
        // a failed write.
        if (t.tooLarge)
            error = "the reply is larger than " + std::to_string(t.limit) + " bytes";
        else if (t.writeFailed)
            error = "cannot write " + r.target_.string();
        else
            error = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(static_cast<CURLcode>(code));
    } else if (status >= 300 || status < 200) {
        result = WebResult::ProtocolError;
        error = t.statusLine.empty() ? "HTTP " + std::to_string(status) : t.statusLine;
    }

    if (t.out) {
        // Buffered bytes may reach the disk only now, so a full disk can first show up here. Both
        // calls run whatever the first returns, and clearing out prevents a second close in the
        // destructor.
        const bool flushed = std::fflush(t.out) == 0;
        const bool closed = std::fclose(t.out) == 0;
        t.out = nullptr;
        if (result == WebResult::Success) {
            std::error_code ec;
            // The rename replaces an existing target in one step, and it happens only after the
            // complete file is closed. On any failure the old target stays as it was.
            if (flushed && closed) fs::rename(t.tempFile, r.target_, ec);
            if (!flushed || !closed || ec) {
                result = WebResult::ConnectionError;
                error = "cannot write " + r.target_.string();
            } else {
                t.tempFile.clear(); // renamed: nothing left to remove
            }
        }
    }
    r.Finish(result, std::move(error)); // removes a temporary file that was not renamed
}

} // namespace host
