/*
 * Runs the web request engine end to end against HTTPS peers on loopback. The fixture builds an
 * engine that trusts its peer's certificate authority, registers it with Services and adds a pump
 * to a headless scene. A test makes a request, steps frames until it is done, then checks its
 * result, status, error and body, and often what the peer received or which files are on disk.
 * Settings live in the shared engine, so a test that changes them affects the requests it makes
 * afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "host/core/Files.h"
#include "host/core/Task.h"
#include "host/services/Services.h"
#include "host/web/WebRequestPump.h"
#include "host/web/WebRequests.h"
#include "support/HeadlessHost.h"
#include "support/HttpsPeer.h"

using namespace host;
namespace fs = std::filesystem;

namespace {

// A scene with the pump, and the process-wide engine trusting the peer's CA.
class Web : public tuvo::test::HeadlessHost {
protected:
    // The base host and the peer member are constructed before this body runs, so the scene and
    // the CA file are ready to use here.
    Web() {
        WebSettings s;
        s.caFile = peer.caFile().string();
        s.connectTimeoutMs = 5000;
        s.totalTimeoutMs = 20000;
        engine = std::make_shared<WebRequests>(s);
        Services::SetWeb(engine);
        scene().CreateGameObject("web")->AddComponent<WebRequestPump>();
        scene().Load();
        Step();
    }
    // This body runs before the members are destroyed, so the process-wide registration is cleared
    // while the fixture's own engine pointer is still held.
    ~Web() override { Services::SetWeb(nullptr); }

    // Steps frames (on real time, for the sockets) until the request is done.
    void RunUntilDone(const std::shared_ptr<WebRequest>& r, const std::function<void()>& eachFrame = {}) {
        // The 15 s limit is shorter than the fixture's 20 s total time-out, so a stuck request
        // fails here first. eachFrame also runs after the step that finishes the request, so it
        // sees the final state; it does not run at all if the request was done beforehand. The
        // ASSERT leaves only this helper, and the calling test carries on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!r->IsDone() && std::chrono::steady_clock::now() < deadline) {
            Step();
            if (eachFrame) eachFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(r->IsDone()) << "request to " << r->url() << " did not finish";
    }

    // Directory iteration has no defined order; sorting lets callers compare with an exact list.
    std::vector<std::string> FilesIn(const fs::path& dir) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before engine, so it is constructed first and destroyed last: the fixture drops its
    // engine while the peer still exists.
    tuvo::test::HttpsPeer peer;
    std::shared_ptr<WebRequests> engine;
};

// The coroutine keeps its own copy of the shared pointer, but resumedOn, frame and s stay
// references. The caller's variables must therefore outlive the task, which the test ensures by
// declaring them before it.
Task<void> AwaitEcho(std::shared_ptr<WebRequest> r, std::thread::id& resumedOn, long& frame, const Scene& s) {
    co_await r->WhenDone();
    resumedOn = std::this_thread::get_id();
    frame = s.time().frameCount;
}

TEST_F(Web, EchoTextArrivesAsSentAndTheAwaitingTaskResumesOnTheMainThread) {
    peer.SetEchoText("198.51.100.23\n");
    auto r = Services::web().Get(peer.Url("/"));
    std::thread::id resumedOn;
    long frame = -1;
    const long started = scene().time().frameCount;
    Task<void> t = AwaitEcho(r, resumedOn, frame, scene());
    EXPECT_FALSE(t.Done()) << "the request is not done in the frame it was made";
    RunUntilDone(r);
    // RunUntilDone stops on the frame that finishes the request; one more step gives the awaiting
    // task its turn.
    Step();
    ASSERT_TRUE(t.Done());
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_GT(frame, started);
    EXPECT_EQ(r->result(), WebResult::Success);
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->text(), "198.51.100.23\n") << "the reply is not trimmed";
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(engine->ActiveCount(), 0u);
}

TEST_F(Web, CertificatesAreVerified) {
    struct Case {
        const char* what;
        std::string caFile;
        // Null means the case uses the fixture's own peer.
        std::unique_ptr<tuvo::test::HttpsPeer> other; // a peer whose certificate names another host
    };
    // The unique_ptr makes Case move-only, so the list is filled with push_back; an initializer
    // list would need to copy its elements.
    std::vector<Case> cases;
    cases.push_back({"the peer's authority is not in the system's store", "", nullptr});
    cases.push_back({"the certificate names another host", "",
                     std::make_unique<tuvo::test::HttpsPeer>("DNS:other.example")});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        tuvo::test::HttpsPeer* target = c.other ? c.other.get() : &peer;
        // A fresh settings object also drops the fixture's CA file, which would otherwise make its
        // peer acceptable.
        WebSettings s;
        // The second case trusts the other peer's own authority, so the host name is the only
        // thing left to reject.
        s.caFile = c.other ? c.other->caFile().string() : c.caFile;
        engine->SetSettings(s);
        auto r = engine->Get(target->Url("/"));
        RunUntilDone(r);
        EXPECT_EQ(r->result(), WebResult::ConnectionError);
        EXPECT_EQ(r->responseCode(), 0);
        EXPECT_TRUE(r->text().empty());
        EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
        EXPECT_EQ(target->Requests("/"), 0) << "no request crossed the refused connection";
    }
}

TEST_F(Web, DownloadToFileShowsProgressAndRenamesOnlyOnSuccess) {
    // 614400 bytes. The check for progress strictly between 0 and 1 needs the transfer to span
    // more than one frame.
    const std::size_t size = 600 * 1024;
    const fs::path dir = dataDir() / "cache";
    const fs::path target = dir / "creation.zip";
    auto r = engine->GetToFile(peer.Url("/files/" + std::to_string(size)), target);
    std::vector<float> seen;
    RunUntilDone(r, [&] {
        seen.push_back(r->downloadProgress());
        // The callback also runs on the finishing frame, when the target may rightly exist, so the
        // check is limited to unfinished requests.
        if (!r->IsDone()) {
            EXPECT_FALSE(fs::exists(target)) << "the target appears only when complete";
        }
    });
    ASSERT_EQ(r->result(), WebResult::Success) << r->error();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "progress never goes back";
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0.0f && p < 1.0f; }))
        << "progress was seen between the ends";
    EXPECT_EQ(r->downloadProgress(), 1.0f);
    EXPECT_EQ(r->downloadedBytes(), size);
    // Comparing inside EXPECT_TRUE keeps 614400 bytes of content out of a failure message.
    EXPECT_TRUE(ReadFile(target) == tuvo::test::HttpsPeer::FileBytes(size)) << "the file differs from what was sent";
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"creation.zip"}) << "no temporary file is left";
}

TEST_F(Web, AFailedDownloadLeavesTheOldFileAndNoTemporaryFile) {
    const fs::path dir = dataDir() / "cache";
    const fs::path target = dir / "thumb.png";
    struct Case {
        const char* what;
        std::string path;
        std::uint64_t maxFileBytes;
        WebResult result;
        const char* errorPart;
    };
    // The first two cases allow 1 << 30 bytes, so size cannot be what fails them; the third asks
    // for 100000 bytes against a limit of 50000.
    const Case cases[] = {
        {"the connection drops half way", "/cut/200000", 1 << 30, WebResult::ConnectionError, ""},
        {"the server fails", "/error", 1 << 30, WebResult::ProtocolError, "500"},
        {"the file is larger than allowed", "/files/100000", 50000, WebResult::ConnectionError, "larger than 50000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, so every case starts from the same old content.
        ASSERT_TRUE(WriteFileAtomic(target, "old picture"));
        // Starting from the current settings keeps the trusted CA and the time-outs; only the file
        // limit changes.
        WebSettings s = engine->settings();
        s.maxFileBytes = c.maxFileBytes;
        engine->SetSettings(s);
        auto r = engine->GetToFile(peer.Url(c.path), target);
        RunUntilDone(r);
        EXPECT_EQ(r->result(), c.result);
        EXPECT_NE(r->error().find(c.errorPart), std::string::npos) << r->error();
        EXPECT_TRUE(ReadFile(target) == "old picture") << "the old file was replaced";
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"thumb.png"});
    }
}

TEST_F(Web, MultipartUploadCarriesTheFilesAndHeaders) {
    const fs::path package = dataDir() / "0f3c.es.zip";
    const fs::path shot = dataDir() / "screen.png";
    const std::string packageBytes = tuvo::test::HttpsPeer::FileBytes(300 * 1024);
    // The explicit length keeps the embedded zero bytes; without it the string would end after 8
    // bytes. The 15 covers the 14 bytes written out plus the literal's terminating zero.
    const std::string shotBytes("\x89PNG\r\n\x1a\n\0\0data", 15);
    ASSERT_TRUE(WriteFileAtomic(package, packageBytes));
    ASSERT_TRUE(WriteFileAtomic(shot, shotBytes));
    peer.SetUploadReply("mirror:abc");

    WebRequestOptions o;
    o.headers = {{"Device-Id", "dev-1"}, {"Token", ""}, {"Creation-Info", "小房子 \"v2\""}};
    auto r = engine->PostForm(peer.Url("/upload"), {FormPart::File("files[]", package), FormPart::File("files[]", shot, "image/png")}, o);
    float last = 0;
    bool monotonic = true;
    RunUntilDone(r, [&] {
        // Once a drop is seen the flag stays false, whatever later frames report.
        monotonic = monotonic && r->uploadProgress() >= last;
        last = r->uploadProgress();
    });
    ASSERT_EQ(r->result(), WebResult::Success) << r->error();
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(r->uploadProgress(), 1.0f);
    // The part headers and boundaries count too, so the total must exceed the 307200 + 15 bytes of
    // file content.
    EXPECT_GT(r->uploadedBytes(), packageBytes.size() + shotBytes.size());
    EXPECT_EQ(r->text(), "mirror:abc");

    auto ups = peer.uploads();
    ASSERT_EQ(ups.size(), 1u);
    auto& up = ups[0];
    EXPECT_EQ(up.headers["Device-Id"], "dev-1");
    EXPECT_EQ(up.headers["Creation-Info"], "小房子 \"v2\"");
    ASSERT_EQ(up.parts.size(), 2u);
    // Sorting by file name makes the indexed checks below independent of the order in which the
    // parts are listed; "0f3c.es.zip" comes before "screen.png".
    std::sort(up.parts.begin(), up.parts.end(), [](auto& a, auto& b) { return a.fileName < b.fileName; });
    EXPECT_EQ(up.parts[0].name, "files[]");
    EXPECT_EQ(up.parts[0].fileName, "0f3c.es.zip");
    // No type was given for this part, so this is the default.
    EXPECT_EQ(up.parts[0].contentType, "application/octet-stream");
    EXPECT_TRUE(up.parts[0].content == packageBytes);
    EXPECT_EQ(up.parts[1].name, "files[]");
    EXPECT_EQ(up.parts[1].fileName, "screen.png");
    EXPECT_EQ(up.parts[1].contentType, "image/png");
    EXPECT_TRUE(up.parts[1].content == shotBytes);
}

TEST_F(Web, AnEmptyHeaderValueIsStillSent) {
    // Uses the fixture peer's certificates, so the engine already trusts this server without a
    // change of settings.
    tuvo::test::RawHttpsCapture raw(peer.certificates());
    const fs::path package = dataDir() / "p.es.zip";
    ASSERT_TRUE(WriteFileAtomic(package, "zip-bytes"));
    WebRequestOptions o;
    o.headers = {{"Device-Id", "dev-1"}, {"Token", ""}};
    auto r = engine->PostForm(raw.Url("/standard/mirror"), {FormPart::File("files[]", package)}, o);
    RunUntilDone(r);
    ASSERT_EQ(r->result(), WebResult::Success) << r->error();
    auto sent = raw.requests();
    ASSERT_EQ(sent.size(), 1u);
    const std::string& wire = sent[0];
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // request line as a prefix.
    EXPECT_EQ(wire.rfind("POST /standard/mirror HTTP/1.1\r\n", 0), 0u) << wire;
    EXPECT_NE(wire.find("\r\nDevice-Id: dev-1\r\n"), std::string::npos);
    // HTTP allows optional space after the colon, so both spellings of an empty value pass.
    EXPECT_TRUE(wire.find("\r\nToken:\r\n") != std::string::npos || wire.find("\r\nToken: \r\n") != std::string::npos)
        << wire;
    EXPECT_NE(wire.find("Content-Disposition: form-data; name=\"files[]\"; filename=\"p.es.zip\""), std::string::npos);
    // The blank line ends the part's headers, and the final line break belongs to the boundary
    // that follows, not to the file.
    EXPECT_NE(wire.find("\r\n\r\nzip-bytes\r\n"), std::string::npos);
    // An Expect header would ask the server for an interim reply before the body is sent.
    EXPECT_EQ(wire.find("Expect:"), std::string::npos);
}

TEST_F(Web, BadRequestsFailAtOnceAndSendNothing) {
    const fs::path present = dataDir() / "a.zip";
    ASSERT_TRUE(WriteFileAtomic(present, "zip"));
    struct Case {
        const char* what;
        std::vector<FormPart> parts;
        WebHeaders headers;
        const char* errorPart;
    };
    // The two header cases name a file that exists, so only the header can be the cause of
    // failure. If sent as it stands, the Token value would begin a header line of its own.
    const Case cases[] = {
        {"a file that is not there", {FormPart::File("files[]", dataDir() / "missing.zip")}, {{"Device-Id", "d"}}, "missing.zip"},
        {"a header value with a line break", {FormPart::File("files[]", present)}, {{"Token", "t\r\nX-Admin: 1"}}, "line breaks"},
        {"a header name with a colon", {FormPart::File("files[]", present)}, {{"Device-Id: x", "1"}}, "invalid header name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WebRequestOptions o;
        o.headers = c.headers;
        auto r = engine->PostForm(peer.Url("/upload"), c.parts, o);
        // Checked with no frame stepped in between: the request must already be done when PostForm
        // returns.
        EXPECT_TRUE(r->IsDone());
        EXPECT_EQ(r->result(), WebResult::ConnectionError);
        EXPECT_NE(r->error().find(c.errorPart), std::string::npos) << r->error();
    }
    // A few frames give a request sent by mistake the chance to show up before the peer's count is
    // read.
    StepFrames(3);
    EXPECT_EQ(peer.Requests("/upload"), 0);
    EXPECT_EQ(engine->ActiveCount(), 0u);
}

TEST_F(Web, ErrorsOfTheServerAndOfTheConnection) {
    // A loopback port that nobody listens on.
    int closedPort = 0;
    {
        // Lives just long enough to yield a port number; the end of the block destroys it before
        // that port is used in a URL.
        tuvo::test::HttpsPeer gone;
        closedPort = gone.port();
    }
    struct Case {
        const char* what;
        std::string url;
        std::optional<long> timeoutMs;
        WebResult result;
        long status;
        const char* errorPart;
        const char* body;
    };
    // "onnect" matches either capitalisation of the word. The redirect case keeps the 302 it
    // received, although the result is a connection error because the next hop is refused.
    const Case cases[] = {
        {"a server error keeps its body", peer.Url("/error"), {}, WebResult::ProtocolError, 500, "500", "boom"},
        {"a slow reply hits the time-out", peer.Url("/slow"), 300, WebResult::ConnectionError, 0, "timed out", ""},
        {"nobody listens", "https://127.0.0.1:" + std::to_string(closedPort) + "/", {}, WebResult::ConnectionError, 0, "onnect", ""},
        {"plain http is refused", "http://127.0.0.1:" + std::to_string(peer.port()) + "/", {}, WebResult::ConnectionError, 0, "http", ""},
        {"a redirect to plain http is refused", peer.Url("/to-http"), {}, WebResult::ConnectionError, 302, "http", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WebRequestOptions o;
        o.totalTimeoutMs = c.timeoutMs;
        const auto started = std::chrono::steady_clock::now();
        auto r = engine->Get(c.url, o);
        RunUntilDone(r);
        EXPECT_EQ(r->result(), c.result);
        EXPECT_EQ(r->responseCode(), c.status);
        EXPECT_NE(r->error().find(c.errorPart), std::string::npos) << r->error();
        EXPECT_EQ(r->text(), c.body);
        // Four seconds is below the fixture's 5 s connect time-out, so a closed port has to fail
        // by itself and not by waiting that out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    }
    EXPECT_EQ(peer.Requests("/"), 0) << "the plain http request never reached the peer's root";
}

TEST_F(Web, TheTimeOutSettingAppliesToNewRequests) {
    WebSettings s = engine->settings();
    // The limit comes from the engine's settings here, with no per-request option as in the 300 ms
    // case above.
    s.totalTimeoutMs = 250;
    engine->SetSettings(s);
    auto r = engine->Get(peer.Url("/slow"));
    RunUntilDone(r);
    EXPECT_EQ(r->result(), WebResult::ConnectionError);
    EXPECT_NE(r->error().find("timed out"), std::string::npos) << r->error();
}

TEST_F(Web, RepliesLargerThanTheLimitFail) {
    WebSettings s = engine->settings();
    s.maxBodyBytes = 1000;
    engine->SetSettings(s);
    auto r = engine->GetBytes(peer.Url("/files/5000"));
    RunUntilDone(r);
    EXPECT_EQ(r->result(), WebResult::ConnectionError);
    EXPECT_NE(r->error().find("larger than 1000"), std::string::npos) << r->error();

    // Exactly 1000 bytes passes, so the limit is inclusive, and the engine still serves requests
    // after one has failed.
    auto ok = engine->GetBytes(peer.Url("/files/1000"));
    RunUntilDone(ok);
    EXPECT_EQ(ok->result(), WebResult::Success);
    EXPECT_TRUE(ok->text() == tuvo::test::HttpsPeer::FileBytes(1000));
}

// Sets the flag whatever the outcome, so waking after an abort counts as well.
Task<void> AwaitAny(std::shared_ptr<WebRequest> r, bool& resumed) {
    co_await r->WhenDone();
    resumed = true;
}

TEST_F(Web, AbortingOrDroppingTheEngineEndsRequestsAndWakesTheirAwaiters) {
    auto r = engine->Get(peer.Url("/slow"));
    bool resumed = false;
    Task<void> t = AwaitAny(r, resumed);
    StepFrames(2);
    r->Abort();
    // Abort finishes the request at once, without a frame; the awaiting task is checked only after
    // the next step.
    EXPECT_TRUE(r->IsDone());
    EXPECT_EQ(r->error(), "aborted");
    Step();
    EXPECT_TRUE(resumed);
    EXPECT_EQ(engine->ActiveCount(), 0u);

    const fs::path target = dataDir() / "never.zip";
    auto pending = engine->GetToFile(peer.Url("/slow"), target);
    auto text = engine->Get(peer.Url("/slow"));
    StepFrames(2);
    // The registration and the fixture's pointer are both released, so that neither keeps the
    // engine alive.
    Services::SetWeb(nullptr);
    engine.reset();
    // The test's own shared pointers keep the requests readable after the engine is gone.
    EXPECT_TRUE(pending->IsDone());
    EXPECT_TRUE(text->IsDone());
    EXPECT_EQ(text->result(), WebResult::ConnectionError);
    EXPECT_FALSE(fs::exists(target));
    for (auto& name : FilesIn(dataDir())) EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
}

} // namespace
