// The voice track through SDL's disk driver, and the share-video flow with
// its MP4 and GIF files read back by ffprobe, on the whole program scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "animation/AudioDataSaver.h"
#include "animation/KeyframeController.h"
#include "animation/RecordController.h"
#include "animation/ShareController.h"
#include "animation/VideoController.h"
#include "app/AnimationAssembly.h"
#include "app/SceneAssembly.h"
#include "app/StoreAssembly.h"
#include "app/ToolBar.h"
#include "app/VideoAssembly.h"
#include "host/audio/Audio.h"
#include "host/core/Files.h"
#include "host/core/Screen.h"
#include "host/input/Input.h"
#include "host/ui/Widgets.h"
#include "scene/AudioClipSample.h"
#include "scene/PlayerController.h"
#include "store/GalleryController.h"
#include "support/FakeMedia.h"
#include "support/ProgramShapes.h"
#include "support/FakeServices.h"
#include "support/GlFixture.h"
#include "../store/StoreScene.h"

namespace tuvo::test {
namespace {

namespace fs = std::filesystem;
using Animation::AudioDataSaver;
using Animation::RecordController;
using Animation::ShareController;
using Animation::VideoController;
using Animation::VideoState;
using Decoration::Video::AudioClipSample;
using host::Vector2;

// The sine peaks at 0.5 and the second term adds at most 0.006, so the signal stays well inside -1
// to 1. It depends on the index alone, so samples can be compared exactly with what was written.
std::vector<float> Signal(int n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f) + 0.001f * static_cast<float>(i % 7);
    return v;
}

// Bare floats in the machine's byte order, with no header, as the disk driver reads them.
void WriteRaw(const fs::path& p, const std::vector<float>& v) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
}

// A missing file gives an empty list. The division drops an unfinished float at the end, so 10
// bytes give 2 values; that matters while the output device is still writing the file.
std::vector<float> ReadRaw(const fs::path& p) {
    auto bytes = host::ReadFile(p);
    std::vector<float> v;
    if (!bytes) return v;
    v.resize(bytes->size() / sizeof(float));
    std::memcpy(v.data(), bytes->data(), v.size() * sizeof(float));
    return v;
}

// A missing or unreadable track becomes a default sample, so a test fails on its own checks
// instead of on an empty optional.
AudioClipSample ReadTrack(const fs::path& p) {
    auto bytes = host::ReadFile(p);
    if (!bytes) return {};
    auto r = AudioClipSample::FromBytes(*bytes);
    return r ? *r : AudioClipSample{};
}

// ffprobe's answer about a file as JSON (null when it cannot read it).
nlohmann::json Probe(const fs::path& file, const std::string& entries) {
    // The quotes keep a path with spaces in one piece, and error output is dropped so that only
    // JSON reaches the parser.
    const std::string cmd = "ffprobe -v error " + entries + " -of json '" + file.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    // Exceptions are off: empty or broken output gives a discarded value, which is why callers ask
    // is_object() before reading members.
    return nlohmann::json::parse(out, nullptr, false);
}

// The ending includes its dot, as extension() returns it. With the error code a missing folder
// gives an empty list instead of an exception.
std::vector<fs::path> FilesEnding(const fs::path& dir, const std::string& ending) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ending) out.push_back(e.path());
    return out;
}

// The whole program on two clocks. Scene time moves only in Frames, through a manual clock, while
// the audio devices run in real time on their own thread. A test therefore uses FramesUntil for
// what the scene does and WaitReal for what the devices do.
class VoiceVideo : public GlHost {
protected:
    // The disk driver's pause per buffer; -1 plays and records in real time.
    virtual int AudioDelay() const { return -1; }
    void SetUp() override {
        GlHost::SetUp();
        // The base may skip or fail the test, and a return from its SetUp does not stop this one,
        // so the rest must not run without a renderer.
        if (IsSkipped() || HasFatalFailure()) return;
        // Audio files, screen size, graphics, share sheet and gallery are all in place before the
        // application is built and started, so it meets the test doubles from its first frame.
        UseDiskAudio(dataDir() / "in.raw", dataDir() / "out.raw", AudioDelay());
        WriteRaw(dataDir() / "in.raw", input_);
        host::Input::Reset();
        host::Screen::SetSize(1080, 2340);
        graphics_ = std::make_unique<TestGraphics>(renderer());
        host::render::Graphics::SetCurrent(graphics_.get());
        share_ = std::make_shared<RecordingShareSheet>();
        host::ShareSheet::Set(share_);
        gallery_ = std::make_shared<FolderPhotoGallery>(dataDir() / "Videos");
        host::PhotoGallery::Set(gallery_);
        app_ = tuvo::app::BuildApplication({}, clock_);
        ASSERT_TRUE(app_);
        // A quarter of the 1080 by 2340 screen in each direction, so the picture keeps its
        // proportions.
        app_->scene().SetRenderer([this] { renderer().RenderScene(app_->scene(), 270, 585); });
        tuvo::app::StartApplication(*app_);
        tuvo::test::AddPaletteShapes(app_->scene()); // a fresh start is an empty root
        Frames(3);
        video_ = VideoController::Instance;
        ASSERT_TRUE(video_ && video_->audioSource.Get());
    }
    // The application goes first, while the graphics and services it uses are still set. The
    // global pointers are cleared next, before the fixture's members they refer to are destroyed.
    // After a skipped SetUp app_ is null and the reset does nothing.
    void TearDown() override {
        app_.reset();
        host::ShareSheet::Set(nullptr);
        host::PhotoGallery::Set(nullptr);
        host::render::Graphics::SetCurrent(nullptr);
        host::Input::Reset();
    }
    // One frame is a fiftieth of a second of scene time, however long it really takes: 25 frames
    // are half a second.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(1.0 / 50);
            app_->scene().RunFrame();
        }
    }
    // The condition is checked before each frame and once more after the last. The default 600
    // frames are 12 seconds of scene time.
    bool FramesUntil(const std::function<bool()>& done, int n = 600) {
        for (int i = 0; i < n; ++i) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
    // Waits in real time (the audio devices run on their own thread).
    // Generous: on a loaded machine the audio thread can fall far behind.
    static bool WaitReal(const std::function<bool()>& done, double seconds = 30) {
        // No frame runs in here, so the animation stands still while the audio thread goes on.
        // RecordVoice relies on that.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Inactive objects are found too; tests read activeSelf() on a hidden panel through this.
    host::GameObject* Find(const std::string& name) {
        for (auto& r : app_->scene().roots())
            if (auto* f = FindDeep(*r, name)) return f;
        return nullptr;
    }
    // Corners 0 and 2 are opposite each other, so their mean is the middle.
    static Vector2 Centre(host::GameObject& go) {
        Vector2 c[4];
        host::ui::RectOf(go)->GetScreenCorners(c);
        return (c[0] + c[2]) * 0.5f;
    }
    // The finger stays down for one frame so that the press is seen before the release. The 25
    // frames after it give the tap's effects half a second of scene time.
    void Tap(host::GameObject& go) {
        const Vector2 p = Centre(go);
        host::Input::FingerDown(0, p);
        Frames(1);
        host::Input::FingerUp(0, p);
        Frames(25);
    }
    void Tap(const std::string& name) {
        auto* go = Find(name);
        // A failed ASSERT leaves only this helper, not the test that called it. The name in the
        // message tells which tap went wrong.
        ASSERT_NE(go, nullptr) << name;
        ASSERT_TRUE(go->activeInHierarchy()) << name;
        Tap(*go);
    }
    // Two snapshots half a second apart, the model moved between them.
    void TwoSnapshots() {
        // The start button is tapped only when it is showing, so the helper also works once that
        // screen is gone.
        if (auto* start = Find(tuvo::app::kLetDoItButton); start && start->activeInHierarchy()) Tap(*start);
        Tap(tuvo::app::ToolToggleName(Manual::ToolOperationType::Animation, true));
        Frames(2);
        ASSERT_TRUE(Find("AnimationPanel")->activeInHierarchy());
        auto* timeline = Animation::KeyframeController::Instance;
        // A tap on an empty slot stores the model as it stands, so the shape has to move between
        // the two taps for the animation to show a change.
        Tap(timeline->Slot(0)->gameObject());
        host::Transform* shape = Basic::PlayerController::Instance->ModelTransform()->GetChild(0);
        shape->SetLocalPosition(shape->localPosition() + host::Vector3(2, 0, 0));
        Tap(timeline->Slot(1)->gameObject());
        ASSERT_TRUE(video_->CanPlay());
    }
    // Records the voice while the animation plays; the microphone hears `heard` samples first.
    void RecordVoice(int heard) {
        video_->RecordAudio();
        ASSERT_TRUE(FramesUntil([&] { return video_->Status == VideoState::AudioRecording; }));
        // The microphone is given its samples while no frames run. If frames ran here, the short
        // animation could end, and the recording with it, before enough was heard.
        ASSERT_TRUE(WaitReal([&] { return host::Microphone::GetPosition() >= heard; }));
        // Now the frames carry the animation to its end, which finishes the recording and writes
        // the track.
        ASSERT_TRUE(FramesUntil([&] { return IsStopped(video_->Status); }));
    }
    fs::path Working() const { return VideoController::AudioTempFullPath(); }

    // Half a second of sound at 44100 samples a second.
    std::vector<float> input_ = Signal(22050);
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<TestGraphics> graphics_;
    std::unique_ptr<tuvo::app::Application> app_;
    std::shared_ptr<RecordingShareSheet> share_;
    std::shared_ptr<FolderPhotoGallery> gallery_;
    ScopedPermissions permissions_;
    // Borrowed from the application, so it is not valid after TearDown.
    VideoController* video_ = nullptr;
};

TEST_F(VoiceVideo, ARecordingKeepsWhatTheMicrophoneHeard) {
    TwoSnapshots();
    RecordVoice(static_cast<int>(input_.size()));
    const AudioClipSample track = ReadTrack(Working());
    EXPECT_EQ(track.frequency, 44100);
    EXPECT_EQ(track.channels, 1);
    // The recording may run on past the input file, so the length has only a lower bound.
    ASSERT_GE(track.samples, static_cast<int>(input_.size()));
    ASSERT_EQ(track.sample.size(), static_cast<std::size_t>(track.samples));
    // Compared without tolerance: the samples must pass from the device to the file unchanged.
    // ASSERT stops at the first difference instead of reporting thousands.
    for (std::size_t i = 0; i < input_.size(); ++i) ASSERT_EQ(track.sample[i], input_[i]) << "sample " << i;
    // Once the input file has ended the rest of the recording must be silence.
    for (std::size_t i = input_.size(); i < track.sample.size(); ++i) ASSERT_EQ(track.sample[i], 0.0f);
    auto* clip = video_->audioSource.Get()->clip.get();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "audio_temp.audio");
    EXPECT_EQ(clip->data(), track.sample) << "the finished recording is the source's clip";
}

TEST_F(VoiceVideo, StoppingDuringARecordingKeepsTheOldTrack) {
    TwoSnapshots();
    auto old = host::AudioClip::Create("old", 3, 1, 44100);
    const float values[] = {0.1f, 0.2f, 0.3f};
    old->SetData(values, 3, 0);
    // An earlier track is put in the working file, so that an aborted recording has something it
    // could overwrite.
    ASSERT_TRUE(AudioDataSaver::SaveAudioClipToDisk(*old));
    const auto before = host::ReadFile(Working());
    video_->RecordAudio();
    ASSERT_TRUE(FramesUntil([&] { return video_->Status == VideoState::AudioRecording; }));
    Frames(3);
    // Stopped after three frames, long before the animation's end. The microphone must be released
    // and the working file must keep its bytes.
    video_->StopPlay(false);
    EXPECT_FALSE(host::Microphone::IsRecording());
    EXPECT_EQ(host::ReadFile(Working()), before);
}

// A blank prefix names the working track, and another one names "<prefix>-audio.dat" in the
// creations folder. The source's clip is dropped in each case.
TEST_F(VoiceVideo, DeleteAudioFileRemovesTheNamedTrackAndTheClip) {
    const fs::path creations = Gallery::GalleryController::Instance->SaveDirectory;
    struct Case {
        std::string prefix;
        fs::path removed;
    } cases[] = {{"", Working()}, {"   ", Working()}, {"abc.es", creations / "abc.es-audio.dat"}};
    // Both files and a clip are made anew each round, so the checks show which file went and that
    // the other stayed.
    for (const auto& c : cases) {
        fs::create_directories(c.removed.parent_path());
        host::WriteFileAtomic(Working(), "w");
        host::WriteFileAtomic(creations / "abc.es-audio.dat", "c");
        video_->audioSource.Get()->clip = host::AudioClip::Create("x", 1, 1, 44100);
        AudioDataSaver::DeleteAudioFile(c.prefix);
        EXPECT_FALSE(fs::exists(c.removed)) << "'" << c.prefix << "'";
        EXPECT_EQ(fs::exists(Working()), c.removed != Working()) << "'" << c.prefix << "'";
        EXPECT_EQ(video_->audioSource.Get()->clip, nullptr) << "'" << c.prefix << "'";
    }
    // A prefix that would leave the creations folder names no file.
    host::WriteFileAtomic(creations.parent_path() / "x-audio.dat", "keep");
    // Joined to the creations folder, this prefix would lead to the file just written in the
    // parent folder, which must survive.
    AudioDataSaver::DeleteAudioFile("../x");
    EXPECT_TRUE(fs::exists(creations.parent_path() / "x-audio.dat"));
}

TEST_F(VoiceVideo, ATrackThatCannotBeReadOrPlayedCountsAsAbsent) {
    auto keep = host::AudioClip::Create("kept", 1, 1, 44100);
    // A record that is well formed but has a sample rate of a million, so it can be read but not
    // played.
    AudioClipSample odd;
    odd.frequency = 1000000;
    odd.samples = 1;
    odd.channels = 1;
    odd.sample = {0.5f};
    // The opposite case: an ordinary rate but three channels. One frame of three channels needs
    // the three values given.
    AudioClipSample wide = odd;
    wide.frequency = 44100;
    wide.channels = 3;
    wide.sample = {0, 0, 0};
    for (const std::string& bytes : {std::string("not a record"), odd.ToBytes(), wide.ToBytes(), std::string()}) {
        host::WriteFileAtomic(Working(), bytes);
        // Set again each round, so the check proves that a bad track does not replace the clip
        // already there.
        video_->audioSource.Get()->clip = keep;
        video_->OnAnimationPanelShow();
        EXPECT_EQ(video_->audioSource.Get()->clip, keep);
    }
    fs::remove(Working());
    video_->OnAnimationPanelShow();
    EXPECT_EQ(video_->audioSource.Get()->clip, keep) << "no file keeps the clip";
}

TEST_F(VoiceVideo, ASavedCreationBringsItsTrackBackAndOneWithoutLeavesNone) {
    TwoSnapshots();
    auto* gallery = Gallery::GalleryController::Instance;
    // Without a track first, then with one.
    gallery->StartCoroutine(gallery->SaveCreation());
    // Waiting for the count and for Busy() to clear makes sure the first creation is complete
    // before a voice is recorded for the second.
    ASSERT_TRUE(FramesUntil([&] { return gallery->KnownCount() == 1 && !gallery->Busy(); }));
    RecordVoice(2000);
    // The bytes are kept to compare with the working file once the creation has been opened again.
    const auto track = host::ReadFile(Working());
    ASSERT_TRUE(track);
    gallery->StartCoroutine(gallery->SaveCreation());
    ASSERT_TRUE(FramesUntil([&] { return gallery->KnownCount() == 2 && !gallery->Busy(); }));
    const auto voiced = FilesEnding(gallery->SaveDirectory, ".dat");
    ASSERT_FALSE(voiced.empty());

    gallery->StartCoroutine(gallery->NewCreation());
    // The working track and the clip have to be gone here, or the check after loading could pass
    // on leftovers.
    ASSERT_TRUE(FramesUntil([&] { return !gallery->Busy(); }));
    EXPECT_FALSE(fs::exists(Working())) << "a reset scene has no track";
    EXPECT_EQ(video_->audioSource.Get()->clip, nullptr);

    // The store is opened only if it is closed, then the entry at this index is tapped. A failed
    // ASSERT inside leaves the lambda only, not the test.
    auto openNewest = [&](int index) {
        if (!Find(tuvo::app::kStorePanel)->activeSelf()) Tap(tuvo::app::kStoreOpenButton);
        Tap(Find(tuvo::app::kStoreList)->transform().GetChild(0)->GetChild(index)->gameObject());
        ASSERT_TRUE(FramesUntil([&] { return !gallery->Busy(); }));
    };
    // Taken before loading, because the animation starts by itself after the load; a higher count
    // later means the track was started again.
    const auto plays = video_->audioSource.Get()->playCount();
    openNewest(0); // newest first: the one with the track
    EXPECT_EQ(host::ReadFile(Working()), track);
    ASSERT_NE(video_->audioSource.Get()->clip, nullptr) << "loaded into the source after the load";
    ASSERT_TRUE(FramesUntil([&] { return video_->Status == VideoState::Playing; }));
    Frames(2);
    EXPECT_GT(video_->audioSource.Get()->playCount(), plays) << "the track plays with the animation";

    video_->StopPlay(false);
    // The older creation, saved before any voice was recorded. The track brought back by the
    // previous load must be removed, or this one would play a stranger's voice.
    openNewest(1);
    EXPECT_FALSE(fs::exists(Working())) << "a creation without a track leaves none";
}

// Half of 1081 is 540.5 and goes to the even 540; half of 1083 is 541.5 and goes to 542. An MP4
// then drops an odd result by one, so 1082 gives 541 and then 540, while a GIF keeps 541.
TEST(VideoSize, HalfTheScreenRoundedHalfToEvenAndEvenForMp4) {
    using T = RecordController::MediaType;
    struct Case {
        T type;
        // Screen width and height, then the expected video width and height.
        int w, h, ew, eh;
    } cases[] = {{T::Mp4, 1080, 2340, 540, 1170}, {T::Mp4, 1081, 2340, 540, 1170}, {T::Mp4, 1082, 2340, 540, 1170},
                 {T::Gif, 1082, 2340, 541, 1170}, {T::Gif, 1083, 2342, 542, 1171}, {T::Mp4, 1083, 2342, 542, 1170}};
    for (const auto& c : cases) {
        const auto [w, h] = RecordController::VideoSize(c.type, 0.5f, c.w, c.h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

class VideoShare : public VoiceVideo {
protected:
    // Records the animation through the share flow; the recorded file.
    fs::path Share() {
        ShareController::Instance->DownloadAndShare();
        // The flag must be set by the call itself, before any frame has run.
        EXPECT_TRUE(ShareController::Instance->_isStart);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // If nothing is shared the path comes back empty, and callers assert on that.
        EXPECT_TRUE(FramesUntil([&] { return !share_->shared.empty(); }, 2000));
        return share_->shared.empty() ? fs::path() : share_->shared.front();
    }
};

TEST_F(VideoShare, AnMp4HoldsH264AndAacOfTheAnimationsLength) {
    TwoSnapshots();
    const fs::path file = Share();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.parent_path(), host::Paths::PersistentDataPath());
    const auto info = Probe(file, "-show_entries stream=codec_type,codec_name,pix_fmt,width,height,duration");
    ASSERT_TRUE(info.is_object()) << "ffprobe could not read " << file;
    bool video = false, audio = false;
    // Streams are told apart by type and not by place, so their order in the file does not matter.
    for (auto& s : info["streams"]) {
        if (s["codec_type"] == "video") {
            video = true;
            EXPECT_EQ(s["codec_name"], "h264");
            EXPECT_EQ(s["pix_fmt"], "yuv420p");
            EXPECT_EQ(s["width"], 540);
            EXPECT_EQ(s["height"], 1170);
            const double d = std::stod(s["duration"].get<std::string>());
            // The length may be off by one picture at 30 a second; the tiny extra absorbs rounding
            // in the printed number.
            EXPECT_NEAR(d, video_->TotalTime(), 1.0 / 30 + 1e-6);
        }
        if (s["codec_type"] == "audio") {
            audio = true;
            EXPECT_EQ(s["codec_name"], "aac");
        }
    }
    // No voice is recorded in this test, yet the file must still carry an audio stream.
    EXPECT_TRUE(video && audio);
    // The album copy may be finished some frames after the file is shared, so it gets its own
    // wait.
    ASSERT_TRUE(FramesUntil([&] { return !gallery_->saved.empty(); }));
    EXPECT_EQ(gallery_->saved.front().parent_path(), dataDir() / "Videos" / "video");
    EXPECT_EQ(gallery_->saved.front().extension(), ".mp4");
    EXPECT_FALSE(Find(tuvo::app::kVideoProgressPanel)->activeSelf());
    EXPECT_TRUE(host::Camera::main() != nullptr) << "the main camera is back";
}

TEST_F(VideoShare, AnOddWidthStillGivesAnEvenMp4) {
    // Half of 1082 is 541, which an MP4 cannot keep, so the file must be 540 wide.
    host::Screen::SetSize(1082, 2340);
    TwoSnapshots();
    const fs::path file = Share();
    ASSERT_FALSE(file.empty());
    const auto info = Probe(file, "-select_streams v -show_entries stream=width,height");
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info["streams"][0]["width"], 540);
    EXPECT_EQ(info["streams"][0]["height"], 1170);
}

TEST_F(VideoShare, AGifShowsEachPictureForATenthOfASecond) {
    // Chosen before sharing starts, since the type decides both the size rule and the file's
    // ending.
    RecordController::Instance->mediaType = RecordController::MediaType::Gif;
    TwoSnapshots();
    const fs::path file = Share();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.extension(), ".gif");
    const auto info = Probe(file, "-show_entries stream=codec_name,width,height -show_entries packet=duration_time");
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info["streams"][0]["codec_name"], "gif");
    EXPECT_EQ(info["streams"][0]["width"], 540);
    // Half a second of animation at a tenth of a second a picture makes at least five.
    ASSERT_GE(info["packets"].size(), 5u);
    // ffprobe prints times as text with six decimals, so a string comparison is exact.
    for (auto& p : info["packets"]) EXPECT_EQ(p["duration_time"], "0.100000");
    ASSERT_TRUE(FramesUntil([&] { return !gallery_->saved.empty(); }));
    EXPECT_EQ(gallery_->saved.front().extension(), ".gif") << "the album file is named by its own type";
}

TEST_F(VideoShare, AnInterruptedRecordingLeavesNoFileAndNoShare) {
    TwoSnapshots();
    ShareController::Instance->DownloadAndShare();
    // The stop has to fall inside the recording itself and not in the steps leading up to it.
    ASSERT_TRUE(FramesUntil([&] { return video_->Status == VideoState::Recording; }));
    Frames(5);
    EXPECT_TRUE(Find(tuvo::app::kVideoProgressPanel)->activeSelf());
    video_->StopPlay(false);
    // A few frames let the flow notice the stop and clear up: flag, recorder, progress panel,
    // unfinished file and main camera are all checked after it.
    Frames(5);
    EXPECT_FALSE(ShareController::Instance->_isStart);
    EXPECT_FALSE(RecordController::Instance->IsRecording());
    EXPECT_FALSE(Find(tuvo::app::kVideoProgressPanel)->activeSelf());
    EXPECT_TRUE(FilesEnding(host::Paths::PersistentDataPath(), ".mp4").empty());
    EXPECT_TRUE(share_->shared.empty());
    EXPECT_NE(host::Camera::main(), nullptr);
}

TEST_F(VideoShare, TheNextStartDeletesOldVideosOnly) {
    const fs::path dir = host::Paths::PersistentDataPath();
    host::WriteFileAtomic(dir / "a.mp4", "a");
    host::WriteFileAtomic(dir / "c.mp4", "c");
    host::WriteFileAtomic(dir / "b.gif", "b");
    host::WriteFileAtomic(dir / "keep.png", "k");
    // A folder and a link with a video's ending: neither is a regular file of its own, so both
    // have to stay.
    fs::create_directories(dir / "folder.mp4");
    fs::create_directories(dataDir() / "outside");
    host::WriteFileAtomic(dataDir() / "outside" / "target.mp4", "t");
    fs::create_symlink(dataDir() / "outside" / "target.mp4", dir / "link.mp4");
    // A coroutine runs up to its first wait as soon as it is started, so one file is already gone
    // before the next frame.
    RecordController::Instance->StartCoroutine(RecordController::CleanUp(dir));
    // The order of a directory listing is not fixed, so either video may go first; the sum only
    // asks that exactly one is left.
    EXPECT_EQ(fs::exists(dir / "a.mp4") + fs::exists(dir / "c.mp4"), 1) << "one file a frame";
    EXPECT_TRUE(fs::exists(dir / "b.gif")) << "videos first";
    Frames(5);
    EXPECT_FALSE(fs::exists(dir / "a.mp4"));
    EXPECT_FALSE(fs::exists(dir / "c.mp4"));
    EXPECT_FALSE(fs::exists(dir / "b.gif"));
    EXPECT_TRUE(fs::exists(dir / "keep.png"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.mp4"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.mp4"));
    // Had the link been followed, the file outside the folder would have been deleted.
    EXPECT_TRUE(fs::exists(dataDir() / "outside" / "target.mp4"));
}

TEST(PhotoGalleryNames, AlbumCopiesNeverCollide) {
    // The process id keeps test runs at the same time out of each other's folder; what an earlier
    // run with that id left behind is removed next.
    const fs::path root = fs::temp_directory_path() / ("tuvo-album-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    host::WriteFileAtomic(root / "clip.mp4", "v");
    host::DesktopPhotoGallery gallery(root / "Videos");
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        // The same name is asked for three times. The first copy gets it as it is, and the later
        // ones get "-1" and "-2" before the ending, so no copy replaces another.
        auto p = gallery.SaveVideo(root / "clip.mp4", "video", "2024-01-02-03-04-05.mp4");
        ASSERT_TRUE(p);
        names.push_back(p->filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"2024-01-02-03-04-05.mp4", "2024-01-02-03-04-05-1.mp4",
                                               "2024-01-02-03-04-05-2.mp4"}));
    // An album name that leads out of the gallery's root is refused and gives no path.
    EXPECT_FALSE(gallery.SaveVideo(root / "clip.mp4", "../x", "a.mp4"));
    fs::remove_all(root);
}

// The voice fixture with a microphone that does not keep to real time, so a full buffer takes no
// waiting.
class OverLongVoice : public VoiceVideo {
protected:
    int AudioDelay() const override { return 0; } // the microphone fills its buffer at once
};

TEST_F(OverLongVoice, AnAnimationLongerThanTheBufferKeepsWhatFitted) {
    input_ = Signal(60000);
    // Replaces the file SetUp wrote, and has to do so before the microphone is opened.
    WriteRaw(dataDir() / "in.raw", input_);
    // One second at 44100 samples a second holds 44100 of the 60000 samples.
    video_->lengthSec = 1;
    TwoSnapshots();
    video_->RecordAudio();
    ASSERT_TRUE(FramesUntil([&] { return video_->Status == VideoState::AudioRecording; }));
    // Nobody stops the microphone here: it ends by itself once its buffer is full, while the
    // animation stands still.
    ASSERT_TRUE(WaitReal([] { return !host::Microphone::IsRecording(); }));
    ASSERT_TRUE(FramesUntil([&] { return IsStopped(video_->Status); }));
    const AudioClipSample track = ReadTrack(Working());
    ASSERT_EQ(track.samples, 44100);
    // Only as many samples as the track holds are compared, and the input is longer, so the range
    // is valid.
    EXPECT_TRUE(std::equal(track.sample.begin(), track.sample.end(), input_.begin()));
}

} // namespace
} // namespace tuvo::test

namespace tuvo::test {
namespace {

// A user records a voice with the panel's voice button, hears it, then
// shares the animation as a video from the creation menu.
TEST_F(VoiceVideo, AUserRecordsAVoiceHearsItAndSharesTheVideo) {
    TwoSnapshots();
    ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kAudioButton)->activeInHierarchy(); }));
    Tap(tuvo::app::kAudioButton);
    ASSERT_TRUE(FramesUntil([&] { return video_->Status == VideoState::AudioRecording; }));
    // More than enough for the stretch of samples 100 to 1100 that is looked for in the output
    // later.
    ASSERT_TRUE(WaitReal([&] { return host::Microphone::GetPosition() >= 4000; }));
    ASSERT_TRUE(FramesUntil([&] { return IsStopped(video_->Status); }));
    const AudioClipSample track = ReadTrack(Working());
    ASSERT_GE(track.samples, 4000);

    // Played back through the output device: the track's samples reach it in order.
    ASSERT_TRUE(FramesUntil([&] { return Find("PlayButton")->activeInHierarchy(); }));
    Tap("PlayButton");
    ASSERT_TRUE(FramesUntil([&] { return video_->Status == VideoState::Playing; }));
    // A thousand samples from a little way in, so the match does not hang on how playback begins.
    const std::vector<float> head(track.sample.begin() + 100, track.sample.begin() + 1100);
    EXPECT_TRUE(WaitReal([&] {
        // The output file grows while the device plays, so it is read afresh at each try. The
        // search compares floats exactly, so a change of volume or rate on the way out would make
        // it fail.
        const auto out = ReadRaw(dataDir() / "out.raw");
        return std::search(out.begin(), out.end(), head.begin(), head.end()) != out.end();
    })) << "the voice was heard";
    // Playback ends before the share flow starts, as that flow plays the animation again to record
    // it.
    video_->StopPlay(false);

    Tap(tuvo::app::kCreationMenuButton);
    ASSERT_TRUE(FramesUntil([&] { return Find(tuvo::app::kShareVideoButton)->activeInHierarchy(); }));
    Tap(tuvo::app::kShareVideoButton);
    // The panel must already show when the tap's own frames are over, while the video is still
    // being made.
    EXPECT_TRUE(Find(tuvo::app::kVideoProgressPanel)->activeSelf()) << "the progress shows";
    ASSERT_TRUE(FramesUntil([&] { return !share_->shared.empty(); }, 2000));
    const auto info = Probe(share_->shared.front(), "-show_entries stream=codec_name");
    ASSERT_TRUE(info.is_object());
    // One video and one audio stream.
    EXPECT_EQ(info["streams"].size(), 2u);
    ASSERT_TRUE(FramesUntil([&] { return !gallery_->saved.empty(); }));
    EXPECT_TRUE(fs::exists(gallery_->saved.front()));
    EXPECT_FALSE(Find(tuvo::app::kVideoProgressPanel)->activeSelf());
}

} // namespace
} // namespace tuvo::test
