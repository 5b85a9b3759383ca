#pragma once
// The voice track's files: the open scene's working file and a creation's
// copy beside its creation file, both one AudioClipSample record.
#include <memory>
#include <string>

namespace host {
class AudioClip;
class AudioSource;
} // namespace host

namespace Animation {

class AudioDataSaver {
public:
    // Writes the clip over the working voice file, whole or not at all: a
    // failed write keeps the old track. False (and logged) on failure.
    static bool SaveAudioClipToDisk(const host::AudioClip& clip);
    // Makes the working voice file the source's clip. A missing file, one the
    // strict reader refuses, or one whose rate or channels no output device
    // takes counts as absent: the source keeps what it had. True when loaded.
    static bool LoadAudioClipFromDisk(host::AudioSource& source);
    // Removes a creation's voice file (prefix: its id + ".es"), or the working
    // file for a blank prefix; then the voice source loses its clip.
    static void DeleteAudioFile(const std::string& prefix);

    // The timeline's copies: the working file over a creation's (when there is
    // one) and, on restore, the creation's over the working file.
    static void SaveVoiceTrack(const std::string& stem);
    static void LoadVoiceTrack(const std::string& stem);
};

} // namespace Animation
