#include "animation/AudioDataSaver.h"

#include <algorithm>
#include <system_error>

#include "animation/VideoController.h"
#include "host/audio/Audio.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "scene/AudioClipSample.h"

namespace Animation {

namespace fs = std::filesystem;
using Decoration::Video::AudioClipSample;

namespace {

bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Copies from over to, whole or not at all; false when from cannot be read.
bool CopyWhole(const fs::path& from, const fs::path& to) {
    auto bytes = host::ReadFile(from);
    if (!bytes) return false;
    return host::WriteFileAtomic(to, *bytes);
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

} // namespace

bool AudioDataSaver::SaveAudioClipToDisk(const host::AudioClip& clip) {
    AudioClipSample record;
    record.frequency = clip.frequency();
    record.samples = clip.samples();
    record.channels = clip.channels();
    record.sample = clip.data();
    return host::WriteFileAtomic(VideoController::AudioTempFullPath(), record.ToBytes());
}

bool AudioDataSaver::LoadAudioClipFromDisk(host::AudioSource& source) {
    const fs::path path = VideoController::AudioTempFullPath();
    if (!IsFile(path)) return false;
    auto bytes = host::ReadFile(path);
    if (!bytes) return false;
    auto record = AudioClipSample::FromBytes(*bytes);
    if (!record) {
        host::Debug::LogWarning("the voice track cannot be read: " + record.error());
        return false;
    }
    if (!host::AudioClip::PlayableFormat(record->frequency, record->channels)) {
        host::Debug::LogWarning("the voice track's rate or channels cannot be played");
        return false;
    }
    auto clip = host::AudioClip::Create(VideoController::AudioTempFileName, record->samples, record->channels,
                                        record->frequency);
    if (!clip || !clip->SetData(record->sample.data(), record->sample.size(), 0)) return false;
    source.Stop();
    source.clip = std::move(clip);
    return true;
}

void AudioDataSaver::DeleteAudioFile(const std::string& prefix) {
    const auto path = Blank(prefix) ? std::optional<fs::path>(VideoController::AudioTempFullPath())
                                    : VideoController::GetCreationAudioPath(prefix);
    std::error_code ec;
    if (path && IsFile(*path) && !fs::remove(*path, ec) && ec)
        host::Debug::LogWarning("the voice file could not be deleted: " + ec.message());
    if (auto* video = VideoController::Instance)
        if (auto* source = video->audioSource.Get()) {
            source->Stop();
            source->clip.reset();
        }
}

void AudioDataSaver::SaveVoiceTrack(const std::string& stem) {
    const fs::path working = VideoController::AudioTempFullPath();
    if (!IsFile(working)) return;
    if (auto target = VideoController::GetCreationAudioPath(stem))
        if (!CopyWhole(working, *target)) host::Debug::LogWarning("the voice track was not saved with the creation");
}

void AudioDataSaver::LoadVoiceTrack(const std::string& stem) {
    DeleteAudioFile("");
    auto from = VideoController::GetCreationAudioPath(stem);
    if (from && IsFile(*from) && !CopyWhole(*from, VideoController::AudioTempFullPath()))
        host::Debug::LogWarning("the creation's voice track could not be copied in");
}

} // namespace Animation
