/*
 * Sends one creation to the server as a multipart form POST and follows it frame by frame to a
 * single outcome. The builder functions at the end fill a CreationUpload for one variant, and Run
 * takes it by value, reads form, print order and device from the upload's own readers or from the
 * live controllers, then gathers files and headers. A refusal at any of those steps ends the
 * upload before a request exists. Concurrent uploads share one progress bar through the running_
 * count, so the bar is hidden by whichever upload finds itself the last one counted.
 */
#include "collections/CreationUpload.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include <openssl/evp.h>

#include "frame/SettingController.h"
#include "frame/TipsController.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/services/Services.h"
#include "net/NetManager.h"
#include "net/ServerSettings.h"
#include "shop/ShopController.h"
#include "store/GalleryController.h"
#include "store/ScreenShotCapture.h"

namespace Gallery::Components {

namespace fs = std::filesystem;
using Common::LocalizedType;

namespace {

std::string DecimalText(std::int64_t v) { return std::to_string(v); }

// True for an empty string as well, since all_of holds over no characters. The range from tab to
// carriage return takes in line feed, vertical tab and form feed.
bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// A control character in a header sent as plain text could end the header
// line or smuggle another one.
bool HasControl(const std::string& s) {
    // The unsigned char parameter matters: with a signed char, UTF-8 bytes from 0x80 up would be
    // negative and count as below 0x20. Tabs are refused along with line breaks.
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// The file can be opened for reading now.
bool Readable(const std::string& path, std::string& why) {
    // The error_code overload turns a failed lookup into false instead of an exception.
    // Directories are turned away here because opening one as a stream can succeed on some
    // platforms.
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        why = "not a readable file: " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    return true;
}

// Without a network manager the defaults of UploadDevice stay, and UploadHeaders still builds its
// headers from them.
UploadDevice CurrentDevice() {
    UploadDevice d;
    if (auto* net = Network::NetManager::Instance) {
        d.deviceId = net->DeviceId();
        d.loginToken = net->LoginToken;
        d.username = net->Username;
    }
    return d;
}

UploadFormValues CurrentUploadForm() {
    if (auto* shop = Shop::ShopController::Instance) return shop->UploadFormValues();
    return {};
}

// Needs both the shop and its hook; with either one unset the order is a default one.
PrintOrderValues CurrentPrintOrder() {
    if (auto* shop = Shop::ShopController::Instance)
        if (shop->hooks.readPrintOrderForm) return shop->hooks.readPrintOrderForm();
    return {};
}

void TipError(LocalizedType type) {
    if (auto* tips = Common::TipsController::Instance) tips->TipError(type, Common::Align::Center, 1);
}

} // namespace

// Base64 makes four characters of each started group of three bytes: 5 bytes give 4 * ((5 + 2) /
// 3) = 8. EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator,
// so the size needs no extra byte. The output holds no line breaks, which lets free text travel in
// a header.
std::string EncodeBase64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

// to_chars ignores the locale, so the decimal separator is a point on every machine: 0.1 becomes
// "0.10". The longest finite float in this form has a sign, 39 digits, the point and two decimals,
// 43 characters in all, which fits the buffer.
std::string FormatFixed2(float value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) return "0.00";
    return std::string(buf, end);
}

// Only the printable variant has two messages, chosen by exportStl; the other three share the
// general one.
Common::LocalizedType CreationUpload::FailureTip() const {
    if (variant == UploadVariant::Printable)
        return exportStl ? LocalizedType::ExportStlFailed : LocalizedType::ShareCreationFailed;
    return LocalizedType::UploadFailed;
}

Network::Collection CreationUpload::CollectionOf() const {
    switch (variant) {
    case UploadVariant::Component: return Network::Collection::Component;
    case UploadVariant::Demand: return Network::Collection::Demand;
    case UploadVariant::Printable: return Network::Collection::PrintableCreation;
    case UploadVariant::Library: return Network::Collection::Library;
    }
    return Network::Collection::Component;
}

// Fails by returning nullopt with the reason in why. That string must be empty on entry, because
// any text in it at the end counts as a refusal. Headers whose text is Base64 or made from numbers
// are added directly, while raw strings go through plain.
std::optional<host::WebHeaders> UploadHeaders(const CreationUpload& upload, const UploadDevice& device,
                                              const UploadFormValues& form, const PrintOrderValues& print,
                                              int recordVersion, int screenShotModifiedVersion, std::string& why) {
    host::WebHeaders h;
    auto plain = [&](const char* name, const std::string& value) {
        // Only the first offending header is named; the value is still appended, but the whole
        // list is dropped at the end.
        if (HasControl(value)) {
            if (why.empty()) why = std::string("the header \"") + name + "\" holds a control character";
        }
        h.emplace_back(name, value);
    };
    // A missing or blank token is sent as an empty Token header rather than left out.
    const std::string token = device.loginToken && !Blank(*device.loginToken) ? *device.loginToken : std::string();
    plain("Device-Id", device.deviceId);
    plain("Token", token);
    const std::string deviceName = EncodeBase64(device.username.value_or(""));
    // Shared by the three variants that carry the upload form. Blank info and subject leave their
    // headers out, while the price is sent even when it is zero.
    auto infoAndPrice = [&] {
        h.emplace_back("Device-Name", deviceName);
        if (!Blank(form.info)) h.emplace_back("Creation-Info", EncodeBase64(form.info));
        if (!Blank(form.subject)) h.emplace_back("Creation-Subject", EncodeBase64(form.subject));
        h.emplace_back("Creation-Price", DecimalText(form.price));
    };
    switch (upload.variant) {
    case UploadVariant::Component:
        h.emplace_back("Classification-Id", DecimalText(upload.classificationId));
        infoAndPrice();
        break;
    case UploadVariant::Demand:
        h.emplace_back("Demand-Id", DecimalText(upload.demandId));
        infoAndPrice();
        break;
    case UploadVariant::Library:
        infoAndPrice();
        // With the fallback threshold of 5 that Run uses when there are no settings, a record of
        // version 5 gets the header and one of version 4 does not.
        if (recordVersion >= screenShotModifiedVersion) h.emplace_back("Transparent", "true");
        break;
    case UploadVariant::Printable: {
        h.emplace_back("Express-Address", EncodeBase64(print.expressAddress));
        h.emplace_back("Express-Recipient", EncodeBase64(print.expressRecipient));
        plain("Express-Phone", print.expressPhone);
        // An STL export keeps the three Spec headers but sends them empty, so the set of header
        // names is the same for both printable kinds.
        const bool stl = upload.exportStl;
        h.emplace_back("Spec-Size", stl ? std::string() : DecimalText(print.printSize));
        h.emplace_back("Spec-Accuracy", stl ? std::string() : FormatFixed2(print.printAccuracy));
        h.emplace_back("Spec-Post-Processing", stl ? std::string() : DecimalText(print.postProcessingIndex));
        // A target set on the upload itself wins over the one chosen in the print order form.
        plain("Target-Device-Id", !upload.targetDeviceId.empty() ? upload.targetDeviceId : print.printTargetDeviceId);
        h.emplace_back("Creation-From", "Local");
        h.emplace_back("Record", stl ? "True" : "False");
        h.emplace_back("Device-Name", deviceName);
        break;
    }
    }
    if (!why.empty()) return std::nullopt;
    return h;
}

// Works out paths only; whether the creation file and the screenshot can be read is checked later
// by Run. On failure it returns nullopt with the reason in why.
std::optional<LibraryFiles> LocateLibraryFiles(const Creation::Model::SaveModel& record, std::string& why) {
    // The id becomes part of a file name below, so it is checked before any path is built from it.
    if (auto reason = host::UnsafeNameReason(record.id)) {
        why = "the record's id is not a file name: " + *reason;
        return std::nullopt;
    }
    auto* gallery = GalleryController::Instance;
    const std::string stem = record.id + ".es";
    LibraryFiles files;
    files.creationFileName = stem + (gallery ? gallery->suffix : std::string(".creation"));
    fs::path dir, shotDir;
    // Local records live in the gallery's own folders, the others carry their folders with them.
    if (record.Type == GalleryType::Local) {
        dir = gallery ? gallery->SaveDirectory : std::string();
        shotDir = gallery ? gallery->ScreenshotDirectory() : std::string();
    } else {
        dir = record.Location();
        shotDir = record.ImageCachePath;
    }
    auto creation = host::SafeChildPath(dir, files.creationFileName);
    auto shot = host::SafeChildPath(shotDir, record.fullFileName);
    if (!creation || !shot) {
        why = "the record's file names are not file names";
        return std::nullopt;
    }
    files.creationFile = creation->string();
    files.screenshot = shot->string();
    std::error_code ec;
    // Side files are matched by prefix and ending. For the id "a1", "a1.es-x.dat" is taken;
    // "a1.es-.dat" is not, because the length test wants at least one character between the prefix
    // "a1.es-" and ".dat".
    const std::string prefix = stem + "-";
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".dat") == 0 && entry.is_regular_file(ec))
            files.sideFiles.push_back(entry.path().string());
    }
    // A folder that cannot be opened yields an empty loop and sets ec, which tells it apart from a
    // record that simply has no side files.
    if (ec) {
        why = "cannot list " + dir.string() + ": " + ec.message();
        return std::nullopt;
    }
    // Directory order is whatever the file system gives; a fixed order keeps uploads repeatable.
    std::sort(files.sideFiles.begin(), files.sideFiles.end());
    return files;
}

// Only a JSON object whose "success" is the boolean false counts as a refusal. The parser is told
// not to throw, so a body that is not JSON gives false here, as does a missing "success" or one of
// another type such as 0.
bool IsFailureBody(const std::string& body) {
    auto json = Network::Json::parse(body, nullptr, false);
    if (!json.is_object()) return false;
    auto it = json.find("success");
    return it != json.end() && it->is_boolean() && !it->get<bool>();
}

host::Routine CreationUpload::Run(CreationUpload upload) {
    // Whatever way the routine ends (an outcome, or stopped from outside), the
    // clean-up runs once and the last running upload hides the bar.
    struct Ending {
        // A reference is enough because upload is a by-value parameter kept in the coroutine's
        // frame, which outlives this local.
        CreationUpload& upload;
        std::shared_ptr<host::WebRequest> request;
        bool started = false, ended = false;
        void Fail(const std::string& why) {
            host::Debug::LogWarning("the creation upload failed: " + why);
            // The bar is stopped before End, since End lowers running_ and the test for 1 means
            // that this upload is the last one counted.
            if (auto* tips = Common::TipsController::Instance; tips && running_ == 1) tips->StopProgressBar();
            TipError(upload.FailureTip());
            End();
        }
        void Succeed(const std::string& body) {
            if (auto* tips = Common::TipsController::Instance; tips && running_ == 1) tips->StopProgressBar();
            // The success action runs before End, so it comes ahead of callback, which runs after
            // failures too.
            if (upload.completable) upload.completable(body);
            End();
        }
        void End() {
            if (ended) return;
            // Set before anything else so that a second call, such as the one the destructor would
            // lead to, does nothing.
            ended = true;
            if (request && !request->IsDone()) request->Abort();
            request.reset();
            // Takes back only what this upload added; one that ends before being counted leaves
            // the others' count alone.
            if (started) --running_;
            if (upload.callback) upload.callback();
        }
        ~Ending() {
            if (!ended) Fail("the upload was stopped before it ended");
        }
    } ending{upload};

    // The values are read once, before the first wait, so edits made in the form while the upload
    // runs do not reach it.
    const UploadFormValues form = upload.readUploadForm ? upload.readUploadForm() : CurrentUploadForm();
    const PrintOrderValues print = upload.variant == UploadVariant::Printable
                                       ? (upload.readPrintOrder ? upload.readPrintOrder() : CurrentPrintOrder())
                                       : PrintOrderValues{};
    const UploadDevice device = upload.readDevice ? upload.readDevice() : CurrentDevice();
    auto* settings = Config::SettingController::Instance;
    const int recordVersion = upload.saveModel ? upload.saveModel->Version() : 0;
    const int modifiedVersion = settings ? settings->screenShotModifiedVersion : 5;

    if (auto* tips = Common::TipsController::Instance) tips->StartProgressBar();
    // Raised together with started, with no wait in between, so the count and the flag agree
    // whenever End runs. The failures below come after this point and therefore also hide the bar.
    ++running_;
    ending.started = true;

    std::vector<host::FormPart> parts;
    std::string why;
    if (upload.variant == UploadVariant::Library) {
        if (!upload.saveModel) {
            ending.Fail("no record to upload");
            co_return;
        }
        auto files = LocateLibraryFiles(*upload.saveModel, why);
        if (!files) {
            ending.Fail(why);
            co_return;
        }
        // The creation file goes first, then the screenshot, then the sorted side files, all under
        // the one field name.
        parts.push_back(host::FormPart::File("files[]", files->creationFile));
        parts.back().fileName = files->creationFileName;
        parts.push_back(host::FormPart::File("files[]", files->screenshot));
        for (auto& side : files->sideFiles) parts.push_back(host::FormPart::File("files[]", side));
    } else {
        parts.push_back(host::FormPart::File("files[]", upload.zipFile));
        parts.push_back(host::FormPart::File("files[]", upload.screenshot));
    }
    // Every part is tried before the request is made, so one unreadable file stops the upload with
    // nothing sent.
    for (const auto& part : parts) {
        if (!Readable(part.file.string(), why)) {
            ending.Fail(why);
            co_return;
        }
    }
    auto headers = UploadHeaders(upload, device, form, print, recordVersion, modifiedVersion, why);
    if (!headers) {
        ending.Fail(why);
        co_return;
    }
    const int serverType = settings ? static_cast<int>(settings->serverType) : Network::kServerTypeProduction;
    const std::string url = Network::NetRequestConfig::UploadUrl(upload.CollectionOf(), serverType);
    host::WebRequestOptions options;
    options.headers = std::move(*headers);
    // No time-out of its own: a large package on a slow line takes what it takes.
    options.totalTimeoutMs = 0;
    // Held in ending rather than in a local, so that stopping the routine during a wait aborts a
    // transfer still under way.
    ending.request = host::Services::web().PostForm(url, parts, options);

    for (;;) {
        // This second share keeps the request alive while its outcome is handled, as End lets go
        // of the one in ending.
        auto request = ending.request;
        if (!request->IsDone()) {
            if (auto* tips = Common::TipsController::Instance; tips && running_ >= 1)
                tips->UpdateProgressBar(request->uploadProgress());
            co_await host::NextFrame();
            continue;
        }
        // The transport and HTTP result is judged first; a reply that arrived well can still be a
        // refusal in its body. Without an error text the status code stands in, as in "HTTP status
        // 500".
        if (!request->Succeeded()) {
            ending.Fail(request->error().empty() ? "HTTP status " + std::to_string(request->responseCode())
                                                 : request->error());
        } else if (IsFailureBody(request->text())) {
            ending.Fail("the server refused the upload: " + request->text());
        } else {
            ending.Succeed(request->text());
        }
        co_return;
    }
}

namespace {

// The component and demand uploads send a package and take a success action without the reply.
CreationUpload PackageUpload(UploadVariant variant, std::string zipFile, std::string screenshot,
                             std::function<void()> callback, std::function<void()> completable) {
    CreationUpload u;
    u.variant = variant;
    u.zipFile = std::move(zipFile);
    u.screenshot = std::move(screenshot);
    u.callback = std::move(callback);
    // The wrapper is made only for a set action: wrapping an empty one would give a function that
    // tests as set in Succeed and throws when called.
    if (completable) u.completable = [c = std::move(completable)](const std::string&) { c(); };
    return u;
}

} // namespace

CreationUpload ComponentUpload(std::string zipFile, std::string screenshot, int classificationId,
                               std::function<void()> callback, std::function<void()> completable) {
    CreationUpload u = PackageUpload(UploadVariant::Component, std::move(zipFile), std::move(screenshot),
                                     std::move(callback), std::move(completable));
    u.classificationId = classificationId;
    return u;
}

// The demand id travels in a header of its own, in the place where a component upload sends its
// classification id.
CreationUpload DemandUpload(std::string zipFile, std::string screenshot, std::int64_t demandId,
                            std::function<void()> callback, std::function<void()> completable) {
    CreationUpload u = PackageUpload(UploadVariant::Demand, std::move(zipFile), std::move(screenshot),
                                     std::move(callback), std::move(completable));
    u.demandId = demandId;
    return u;
}

// Unlike the other builders, this one passes the success action through unwrapped, so it receives
// the server's reply text.
CreationUpload PrintableUpload(std::string zipFile, std::string screenshot, bool exportStl, std::string targetDeviceId,
                               std::function<void()> callback, std::function<void(const std::string&)> completable) {
    CreationUpload u;
    u.variant = UploadVariant::Printable;
    u.zipFile = std::move(zipFile);
    u.screenshot = std::move(screenshot);
    u.exportStl = exportStl;
    u.targetDeviceId = std::move(targetDeviceId);
    u.callback = std::move(callback);
    u.completable = std::move(completable);
    return u;
}

// Takes no file paths, because Run derives them from the record, and sets no callback, so End has
// nothing to call.
CreationUpload LibraryUpload(Creation::Model::SaveModel saveModel, std::function<void()> completable) {
    CreationUpload u;
    u.variant = UploadVariant::Library;
    u.saveModel = std::move(saveModel);
    if (completable) u.completable = [c = std::move(completable)](const std::string&) { c(); };
    return u;
}

} // namespace Gallery::Components
