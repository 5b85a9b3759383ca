/*
 * Keeps what the app knows about this device in step with the server: its id, login token, public
 * address, nickname, rights and display mode. Requests leave through NetEvent::SendEvent, whose
 * task ends once the frame is written; the answers arrive later in the listeners joined in Awake.
 * Two in-flight flags and two retry times link both halves: Update starts a step only when its
 * flag is clear and its time has come, and the listeners clear the flag. Registration comes first,
 * and the device record is asked for only after a registration has been confirmed. Login tokens
 * are read asynchronously, with a generation number that discards outdated reads.
 */
#include "net/NetManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "frame/SettingController.h"
#include "host/bridge/HostActivity.h"
#include "host/core/Log.h"
#include "host/net/Reachability.h"
#include "host/prefs/Preferences.h"
#include "host/secrets/CredentialCalls.h"
#include "host/services/Services.h"
#include "host/web/WebRequests.h"
#include "net/AuthManager.h"
#include "net/DeviceInfo.h"
#include "net/NetEvent.h"

namespace Network {
namespace {

// Length in bytes of a UTF-8 white-space character at s[i], 0 when there is none.
// Covers ASCII white space and the Unicode spaces a phone keyboard types
// (no-break, ideographic and the typographic spaces).
std::size_t SpaceAt(const std::string& s, std::size_t i) {
    // Without the cast a signed char would be negative for bytes from 0x80 up, and the comparisons
    // below would never match.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    // Bytes past the end read as 0, which matches none of the tests, so a sequence cut off at the
    // end is not taken for a space.
    auto byte = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (c == 0xC2 && (byte(1) == 0xA0 || byte(1) == 0x85)) return 2;
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3; // U+3000
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3; // U+1680
    // The range 0x80 to 0x8A is U+2000 to U+200A; the other three are U+2028, U+2029 and U+202F.
    if (c == 0xE2 && byte(1) == 0x80 && ((byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF))
        return 3;
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3; // U+205F
    return 0;
}

// The start of the last white-space run that reaches the end of s, or s.size().
std::size_t TrailingSpaceStart(const std::string& s, std::size_t from) {
    // `end` stays just behind the last character that is not white space, while `i` runs on. For
    // "a b " from 0, `end` becomes 1 after "a" and 3 after "b"; the final space moves only `i`, so
    // 3 is returned.
    std::size_t end = from, i = from;
    while (i < s.size()) {
        const std::size_t n = SpaceAt(s, i);
        if (n > 0) {
            i += n;
        } else {
            // Steps over the whole character, lead byte and continuation bytes (10xxxxxx), so
            // SpaceAt is always asked at the start of a character.
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
            end = i;
        }
    }
    return end;
}

// " a b " gives begin 1 and trailing start 4, so substr(1, 3) is "a b". For text of nothing but
// spaces begin reaches s.size(), and the result is "".
std::string Trim(const std::string& s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t n = SpaceAt(s, begin);
        if (n == 0) break;
        begin += n;
    }
    return s.substr(begin, TrailingSpaceStart(s, begin) - begin);
}

// An IPv4 (or IPv6) address as text; anything else (a captive portal's page,
// an error text) must not travel in every request as the device's address.
bool LooksLikeAddress(const std::string& s) {
    // Only the length and the character set are tested; the text is not parsed. One space, one "<"
    // or one letter past "f" is enough to refuse it, which is why the caller trims first.
    if (s.empty() || s.size() > 45) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == ':';
    });
}

// Reads an integer member that must fit an int.
bool ReadInt(const Json& v, int& out) {
    // A number with a fraction part is refused, even 3.0. On each false return `out` keeps its old
    // value.
    if (!v.is_number_integer()) return false;
    // The unsigned case is compared as uint64, because a very large value read as int64 would turn
    // negative and could pass the range test. 3000000000 is above 2147483647 and is refused here.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(u);
        return true;
    }
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(i);
    return true;
}

// A string member; JSON null reads as no value.
bool ReadString(const Json& v, std::optional<std::string>& out) {
    // Null clears `out` and still counts as success, while a value of another type fails and
    // leaves `out` as it was.
    if (v.is_null()) {
        out.reset();
        return true;
    }
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}

// Lets a store call run on by itself (it outlives this component) and logs
// `refusal` if the store refused it.
void ReportRefusal(host::Task<bool> call, std::string refusal) {
    // The lambda captures nothing and takes both values as parameters. Parameters are kept in the
    // coroutine's own frame, whereas captures would be gone with the lambda object when
    // ReportRefusal returns.
    auto report = [](host::Task<bool> call, std::string refusal) -> host::Task<void> {
        if (!co_await call) host::Debug::LogError(refusal);
    };
    auto detached = report(std::move(call), std::move(refusal));
}

// Runs a task to its end, logging a fault instead of leaving it unreported.
host::Routine AwaitLogged(host::Task<void> task, std::string what) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        host::Debug::LogError("NetManager: " + what + " failed: " + e.what());
    }
}

} // namespace

// ---- lifecycle ----

void NetManager::Awake() {
    // The listeners hold a bare `this`, and the events are static and outlive the component, so
    // OnDestroy has to remove all four.
    subCompleted_ = NetEvent::onCompletedEvent.AddListener([this](EventBusType k, const Json& body) { OnCompleted(k, body); });
    subError_ = NetEvent::onErrorEvent.AddListener([this](EventBusType k, const std::string& msg) { OnError(k, msg); });
    subSysError_ = NetEvent::onSysErrorEvent.AddListener(
        [this](EventBusType k, const std::optional<std::string>& text) { OnSysError(k, text); });
    subFailed_ = NetEvent::onRequestFailedEvent.AddListener(
        [this](EventBusType k, const std::string& why) { OnRequestFailed(k, why); });
    // The result may be ignored: when no id can be found yet, DeviceId() tries again at each use.
    GetDeviceId(_deviceId);
}

void NetManager::OnDestroy() {
    NetEvent::onCompletedEvent.RemoveListener(subCompleted_);
    NetEvent::onErrorEvent.RemoveListener(subError_);
    NetEvent::onSysErrorEvent.RemoveListener(subSysError_);
    NetEvent::onRequestFailedEvent.RemoveListener(subFailed_);
    if (Instance == this) Instance = nullptr;
}

void NetManager::Start() { StartCoroutine(StartStep()); }

// A stopped start step must not hold the per-frame registration back.
void NetManager::OnDisable() { startEchoPending_ = false; }

host::Routine NetManager::StartStep() {
    // Comes before the address lookup so that the read is already counted in tokenReads_ when the
    // registration is sent; a request that waits on LoginTokenRead then goes out with the stored
    // token.
    LoadLoginToken();
    try {
        auto fetch = FetchPublicNetIp(true);
        co_await fetch;
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("NetManager: the start-up registration failed: ") + e.what());
    }
    // Reached after success and after a logged fault alike, so Update's registration step is
    // always released once this routine runs to its end.
    startEchoPending_ = false;
}

void NetManager::Update() {
    auto& prefs = host::Preferences::Instance();
    const double now = Now();
    // 1. Registration, until the first one has been confirmed. It waits for the
    // start step's address lookup, which registers by itself when it succeeds.
    if (!prefs.HasKey(UploadedDeviceInfo) && !_networkRequestForDeviceId && !startEchoPending_ &&
        now >= registrationRetryAt_) {
        // Leaving here skips the second step as well, which also needs the network. No flag has
        // been set yet, so the next frame simply tests again.
        if (!InternetReachable()) return;
        // Set before the coroutine starts, so the next frame cannot start a second registration.
        // The listeners clear it when a reply or a failure arrives.
        _networkRequestForDeviceId = true;
        StartCoroutine(Registration());
    }
    // 2. The device record and its follow-ups, until a record has arrived.
    if (!_fetchDeviceInfoSuccessfully && !_networkRequestForDeviceInfo && prefs.HasKey(UploadedDeviceInfo) &&
        now >= recordRetryAt_ && InternetReachable()) {
        // The in-flight flag is not set here but in FetchDeviceInfo, so a fetch started from
        // elsewhere also holds this step back.
        StartCoroutine(DeviceRecordSequence());
    }
}

host::Routine NetManager::Registration() {
    // A fault leaves the in-flight flag set; OnRequestFailed clears it and chooses the next time.
    // registrationStopTold_ keeps the log to one line until a device_add succeeds and resets it.
    try {
        auto upload = UploadDeviceInfo();
        co_await upload;
    } catch (const std::exception& e) {
        // The request layer reports the failure, which re-opens the step later;
        // a request that keeps failing is told once.
        if (!std::exchange(registrationStopTold_, true))
            host::Debug::LogError(std::string("NetManager: device_add could not be sent: ") + e.what());
    }
}

host::Routine NetManager::DeviceRecordSequence() {
    // Logged on a first attempt only; with failures counted, the repeats stay quiet.
    if (recordFailures_ == 0) host::Debug::Log("获取设备相关信息");
    // Each await can outlast the component, so the handle is tested after every one before a
    // member is touched again.
    host::Handle<NetManager> self(this);
    try {
        auto fetch = FetchDeviceInfo();
        // Waits until the request is written, not until the record has arrived. The steps below
        // therefore cannot rely on the record's values.
        co_await fetch;
        if (!self) co_return;
        if (auto* auth = AuthManager::Instance) {
            auto refresh = auth->RefreshAuth();
            co_await refresh;
            if (!self) co_return;
        }
        for (EventBusType kind : {EventBusType::AllowToShowPublishCreationButton, EventBusType::AllowToShowMirrorCreationQrcode,
                                  EventBusType::AllowToShowDeviceIdentityQrcode}) {
            // Looked up afresh in each round, since the request layer may go away during an await.
            // Without it the remaining questions are skipped, but fetchOneCreation is still
            // called.
            NetEvent* net = NetEvent::Instance;
            if (!net) break;
            Json body = Json::object();
            body["device_id"] = DeviceId();
            auto send = net->SendEvent(kind, std::move(body));
            co_await send;
            if (!self) co_return;
        }
        Call(hooks.fetchOneCreation);
    } catch (const std::exception& e) {
        if (!std::exchange(recordStopTold_, true))
            host::Debug::LogError(std::string("NetManager: the start-up requests stopped: ") + e.what());
    }
}

// ---- device id ----

bool NetManager::GetDeviceId(std::string& id) {
    auto& prefs = host::Preferences::Instance();
    // A stored id wins over the hardware values, so the device keeps the same id even if those
    // change later.
    if (prefs.HasKey(kDeviceIdKey)) {
        id = prefs.GetString(kDeviceIdKey);
        return true;
    }
    std::string found = host::Services::hostActivity().getMacAddress();
    if (found.empty()) found = host::SystemInfo::DeviceUniqueIdentifier();
    // With neither a MAC address nor a unique identifier, nothing is stored and `id` is left
    // untouched, so a later call can still succeed.
    if (found.empty()) return false;
    prefs.SetString(kDeviceIdKey, found);
    // A failed write is only logged; the id found is still used in this run.
    if (!prefs.Save()) host::Debug::LogError("NetManager: the device id could not be written to the preference store");
    id = found;
    return true;
}

// Looks again while the id is empty, so the result can still be "" and callers that need one must
// test it. The reference is to the member, not to a copy.
const std::string& NetManager::DeviceId() {
    if (_deviceId.empty()) GetDeviceId(_deviceId);
    return _deviceId;
}

// ---- login token ----

std::string NetManager::LoginTokenKey() const {
    // Each server type has a key of its own, so a token from one server is not read for another.
    // Without a SettingController the type counts as Production; a type with no name here uses its
    // number as the ending.
    const int type = Config::SettingController::Instance ? static_cast<int>(Config::SettingController::Instance->serverType)
                                                          : static_cast<int>(Config::ServerType::Production);
    std::string name;
    if (type == static_cast<int>(Config::ServerType::Test)) name = "Test";
    else if (type == static_cast<int>(Config::ServerType::Production)) name = "Production";
    else name = std::to_string(type);
    return std::string(TuvoLoginToken) + name;
}

void NetManager::LoadLoginToken() {
    // tokenReads_ counts the reads under way, and tokenGeneration_ marks which read may still set
    // LoginToken. Both change before the routine starts, so LoginTokenRead waits from this moment
    // on.
    ++tokenReads_;
    StartCoroutine(ReadLoginToken(LoginTokenKey(), ++tokenGeneration_));
}

host::Routine NetManager::ReadLoginToken(std::string key, unsigned generation) {
    auto read = host::CredentialCalls::Get(key);
    std::optional<std::string> token = co_await read;
    // Something newer has happened since this read began. If it started as generation 1 and
    // SaveLoginToken made it 2 meanwhile, the stored value is discarded and the saved token stays.
    // The count still has to go down, or LoginTokenRead would never end.
    if (generation != tokenGeneration_) {
        --tokenReads_;
        co_return;
    }
    auto& prefs = host::Preferences::Instance();
    // The protected store comes first, then the plain one; with neither, LoginToken is emptied.
    if (token) {
        LoginToken = std::move(token);
    } else if (!prefs.HasKey(key)) {
        LoginToken.reset();
    } else {
        LoginToken = prefs.GetString(key);
    }
    // LoginToken is final for this read, so waiting requests are let go now rather than held until
    // the move below is done.
    --tokenReads_;
    // `token` was moved from above, but a moved-from optional still counts as holding a value, so
    // the test still tells where the token came from.
    if (token || !prefs.HasKey(key)) co_return;
    // A token an older build kept in the plain store moves to the protected
    // one; the plain copy goes only once the protected store holds it.
    host::Handle<NetManager> self(this);
    auto move = host::CredentialCalls::Set(key, *LoginToken);
    const bool moved = co_await move;
    if (!self) co_return;
    if (!moved) {
        host::Debug::LogError("NetManager: the login token could not be moved to the protected store; it stays where it was");
        co_return;
    }
    // Tested again because ClearLoginToken may have deleted the plain copy while the protected
    // store was being written.
    if (prefs.HasKey(key)) {
        prefs.DeleteKey(key);
        if (!prefs.Save()) host::Debug::LogError("NetManager: the preference store could not be written");
    }
}

host::Task<void> NetManager::LoginTokenRead() {
    if (tokenReads_ == 0) co_return;
    host::Handle<NetManager> self(this);
    // The wait also ends when the component is gone, since then nobody would bring the count down
    // to 0. The handle is captured rather than `this`, so the test itself touches nothing that has
    // ended.
    std::function<bool()> read = [self] { return !self || self->tokenReads_ == 0; };
    auto wait = host::WaitUntil(read);
    co_await wait;
}

void NetManager::SaveLoginToken(const std::string& token) {
    // Memory is set first, so the next request uses the new token without waiting for the store.
    LoginToken = token;
    // Makes any read still under way outdated, so it cannot put the old token back.
    ++tokenGeneration_;
    ReportRefusal(host::CredentialCalls::Set(LoginTokenKey(), token),
                  "NetManager: the login token could not be stored; it is kept for this run only");
    MarkGalleryLists();
}

void NetManager::ClearLoginToken() {
    LoginToken.reset();
    ++tokenGeneration_;
    const std::string key = LoginTokenKey();
    ReportRefusal(host::CredentialCalls::Delete(key), "NetManager: the stored login token could not be removed");
    auto& prefs = host::Preferences::Instance();
    // The plain copy must go as well: ReadLoginToken falls back to it and would otherwise bring
    // the cleared login back at the next load.
    if (prefs.HasKey(key)) {
        prefs.DeleteKey(key);
        if (!prefs.Save()) host::Debug::LogError("NetManager: the preference store could not be written");
    }
    MarkGalleryLists();
}

void NetManager::MarkGalleryLists() { Call(hooks.forceRefreshGalleryLists); }

// ---- public address and registration ----

host::Task<void> NetManager::FetchPublicNetIp(bool upload) {
    // Returns without a fault and leaves _ip as it was, as do a failed request and an unusable
    // answer further down.
    if (!InternetReachable()) co_return;
    host::Handle<NetManager> self(this);
    host::WebRequestOptions options;
    // Seconds become whole milliseconds, so 2.5 gives 2500; a negative setting counts as 0.
    options.totalTimeoutMs = static_cast<long>(std::lround(std::max(0.0f, echoTimeout) * 1000));
    auto request = host::Services::web().Get(echoUrl, options);
    co_await request->WhenDone();
    if (!self) co_return;
    if (!request->Succeeded()) {
        host::Debug::LogWarning("NetManager: the public address could not be looked up: " + request->error());
        co_return;
    }
    // The echo ends its text with a line break; the address is what stands before it.
    std::string text = Trim(request->text());
    if (!LooksLikeAddress(text)) {
        host::Debug::LogWarning("NetManager: the address echo did not answer with an address");
        co_return;
    }
    _ip = std::move(text);
    // One registration at a time: a first start may have one under way from the per-frame step.
    if (upload && !DeviceId().empty() && !_networkRequestForDeviceId) {
        // Claims the same flag that Update tests, so the start step and the per-frame step never
        // register side by side.
        _networkRequestForDeviceId = true;
        auto send = UploadDeviceInfo();
        // Awaited so that StartStep keeps startEchoPending_ set until the registration has been
        // written.
        co_await send;
    }
}

host::Task<std::string> NetManager::Ip() {
    // Once found, the address is kept and later calls answer without a request. The lookup passes
    // false, so asking for the address does not also register the device.
    if (_ip.empty()) {
        host::Handle<NetManager> self(this);
        auto fetch = FetchPublicNetIp(false);
        co_await fetch;
        if (!self) co_return std::string("unknown");
    }
    co_return _ip;
}

// Language "zh" and country "CN" give "zh-CN".
std::string NetManager::FetchAreaCodeByPlatform() {
    return host::SystemInfo::LocaleLanguage() + "-" + host::SystemInfo::LocaleCountry();
}

host::Task<void> NetManager::UploadDeviceInfo() {
    // The callers set _networkRequestForDeviceId before they come here. The task ends when
    // device_add has been written; its result arrives in OnCompleted, OnError, OnSysError or
    // OnRequestFailed.
    NetEvent* net = NetEvent::Instance;
    if (!net) {
        host::Debug::LogError("NetManager: there is no request layer to register the device with");
        co_return;
    }
    DeviceInfo info;
    info.Id(DeviceId())
        .DeviceModel(host::SystemInfo::DeviceModel())
        .DeviceName("ANDROID")
        .AreaCode(FetchAreaCodeByPlatform())
        .Os(host::SystemInfo::OperatingSystem());
    auto send = net->SendEvent(EventBusType::DeviceAdd, info.ToJObject());
    co_await send;
}

host::Task<void> NetManager::FetchDeviceInfo() {
    if (!InternetReachable()) co_return;
    NetEvent* net = NetEvent::Instance;
    if (!net) co_return;
    // Set after the early returns, so a fetch that never starts does not block Update's second
    // step.
    _networkRequestForDeviceInfo = true;
    Json body = Json::object();
    body["device_id"] = DeviceId();
    auto send = net->SendEvent(EventBusType::FetchDeviceInfo, std::move(body));
    co_await send;
}

// ---- replies ----

void NetManager::OnCompleted(EventBusType kind, const Json& body) {
    // The events carry replies of every kind, including those to other senders; the kinds not
    // listed fall through to default and are ignored.
    switch (kind) {
    case EventBusType::DeviceAdd: {
        _networkRequestForDeviceId = false;
        if (registrationFailures_ > 0) host::Debug::Log("NetManager: device_add answers again");
        registrationFailures_ = 0;
        registrationStopTold_ = false;
        host::Debug::Log("上传设备信息成功：" + body.dump());
        auto& prefs = host::Preferences::Instance();
        // The start step registers the device again at each start, so the key is written only the
        // first time.
        if (!prefs.HasKey(UploadedDeviceInfo)) {
            prefs.SetInt(UploadedDeviceInfo, 1);
            if (!prefs.Save()) host::Debug::LogError("NetManager: the preference store could not be written");
        }
        break;
    }
    case EventBusType::UpdateDeviceUsername: HandleNicknameReply(true, &body); break;
    case EventBusType::FetchDeviceInfo:
        _networkRequestForDeviceInfo = false;
        if (recordFailures_ > 0) host::Debug::Log("NetManager: fetch_device_info answers again");
        recordFailures_ = 0;
        recordStopTold_ = false;
        // Only a reply with data reaches HandleDeviceRecord, which is what ends the second step of
        // Update.
        if (body.is_object() && body.contains("data") && !body["data"].is_null()) HandleDeviceRecord(body["data"]);
        break;
    case EventBusType::AllowToShowPublishCreationButton:
    case EventBusType::AllowToShowMirrorCreationQrcode:
    case EventBusType::AllowToShowDeviceIdentityQrcode: {
        // The presence test has to come before the lookup: `body` is const, and operator[] for a
        // missing key on a const object is undefined in this JSON library.
        if (!body.is_object() || !body.contains("data")) break;
        const Json& data = body["data"];
        // Only a real boolean is accepted; 1 or "true" is logged and the earlier permission stays
        // in force.
        if (!data.is_object() || !data.contains("allow") || !data["allow"].is_boolean()) {
            host::Debug::LogError("NetManager: the reply to " + std::string(EventBusTypeName(kind)) + " has no boolean \"allow\"");
            break;
        }
        const bool allow = data["allow"].get<bool>();
        // The publish button only stores its value, while the two QR code kinds also ask for the
        // display to be checked again.
        if (kind == EventBusType::AllowToShowPublishCreationButton) {
            AllowToShowPublishButton = allow;
        } else {
            (kind == EventBusType::AllowToShowMirrorCreationQrcode ? AllowToShowMirrorCreationQrcode
                                                                   : AllowToShowDeviceIdentityQrcode) = allow;
            Call(hooks.checkEnterQrcodeShow);
        }
        break;
    }
    default: break;
    }
}

void NetManager::OnError(EventBusType kind, const std::string&) {
    switch (kind) {
    case EventBusType::DeviceAdd:
        _networkRequestForDeviceId = false;
        host::Debug::Log("设备上传失败");
        break;
    // An error reply to a nickname is shown as a duplicate name; the pointer may be null because
    // the failure path does not read the body.
    case EventBusType::UpdateDeviceUsername: HandleNicknameReply(false, nullptr); break;
    case EventBusType::FetchDeviceInfo:
        _networkRequestForDeviceInfo = false;
        Username = "unknown";
        break;
    default: break;
    }
}

void NetManager::OnSysError(EventBusType kind, const std::optional<std::string>&) {
    switch (kind) {
    case EventBusType::DeviceAdd:
        _networkRequestForDeviceId = false;
        host::Debug::Log("设备上传失败");
        break;
    // Unlike OnError, this shows no message and only unlocks the buttons. In the same way a system
    // error on the record leaves Username unchanged.
    case EventBusType::UpdateDeviceUsername: SetNicknameButtonsInteractable(); break;
    case EventBusType::FetchDeviceInfo: _networkRequestForDeviceInfo = false; break;
    default: break;
    }
}

void NetManager::OnRequestFailed(EventBusType kind, const std::string& why) {
    // No reply will come for this request: re-open its step after a pause.
    switch (kind) {
    case EventBusType::DeviceAdd:
        _networkRequestForDeviceId = false;
        // Told once when it starts failing, and once when it answers again.
        if (registrationFailures_ == 0)
            host::Debug::LogWarning("NetManager: device_add got no reply (" + why + "); trying again until it answers");
        // NextRetry raises the counter it is given, so the test for a first failure has to stand
        // before this line.
        registrationRetryAt_ = Now() + NextRetry(registrationFailures_);
        break;
    case EventBusType::FetchDeviceInfo:
        _networkRequestForDeviceInfo = false;
        if (recordFailures_ == 0)
            host::Debug::LogWarning("NetManager: fetch_device_info got no reply (" + why +
                                    "); trying again until it answers");
        recordRetryAt_ = Now() + NextRetry(recordFailures_);
        break;
    case EventBusType::UpdateDeviceUsername:
        // Without a reply the panels would stay locked.
        SetNicknameButtonsInteractable();
        break;
    default: break;
    }
}

void NetManager::HandleDeviceRecord(const Json& data) {
    // Set before any field is checked, so a record with an invalid field is logged once and not
    // fetched again every frame.
    _fetchDeviceInfoSuccessfully = true;
    auto missing = [](const char* key) {
        host::Debug::LogError(std::string("NetManager: the device record has no valid \"") + key + "\"");
    };
    if (!data.is_object()) {
        missing("device_name");
        return;
    }
    // A required field fails when it is absent or of the wrong type. The optional helpers below
    // accept an absent field and keep the old value, but fail on a present one they cannot read.
    auto requiredInt = [&](const char* key, int& out) {
        if (data.contains(key) && ReadInt(data[key], out)) return true;
        missing(key);
        return false;
    };
    auto optionalInt = [&](const char* key, int& out) {
        if (!data.contains(key)) return true;
        if (ReadInt(data[key], out)) return true;
        missing(key);
        return false;
    };
    auto optionalString = [&](const char* key, std::optional<std::string>& out) {
        if (!data.contains(key)) return true;
        if (ReadString(data[key], out)) return true;
        missing(key);
        return false;
    };
    auto requiredBool = [&](const char* key, bool& out) {
        if (data.contains(key) && data[key].is_boolean()) {
            out = data[key].get<bool>();
            return true;
        }
        missing(key);
        return false;
    };

    std::optional<std::string> deviceName;
    // The name waits in a local and reaches Username only at the end, once "valid" is known to be
    // true. Null is allowed here and means no name.
    if (!data.contains("device_name") || !ReadString(data["device_name"], deviceName)) return missing("device_name");
    // The fields are written one by one, and the first invalid one ends the method. Those before
    // it keep their new values, those after it their old ones, so moving a line changes what a
    // partly invalid record does.
    if (!requiredInt("printable_times", PrintableTimes)) return;
    if (!requiredInt("withdraw_amount_down", WithdrawAmountDown)) return;
    if (!requiredInt("withdraw_amount_up", WithdrawAmountUp)) return;

    if (!optionalInt("learning_coins", LearningCoins)) return;
    if (!optionalInt("balance", Balance)) return;
    if (!optionalInt("creation_income", CreationIncome)) return;
    if (!optionalInt("creation_total_income", CreationTotalIncome)) return;
    if (!optionalString("bound_mobile", BoundMobile)) return;
    if (!optionalString("device_id_hash", DeviceIdHash)) return;
    if (!optionalString("device_id", DBDeviceId)) return;

    if (data.contains("use_scene_type")) {
        int sceneType = 0;
        if (!ReadInt(data["use_scene_type"], sceneType)) return missing("use_scene_type");
        // Exactly one mode, or none, is on afterwards; a value such as 0 turns all three off. With
        // pavilion on and type 2 arriving, the first call ends pavilion and shows the tools panel,
        // the second starts blessing and hides it, and the third leaves it hidden.
        SetPavilionMode(sceneType == 1);
        SetBlessingMode(sceneType == 2);
        SetMysteryBoxMode(sceneType == 16);
    }

    if (!requiredBool("valid", IsValid)) return;
    if (!requiredBool("has_shop", HasShop)) return;
    // When the record is not valid the former name stays; the display is told to update in both
    // cases.
    if (IsValid) Username = deviceName;
    Call(hooks.updateUsername);
}

// ---- display modes ----

void NetManager::SetPavilionMode(bool on) {
    // The three setters differ only in the members they name. SetMode reaches the flag and the
    // hooks through these member pointers, so the order here must match the fields of Mode.
    SetMode({&NetManager::_pavilionMode, &NetManagerHooks::generatePavilionPayQrCode, &NetManagerHooks::hidePavilionPayQrcode,
             &NetManagerHooks::clearPavilionModels},
            on);
}

void NetManager::SetBlessingMode(bool on) {
    SetMode({&NetManager::_blessingMode, &NetManagerHooks::generateBlessingPayQrCode, &NetManagerHooks::hideBlessingPayQrcode,
             &NetManagerHooks::clearBlessingModels},
            on);
}

void NetManager::SetMysteryBoxMode(bool on) {
    SetMode({&NetManager::_mysteryBoxMode, &NetManagerHooks::generateMysteryBoxPayQrCode,
             &NetManagerHooks::hideMysteryBoxPayQrcode, &NetManagerHooks::clearMysteryBoxModels},
            on);
}

void NetManager::SetMode(const Mode& mode, bool on) {
    bool& field = this->*mode.field;
    // Work is done only on a change. Setting a mode to the value it already has, as a repeated
    // device record does, only sends the tools panel state again.
    if (!field && on) {
        Call(hooks.newCreation);
        Call(hooks.*mode.generatePay);
    } else if (field && !on) {
        Call(hooks.*mode.clearModels);
        Call(hooks.*mode.hidePay);
        if (auto* auth = AuthManager::Instance) {
            // Started, not awaited.
            StartCoroutine(AwaitLogged(auth->RefreshAuth(), "refreshing the rights"));
        }
        MarkGalleryLists();
    }
    // Reads the flags as they will be after this call: `field` still has its old value, so `on`
    // stands in for it. With only pavilion on and `on` false, anyOn is false and the panel is
    // shown.
    auto after = [&](bool NetManager::*m) { return m == mode.field ? on : this->*m; };
    const bool anyOn = after(&NetManager::_pavilionMode) || after(&NetManager::_blessingMode) || after(&NetManager::_mysteryBoxMode);
    if (hooks.setToolsPanelActive) hooks.setToolsPanelActive(!anyOn);
    // Written last, so the hooks called above still see the old mode.
    field = on;
}

// ---- nickname panels ----

void NetManager::UpdateDeviceUsername() {
    // _isLoading stays set until SendNickname has waited out its interval, so repeated presses in
    // that time are ignored.
    if (_isLoading) return;
    // A missing input field is treated like an empty one and ends in the same "InputError" tip.
    const std::string text = Trim(nicknameInput ? nicknameInput->text() : std::string());
    if (text.empty()) {
        if (hooks.tipError) hooks.tipError("InputError");
        return;
    }
    if (updateNicknameButton) updateNicknameButton->interactable = false;
    _isLoading = true;
    StartCoroutine(SendNickname(text, true));
}

void NetManager::ModifyDeviceUsername() {
    const std::string text = Trim(nicknameFixedInput ? nicknameFixedInput->text() : std::string());
    if (text.empty()) {
        if (hooks.tipError) hooks.tipError("InputError");
        return;
    }
    // This panel does not use _isLoading; its disabled button is what holds back a second press
    // until SetNicknameButtonsInteractable enables it.
    if (updateNicknameFixedButton) updateNicknameFixedButton->interactable = false;
    StartCoroutine(SendNickname(text, false));
}

host::Routine NetManager::SendNickname(std::string text, bool firstPanel) {
    // Stays false in three cases: no request layer, no network, or a fault from SendEvent. In each
    // of them the buttons are unlocked here instead of by a reply.
    bool sent = false;
    // The network is asked first because SendEvent ends normally when offline, and the request
    // would then wrongly count as sent.
    if (NetEvent* net = NetEvent::Instance; net && net->NetworkAvailable()) {
        Json body = Json::object();
        body["device_id"] = DeviceId();
        body["device_name"] = text;
        try {
            auto send = net->SendEvent(EventBusType::UpdateDeviceUsername, std::move(body));
            co_await send;
            sent = true;
        } catch (const std::exception& e) {
            host::Debug::LogError(std::string("NetManager: the nickname could not be sent: ") + e.what());
        }
    }
    // Nothing went out, so no reply will unlock the panels.
    if (!sent) SetNicknameButtonsInteractable();
    if (firstPanel) {
        // The pause begins after the attempt to send and does not depend on the reply, so the
        // first panel can stay closed to new input for a while after its button is enabled again.
        co_await host::WaitSeconds(networkRequestInterval);
        _isLoading = false;
    }
}

void NetManager::HandleNicknameReply(bool success, const Json* body) {
    // Done before the result is looked at, so a refused name can be corrected and sent again; in
    // that case the panels also stay open.
    SetNicknameButtonsInteractable();
    if (!success) {
        if (hooks.tipError) hooks.tipError("DuplicateNickname");
        return;
    }
    IsValid = true;
    if (body && body->is_object() && body->contains("data")) {
        const Json& data = (*body)["data"];
        // A string is taken as it is, without quotes; any other value becomes its JSON text, so
        // the number 5 gives "5".
        Username = data.is_string() ? data.get<std::string>() : data.dump();
        Call(hooks.updateUsername);
    }
    // Both panels send the same kind of request and the reply does not say which one asked, so
    // both are closed. The buttons are unlocked together for the same reason.
    if (nicknameSettingPanel) nicknameSettingPanel->gameObject().SetActive(false);
    if (nicknameSettingFixedPanel) nicknameSettingFixedPanel->gameObject().SetActive(false);
}

void NetManager::SetNicknameButtonsInteractable() {
    if (updateNicknameButton) updateNicknameButton->interactable = true;
    if (updateNicknameFixedButton) updateNicknameFixedButton->interactable = true;
}

// ---- helpers ----

bool NetManager::InternetReachable() const {
    return host::Services::reachability().InternetReachability() != host::Reachability::NotReachable;
}

// The one clock for both retry times and for the comparisons in Update; the values must not be
// mixed with another time source.
double NetManager::Now() const { return scene().time().realtimeSinceStartup; }

double NetManager::NextRetry(int& failures) const {
    // The wait doubles with each failure up to a limit. With retryInterval 5 and maxRetryInterval
    // 60 it runs 5, 10, 20, 40, 60, 60. The limit is never below the base, so a maximum set too
    // small gives a constant wait of retryInterval, and a negative interval counts as 0. Capping
    // the exponent at 30 keeps the power finite.
    const double base = std::max(0.0f, retryInterval);
    const double wait = std::min<double>(std::max(base, static_cast<double>(maxRetryInterval)),
                                         base * std::pow(2.0, std::min(failures, 30)));
    // Counted after the wait is worked out, so the first failure waits the plain base. OnCompleted
    // sets the counter back to 0.
    ++failures;
    return wait;
}

} // namespace Network
