#pragma once
// Video recorders: MP4 (H.264 in 4:2:0 with AAC, through FFmpeg) and GIF
// (giflib). Frames and samples are committed on the main thread with their
// time stamps; a worker thread of the recorder converts and encodes them, so
// the frame loop never waits for the encoder. FinishWriting flushes the file
// on that thread and then calls the completion with the file's path (empty
// when writing failed, the half-made file removed) on the worker thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/render/Image.h"

namespace host::video {

using Completion = std::function<void(const std::string& path)>;

class MediaRecorder {
public:
    virtual ~MediaRecorder() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // A frame shown from `timestamp` seconds on; it must be width x height.
    virtual void CommitFrame(const Image& frame, double timestamp) = 0;
    // Interleaved samples that follow the earlier ones without a gap.
    virtual void CommitSamples(const float* samples, int sampleCount, double timestamp) = 0;
    // Finishes the file; the completion runs once, later, on the worker.
    virtual void FinishWriting() = 0;
    // Drops the recording: its file is removed and the completion never runs.
    virtual void Cancel() = 0;
    const std::filesystem::path& path() const { return path_; }

protected:
    std::filesystem::path path_;
};

struct Mp4Settings {
    int width = 0, height = 0;
    int frameRate = 30;
    int sampleRate = 44100;
    int channelCount = 2;
    int videoBitRate = 5909760;
    float keyframeInterval = 3; // seconds between key frames
};

// Null (logged) when the encoders or the file cannot be opened; width and
// height must be even.
std::unique_ptr<MediaRecorder> MakeMp4Recorder(const Mp4Settings& settings, const std::filesystem::path& path,
                                               Completion done);
// One picture every frameDuration seconds.
std::unique_ptr<MediaRecorder> MakeGifRecorder(int width, int height, float frameDuration,
                                               const std::filesystem::path& path, Completion done);

} // namespace host::video
