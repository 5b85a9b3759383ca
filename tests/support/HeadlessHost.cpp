/*
 * Backs tests with a throwaway data directory, a log sink and a scene that advances when a test
 * steps it. The fixture points the global data path and preferences at its own directory before it
 * builds the scene, so the scene starts from known settings. The manual clock outlives a scene
 * reset.
 */
#include "support/HeadlessHost.h"

#include <random>

#include "host/core/Files.h"
#include "host/prefs/Preferences.h"

namespace tuvo::test {

TempDir::TempDir() {
    std::random_device rd;
    // The process id and a random number keep test programs that run side by side out of each
    // other's directories.
    path_ = std::filesystem::temp_directory_path() /
            ("tuvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

LogCapture::LogCapture() {
    // The sink holds this, so the old one must be back before the object dies, and nested captures
    // have to end in reverse order.
    previous_ = host::Debug::SetSink([this](host::LogLevel, std::string_view line) { lines_.emplace_back(line); });
}

LogCapture::~LogCapture() { host::Debug::SetSink(std::move(previous_)); }

bool LogCapture::Contains(const std::string& part) const {
    for (auto& l : lines_)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

HeadlessHost::HeadlessHost() : clock_(std::make_shared<host::ManualClock>()) {
    host::Paths::SetPersistentDataPath(data_.path());
    host::Preferences::Reopen(host::Preferences::DefaultFile());
    // Tests start as a returning user: terms agreed, tutorial seen. Tests of
    // the first start call FirstStart().
    host::Preferences::Instance().SetInt("tuvo_use_term_agree", 1);
    host::Preferences::Instance().SetString("GuideHelp", "2024-01-01 00:00:00");
    scene_ = std::make_unique<host::Scene>(clock_);
}

HeadlessHost::~HeadlessHost() { scene_.reset(); }

void HeadlessHost::FirstStart() {
    host::Preferences::Instance().DeleteKey("tuvo_use_term_agree");
    host::Preferences::Instance().DeleteKey("GuideHelp");
    host::Preferences::Instance().Save();
}

void HeadlessHost::Step(double dt) {
    clock_->Advance(dt);
    scene_->RunFrame();
}

void HeadlessHost::StepFrames(int n, double dt) {
    for (int i = 0; i < n; ++i) Step(dt);
}

void HeadlessHost::ResetScene() {
    scene_.reset();
    scene_ = std::make_unique<host::Scene>(clock_);
}

} // namespace tuvo::test
