/*
 * Records pictures and sound into an MP4 through FFmpeg, or pictures alone into an animated GIF
 * through giflib. The factories at the end open the output on the calling thread and return a
 * recorder, or null. From then on the commit methods check and copy their input and post jobs, and
 * one worker thread per recorder encodes and writes in posting order. Finishing or cancelling sets
 * finished_, which turns later calls away, and posts the closing job. Only finishing reports to
 * the completion callback, on the worker thread, with an empty path on failure; cancelling deletes
 * the file without a report.
 */
#include "host/video/MediaRecorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/core/Log.h"

namespace host::video {

namespace fs = std::filesystem;

namespace {

// One thread that runs the recorder's jobs in order. The queue is bounded so
// a slow encoder holds the frame loop back instead of piling up pictures.
class Worker {
public:
    Worker() : thread_([this] { Run(); }) {}
    ~Worker() { Join(); }
    // Blocks the caller while 32 jobs wait. Stopping lifts the wait so that nobody hangs in it,
    // but a job posted after the thread has ended never runs, so post before Join.
    void Post(std::function<void()> job) {
        std::unique_lock lock(m_);
        room_.wait(lock, [this] { return jobs_.size() < kMaxQueued || stop_; });
        jobs_.push_back(std::move(job));
        ready_.notify_one();
    }
    // Queued jobs still run before the thread ends, because Run leaves on an empty queue and not
    // on stop_ alone. A second call finds nothing to join.
    void Join() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
            ready_.notify_all();
            room_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    static constexpr std::size_t kMaxQueued = 32;
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_);
                ready_.wait(lock, [this] { return !jobs_.empty() || stop_; });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                room_.notify_one();
            }
            // Runs without the lock, so the frame loop can queue more during a long encode.
            job();
        }
    }
    std::mutex m_;
    std::condition_variable ready_, room_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    // Declared last: Run starts inside the constructor and needs the mutex, conditions, queue and
    // flag already built.
    std::thread thread_;
};

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// The error_code overload does not throw, which matters on the worker, where an escaping exception
// would end the program. A file that is missing or cannot be deleted is ignored.
void RemoveQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// ---------------------------------------------------------------- MP4

class Mp4Recorder final : public MediaRecorder {
public:
    Mp4Recorder(const Mp4Settings& s, const fs::path& path, Completion done) : s_(s), done_(std::move(done)) {
        path_ = path;
    }
    // An unfinished recording is discarded. After FinishWriting, the join waits until the queued
    // frames and the closing job have run, so destroying the recorder early does not lose the
    // file.
    ~Mp4Recorder() override {
        if (!finished_) Cancel();
        worker_.Join();
        Close();
    }

    // Follows the order FFmpeg needs: open the encoders, describe the streams from them, open the
    // file, write the header. A failure returns at once with its reason in why and leaves the
    // partial state for Close.
    bool Open(std::string& why) {
        // YUV420P stores colour at half the width and height, so both sides must be even: 1080 x
        // 1920 passes, 1081 x 1920 does not.
        if (s_.width <= 0 || s_.height <= 0 || s_.width % 2 || s_.height % 2) return Fail(why, "odd or empty size");
        if (s_.frameRate <= 0 || s_.sampleRate <= 0 || s_.channelCount <= 0) return Fail(why, "bad rates");
        int rc = avformat_alloc_output_context2(&fmt_, nullptr, "mp4", path_.string().c_str());
        if (rc < 0 || !fmt_) return Fail(why, "mp4 muxer: " + AvError(rc));
        const AVCodec* vc = avcodec_find_encoder_by_name("libx264");
        if (!vc) vc = avcodec_find_encoder(AV_CODEC_ID_H264);
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!vc || !ac) return Fail(why, "no H.264 or AAC encoder");

        venc_ = avcodec_alloc_context3(vc);
        venc_->width = s_.width;
        venc_->height = s_.height;
        // Time counts in whole frames, so a pts is a frame number: at 30 frames a second, pts 45
        // is 1.5 seconds.
        venc_->time_base = AVRational{1, s_.frameRate};
        venc_->framerate = AVRational{s_.frameRate, 1};
        venc_->pix_fmt = AV_PIX_FMT_YUV420P;
        venc_->bit_rate = s_.videoBitRate;
        // The longest distance between keyframes, in frames: 2 seconds at 30 a second gives 60.
        // The floor of 1 catches intervals that round to 0.
        venc_->gop_size = std::max(1, static_cast<int>(std::lround(s_.keyframeInterval * s_.frameRate)));
        av_opt_set(venc_->priv_data, "preset", "veryfast", 0);
        // With this flag the codec headers go into the container's header instead of the stream.
        // It must be set before the encoder opens, and the parameters are copied to the stream
        // afterwards, when those headers exist.
        if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(venc_, vc, nullptr)) < 0) return Fail(why, "H.264 encoder: " + AvError(rc));
        vst_ = avformat_new_stream(fmt_, nullptr);
        avcodec_parameters_from_context(vst_->codecpar, venc_);
        vst_->time_base = venc_->time_base;

        aenc_ = avcodec_alloc_context3(ac);
        aenc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc_->sample_rate = s_.sampleRate;
        av_channel_layout_default(&aenc_->ch_layout, s_.channelCount);
        aenc_->bit_rate = 128000;
        aenc_->time_base = AVRational{1, s_.sampleRate};
        if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(aenc_, ac, nullptr)) < 0) return Fail(why, "AAC encoder: " + AvError(rc));
        ast_ = avformat_new_stream(fmt_, nullptr);
        avcodec_parameters_from_context(ast_->codecpar, aenc_);
        ast_->time_base = aenc_->time_base;
        pending_.assign(static_cast<std::size_t>(s_.channelCount), {});

        if ((rc = avio_open(&fmt_->pb, path_.string().c_str(), AVIO_FLAG_WRITE)) < 0)
            return Fail(why, "cannot write the file: " + AvError(rc));
        // The muxer may replace the streams' time bases here, which is why Send rescales the
        // packets.
        if ((rc = avformat_write_header(fmt_, nullptr)) < 0) return Fail(why, "mp4 header: " + AvError(rc));
        sws_ = sws_getContext(s_.width, s_.height, AV_PIX_FMT_RGBA, s_.width, s_.height, AV_PIX_FMT_YUV420P,
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) return Fail(why, "no colour converter");
        packet_ = av_packet_alloc();
        return true;
    }

    int width() const override { return s_.width; }
    int height() const override { return s_.height; }

    void CommitFrame(const Image& frame, double timestamp) override {
        if (finished_ || frame.width != s_.width || frame.height != s_.height) return;
        // Rounds to the nearest frame: at 30 a second, 0.04 s is 1.2 and gives pts 1, 0.06 s is
        // 1.8 and gives pts 2. Times below zero count as 0. Numbers may be skipped, which holds
        // the earlier picture longer, but must rise.
        const long long pts = std::llround(std::max(0.0, timestamp) * s_.frameRate);
        if (pts <= lastPts_) return; // two pictures in one frame interval: the first stands
        lastPts_ = pts;
        // The job owns a copy of the picture, since the caller's may change before the worker
        // reaches it.
        worker_.Post([this, image = frame, pts] { EncodeFrame(image, pts); });
    }

    // The count is per channel and the samples are interleaved: 1024 with two channels reads 2048
    // floats. The timestamp is ignored; sound is placed by the number of samples received, so
    // commits must be continuous.
    void CommitSamples(const float* samples, int count, double) override {
        if (finished_ || count <= 0) return;
        worker_.Post([this, data = std::vector<float>(samples, samples + static_cast<std::size_t>(count) * s_.channelCount)] {
            AddSamples(data);
        });
    }

    void FinishWriting() override {
        if (finished_) return;
        finished_ = true;
        worker_.Post([this] {
            const bool ok = !failed_ && Flush();
            // Comes before the removal and the callback, so the file is closed when done_ gets its
            // path. done_ runs on this thread and must not destroy the recorder, whose destructor
            // joins it.
            Close();
            if (!ok) RemoveQuietly(path_);
            if (done_) done_(ok ? path_.string() : std::string());
        });
    }

    void Cancel() override {
        if (finished_) return;
        finished_ = true;
        worker_.Post([this] {
            Close();
            RemoveQuietly(path_);
        });
    }

private:
    static bool Fail(std::string& why, std::string text) {
        why = std::move(text);
        return false;
    }

    void EncodeFrame(const Image& image, long long pts) {
        if (failed_) return;
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = s_.width;
        f->height = s_.height;
        if (av_frame_get_buffer(f, 0) < 0) {
            failed_ = true;
            av_frame_free(&f);
            return;
        }
        const uint8_t* src[1] = {image.pixels.data()};
        // Rows must be packed RGBA without padding: 1080 pixels make 4320 bytes.
        const int stride[1] = {s_.width * 4};
        sws_scale(sws_, src, stride, 0, s_.height, f->data, f->linesize);
        f->pts = pts;
        // The encoder holds its own reference to the picture if it needs it longer, so the frame
        // can be freed right after.
        Send(venc_, vst_, f);
        av_frame_free(&f);
    }

    void AddSamples(const std::vector<float>& data) {
        const std::size_t ch = pending_.size();
        // The encoder wants planar sound, so interleaved L0 R0 L1 R1 becomes L0 L1 in one queue
        // and R0 R1 in the other.
        for (std::size_t i = 0; i + ch <= data.size(); i += ch)
            for (std::size_t c = 0; c < ch; ++c) pending_[c].push_back(data[i + c]);
        const int frameSize = aenc_->frame_size > 0 ? aenc_->frame_size : 1024;
        while (static_cast<int>(pending_[0].size()) >= frameSize) EncodeAudio(frameSize);
    }

    void EncodeAudio(int n) {
        if (failed_) return;
        const int frameSize = aenc_->frame_size > 0 ? aenc_->frame_size : n;
        // An encoder that takes only whole frames gets the last one padded with silence.
        const int size = (aenc_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) ? n : frameSize;
        AVFrame* f = av_frame_alloc();
        f->format = AV_SAMPLE_FMT_FLTP;
        f->nb_samples = size;
        f->sample_rate = s_.sampleRate;
        av_channel_layout_copy(&f->ch_layout, &aenc_->ch_layout);
        if (av_frame_get_buffer(f, 0) < 0) {
            failed_ = true;
            av_frame_free(&f);
            return;
        }
        for (std::size_t c = 0; c < pending_.size(); ++c) {
            auto* out = reinterpret_cast<float*>(f->data[c]);
            // Zeros first, so that a short last frame ends in silence: 300 samples in a frame of
            // 1024 leave 724 zeros.
            std::fill_n(out, size, 0.0f);
            std::copy_n(pending_[c].begin(), n, out);
            pending_[c].erase(pending_[c].begin(), pending_[c].begin() + n);
        }
        // Counted in samples, matching the encoder's time base: frames of 1024 start at 0, 1024,
        // 2048.
        f->pts = audioPts_;
        audioPts_ += size;
        Send(aenc_, ast_, f);
        av_frame_free(&f);
    }

    // Gives the encoder one frame, or null to drain it, then writes the packets that are ready. A
    // frame may yield none or several, so the loop runs until the encoder wants more input
    // (EAGAIN) or is drained (EOF).
    void Send(AVCodecContext* enc, AVStream* st, AVFrame* f) {
        if (avcodec_send_frame(enc, f) < 0) {
            failed_ = true;
            return;
        }
        for (;;) {
            const int rc = avcodec_receive_packet(enc, packet_);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) {
                failed_ = true;
                return;
            }
            av_packet_rescale_ts(packet_, enc->time_base, st->time_base);
            packet_->stream_index = st->index;
            // Takes over the packet's data and leaves packet_ blank for the next receive. Sound
            // and pictures are interleaved by time.
            if (av_interleaved_write_frame(fmt_, packet_) < 0) failed_ = true;
        }
    }

    // Leftover samples go in before the null frames, because a drained encoder takes no more
    // input, and the trailer comes after the last packet. A negative lastPts_ means no picture was
    // committed, so sound alone counts as failure. The worker can read it here because finished_
    // was set before this job was posted, and CommitFrame no longer changes it.
    bool Flush() {
        if (!pending_.empty() && !pending_[0].empty()) EncodeAudio(static_cast<int>(pending_[0].size()));
        Send(venc_, vst_, nullptr);
        Send(aenc_, ast_, nullptr);
        if (failed_ || lastPts_ < 0) return false;
        return av_write_trailer(fmt_) == 0;
    }

    // Leaves the owning pointers null, so a repeated call does nothing. The file is closed before
    // the context that holds its handle; freeing that context also frees the streams, so vst_ and
    // ast_ need no release of their own.
    void Close() {
        if (packet_) av_packet_free(&packet_);
        if (sws_) sws_freeContext(sws_);
        sws_ = nullptr;
        if (venc_) avcodec_free_context(&venc_);
        if (aenc_) avcodec_free_context(&aenc_);
        if (fmt_) {
            if (fmt_->pb) avio_closep(&fmt_->pb);
            avformat_free_context(fmt_);
            fmt_ = nullptr;
        }
    }

    Mp4Settings s_;
    Completion done_;
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext *venc_ = nullptr, *aenc_ = nullptr;
    AVStream *vst_ = nullptr, *ast_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVPacket* packet_ = nullptr;
    // One queue per channel, holding samples that do not yet fill a frame; its size also serves as
    // the channel count.
    std::vector<std::vector<float>> pending_;
    long long audioPts_ = 0;
    long long lastPts_ = -1; // main thread
    bool finished_ = false;  // main thread
    bool failed_ = false;    // worker
    Worker worker_;          // last: its thread stops before the members above go
};

// ---------------------------------------------------------------- GIF

// A fixed palette: the 6 x 6 x 6 colour cube and 40 greys.
std::vector<GifColorType> GifPalette() {
    std::vector<GifColorType> p;
    p.reserve(256);
    // Blue varies fastest, so the steps r, g, b sit at index r * 36 + g * 6 + b, which
    // PaletteIndex relies on. The 216 cube colours and 40 greys fill the 256 entries.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back({static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 51),
                             static_cast<GifByteType>(b * 51)});
    for (int i = 0; i < 40; ++i) {
        // Runs from 6 to 248, leaving out black and white, which the cube already has.
        const auto v = static_cast<GifByteType>((i + 1) * 255 / 41);
        p.push_back({v, v, v});
    }
    return p;
}

// The palette index of one pixel, with a 4 x 4 ordered dither over the cube's steps.
GifByteType PaletteIndex(const std::uint8_t* px, int x, int y) {
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int t = kBayer[y & 3][x & 3] * 51 / 16; // 0..47 within one step of 51
    // The position's threshold decides whether a value reaches the next step: 75 needs t of at
    // least 27 to become level 2 (102), which 7 of the 16 cells have; the other 9 give level 1
    // (51). An area therefore averages near the true colour.
    auto level = [t](int v) { return std::min(5, (v + t) / 51); };
    return static_cast<GifByteType>(level(px[0]) * 36 + level(px[1]) * 6 + level(px[2]));
}

// Divides time into slots of frameDuration and holds back the newest picture until its successor,
// or the finish, shows how many slots it fills.
class GifRecorder final : public MediaRecorder {
public:
    GifRecorder(int w, int h, float frameDuration, const fs::path& path, Completion done)
        : w_(w), h_(h), frameDuration_(frameDuration), done_(std::move(done)) {
        path_ = path;
    }
    ~GifRecorder() override {
        if (!finished_) Cancel();
        worker_.Join();
        Close();
    }

    bool Open(std::string& why) {
        // GIF stores its sizes in 16 bits. The negated comparison also rejects a NaN duration.
        if (w_ <= 0 || h_ <= 0 || w_ > 65535 || h_ > 65535 || !(frameDuration_ > 0)) {
            why = "bad size or frame time";
            return false;
        }
        int err = 0;
        gif_ = EGifOpenFileName(path_.string().c_str(), false, &err);
        if (!gif_) {
            why = std::string("cannot write the file: ") + GifErrorString(err);
            return false;
        }
        // Must precede the screen descriptor, which writes the version into the header; the
        // extensions used here belong to GIF89.
        EGifSetGifVersion(gif_, true);
        auto palette = GifPalette();
        ColorMapObject* map = GifMakeMapObject(256, palette.data());
        // The descriptor keeps its own copy of the colour map, so the map is freed on success and
        // failure alike.
        const bool ok = EGifPutScreenDesc(gif_, w_, h_, 8, 0, map) == GIF_OK && PutLoop();
        GifFreeMapObject(map);
        if (!ok) {
            why = "gif header";
            return false;
        }
        return true;
    }

    int width() const override { return w_; }
    int height() const override { return h_; }

    void CommitFrame(const Image& frame, double timestamp) override {
        if (finished_ || frame.width != w_ || frame.height != h_) return;
        // The picture stands for every frame slot that starts before its successor.
        const long long slot = static_cast<long long>(std::floor(std::max(0.0, timestamp) / frameDuration_ + 1e-9));
        if (slot < nextSlot_) return;
        const long long repeat = slot - nextSlot_ + 1;
        nextSlot_ = slot + 1;
        // With slots of 0.25 s and pictures at 0, 0.25 and 0.75, the slots are 0, 1 and 3. The
        // second picture is queued when the third arrives, with 1 + 2 - 1 = 2 slots (1 and 2). A
        // first picture that comes late also fills the slots before it.
        if (lastFrame_.empty()) {
            lastFrame_ = frame;
            pendingSlots_ = repeat;
            return;
        }
        // The earlier picture lasts until this one starts.
        Queue(std::move(lastFrame_), pendingSlots_ + repeat - 1);
        lastFrame_ = frame;
        pendingSlots_ = 1;
    }
    void CommitSamples(const float*, int, double) override {}

    void FinishWriting() override {
        if (finished_) return;
        finished_ = true;
        if (!lastFrame_.empty()) Queue(std::move(lastFrame_), pendingSlots_);
        // Read here because frames_ belongs to the main thread; the job gets a copy. Without any
        // picture the file is removed and done_ gets an empty path.
        const bool any = frames_ > 0;
        worker_.Post([this, any] {
            const bool ok = !failed_ && any && gif_;
            int err = 0;
            // Closing writes the end of the file and can fail too. The handle is gone either way,
            // so it is cleared to keep the later Close from freeing it again.
            if (gif_ && EGifCloseFile(gif_, &err) != GIF_OK) failed_ = true;
            gif_ = nullptr;
            const bool written = ok && !failed_;
            if (!written) RemoveQuietly(path_);
            if (done_) done_(written ? path_.string() : std::string());
        });
    }

    void Cancel() override {
        if (finished_) return;
        finished_ = true;
        worker_.Post([this] {
            Close();
            RemoveQuietly(path_);
        });
    }

private:
    bool PutLoop() {
        static const GifByteType kApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType kLoop[] = {1, 0, 0};
        // The extension's leader, blocks and trailer must follow in this order; the chain stops at
        // the first failed write.
        return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
               EGifPutExtensionBlock(gif_, sizeof kApp, kApp) == GIF_OK &&
               EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif_) == GIF_OK;
    }

    // Each slot is written as its own picture, so every frame lasts frameDuration.
    void Queue(Image image, long long slots) {
        frames_ += slots;
        // The picture is moved into the job and converted once, however many slots repeat it. A
        // failed write ends the repeats.
        worker_.Post([this, image = std::move(image), slots] {
            std::vector<GifByteType> row(static_cast<std::size_t>(w_));
            std::vector<GifByteType> indices(static_cast<std::size_t>(w_) * h_);
            for (int y = 0; y < h_; ++y)
                for (int x = 0; x < w_; ++x)
                    indices[static_cast<std::size_t>(y) * w_ + x] =
                        PaletteIndex(&image.pixels[(static_cast<std::size_t>(y) * w_ + x) * 4], x, y);
            for (long long k = 0; k < slots && !failed_; ++k) WriteImage(indices);
        });
    }

    void WriteImage(std::vector<GifByteType>& indices) {
        if (!gif_) return;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = static_cast<int>(std::lround(frameDuration_ * 100)); // hundredths of a second
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // The control block carries the delay and applies only to the image after it, so it is
        // written again for each one. The null map selects the global palette.
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK ||
            EGifPutImageDesc(gif_, 0, 0, w_, h_, false, nullptr) != GIF_OK) {
            failed_ = true;
            return;
        }
        for (int y = 0; y < h_; ++y)
            if (EGifPutLine(gif_, indices.data() + static_cast<std::size_t>(y) * w_, w_) != GIF_OK) {
                failed_ = true;
                return;
            }
    }

    void Close() {
        if (!gif_) return;
        int err = 0;
        EGifCloseFile(gif_, &err);
        gif_ = nullptr;
    }

    int w_, h_;
    float frameDuration_;
    Completion done_;
    GifFileType* gif_ = nullptr;
    // Main thread: the picture waiting to learn how long it lasts.
    Image lastFrame_;
    // In turn: slots the waiting picture already fills, the first slot still free, and the
    // pictures queued for writing so far.
    long long pendingSlots_ = 0, nextSlot_ = 0, frames_ = 0;
    bool finished_ = false;
    bool failed_ = false; // worker
    // Last, so that the members its jobs use are built before the thread starts and outlive it.
    Worker worker_;
};

} // namespace

std::unique_ptr<MediaRecorder> MakeMp4Recorder(const Mp4Settings& settings, const fs::path& path, Completion done) {
    // This setting holds for the whole process, not only for this recorder.
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are no news
    auto r = std::make_unique<Mp4Recorder>(settings, path, std::move(done));
    std::string why;
    if (!r->Open(why)) {
        Debug::LogError("the video recording cannot start: " + why);
        // Releases what Open had built and removes the file. Destroying the recorder on return
        // waits for that job. The completion is not called, so null is the caller's only sign of
        // failure.
        r->Cancel();
        return nullptr;
    }
    return r;
}

std::unique_ptr<MediaRecorder> MakeGifRecorder(int width, int height, float frameDuration, const fs::path& path,
                                               Completion done) {
    auto r = std::make_unique<GifRecorder>(width, height, frameDuration, path, std::move(done));
    std::string why;
    if (!r->Open(why)) {
        Debug::LogError("the GIF recording cannot start: " + why);
        // As for MP4, a failed start cleans up and returns null without calling the completion.
        r->Cancel();
        return nullptr;
    }
    return r;
}

} // namespace host::video
