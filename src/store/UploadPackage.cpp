// The upload package of the open scene (GalleryController::GenerateTempCreationZip).
//
// Every package has its own folder in the staging directory, named by its
// stem, with its archive beside it, so two packages made one after the other
// never remove each other's files: each clean-up removes exactly its own, and
// a start removes whatever an ended run left there.
#include <stdexcept>

#include "frame/SettingController.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/serial/KeyedSerializer.h"
#include "host/zip/Zip.h"
#include "input/BasicInputController.h"
#include "scene/MeshUtil.h"
#include "scene/PlayerController.h"
#include "store/GalleryBusyScope.h"
#include "store/GalleryController.h"
#include "store/ScreenShotCapture.h"

namespace Gallery {

namespace fs = std::filesystem;
using Creation::Model::SaveModel;

namespace {

// The open scene's voice track, in the persistent data directory.
constexpr const char* kWorkingVoiceFile = "audio_temp.audio";

bool StartsWith(const std::string& s, const std::string& start) { return s.compare(0, start.size(), start) == 0; }
bool EndsWith(const std::string& s, const std::string& end) {
    // The size test must come first: for a shorter s the unsigned subtraction would wrap round and
    // compare would throw.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Turns a failed rename into an exception, so that package making stops and its clean-up runs. A
// rename does not work across file systems, so both paths must lie on the same one.
void Move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) throw std::runtime_error("cannot move " + from.string() + " to " + to.string() + ": " + ec.message());
}

} // namespace

// Empties the whole staging directory, whatever the names, so it must not run while a package is
// still in use. An entry that cannot be removed is logged and the rest are still tried; a
// directory that cannot be opened leaves the loop with nothing to do.
void GalleryController::ClearStagingLeftovers() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(TempDirectory, ec)) {
        std::error_code removeEc;
        fs::remove_all(entry.path(), removeEc);
        if (removeEc) host::Debug::LogWarning("cannot remove " + entry.path().string() + ": " + removeEc.message());
    }
}

// Builds the package in a fixed order: picture, model, keyframes, record file, side files, voice
// track, archive, and last the picture's move into the folder. On success the files stay until the
// caller runs the result's cleanUp; an exception removes them here and is passed on.
host::Task<TempCreationZip> GalleryController::GenerateTempCreationZip() {
    host::Handle<GalleryController> self(this);
    co_await WaitUntilFree();
    if (!self) throw std::runtime_error("the gallery is gone");
    // Nothing suspends between the end of the wait and this line, so no other coroutine on this
    // thread can slip in. The scope then holds for the rest of the coroutine, across its later
    // waits.
    BusyScope busy(*this);

    // Done before the capture and the serialization, since both read the model.
    if (hooks.stopPlay) hooks.stopPlay(true);
    if (auto* input = Basic::BasicInputController::Instance) input->RevertPlayer();

    SaveModel record;
    std::error_code ec;
    // A new id whose package folder and archive are not there either.
    for (int attempt = 0;; ++attempt) {
        record.id = NewCreationId();
        const std::string stem = record.id + ".es";
        if (!fs::exists(fs::path(TempDirectory) / stem, ec) && !fs::exists(fs::path(TempDirectory) / (stem + ".zip"), ec)) break;
        if (attempt > 1000) throw std::runtime_error("no free creation id for a package");
    }
    record.version = std::to_string(Config::SettingController::Instance ? Config::SettingController::Instance->version
                                                                        : Config::kRecordVersionWritten);
    const std::string stem = record.id + ".es";
    const fs::path folder = fs::path(TempDirectory) / stem;
    const fs::path archive = fs::path(TempDirectory) / (stem + ".zip");
    const std::string sideFilesOf = RecordFilePath(record.id);
    std::string picture;
    // The picture's name is captured by reference because it is filled in later and cleared once
    // the file has moved. Removal errors are ignored, as a failure may come before some of these
    // files exist.
    auto removeAll = [this, folder, archive, sideFilesOf, &picture] {
        std::error_code e;
        fs::remove(archive, e);
        fs::remove_all(folder, e);
        Common::Mesh::MeshUtil::Delete("", sideFilesOf);
        if (!picture.empty())
            if (auto shot = host::SafeChildPath(ScreenshotDirectory(), picture)) fs::remove(*shot, e);
    };

    try {
        auto* capture = Common::Util::ScreenShotCapture::Instance;
        if (!capture) throw std::runtime_error("no screenshot capture in the scene");
        picture = co_await capture->CaptureScreenShot();
        if (!self) throw std::runtime_error("the gallery is gone");
        // An unknown capture type gives an empty name rather than an exception.
        if (picture.empty()) throw std::runtime_error("no preview picture was made");
        record.fullFileName = picture;
        // Also false when the folder already exists, so a package never mixes its files with
        // another's.
        if (!fs::create_directory(folder, ec)) throw std::runtime_error("cannot create " + folder.string());

        auto* player = Basic::PlayerController::Instance;
        if (!player) throw std::runtime_error("no model in the scene");
        // The side files go where a local save puts them, then move into the package.
        co_await player->Serialize(record);
        if (!self) throw std::runtime_error("the gallery is gone");
        // Runs before the record is written below, so that whatever the hook puts into the record
        // reaches the creation file.
        if (hooks.keyframeSerialize) hooks.keyframeSerialize(record);

        const fs::path creationFile = folder / (stem + ".creation");
        auto saved = host::serial::KeyedSerializer::SaveOnly(record.id, Creation::Model::SaveModelTypeName,
                                                             Creation::Model::ToJson(record), creationFile);
        if (!saved) throw std::runtime_error("cannot write " + creationFile.string() + ": " + saved.error());

        for (const auto& entry : fs::directory_iterator(SaveDirectory, ec)) {
            const std::string name = entry.path().filename().string();
            // The dash after the stem keeps out other creations: for the stem abc.es,
            // abc.es-audio.dat is taken, while abc.es.creation and abcd.es-audio.dat are not.
            if (StartsWith(name, stem + "-") && EndsWith(name, ".dat")) Move(entry.path(), folder / name);
        }
        if (ec) throw std::runtime_error("cannot read " + SaveDirectory + ": " + ec.message());
        // The voice track, when the timeline's save did not copy it already.
        const fs::path voice = folder / (stem + "-audio.dat");
        const fs::path working = host::Paths::PersistentDataPath() / kWorkingVoiceFile;
        if (!fs::exists(voice, ec) && fs::is_regular_file(working, ec)) {
            auto bytes = host::ReadFile(working);
            // Copied rather than moved, because the working track still belongs to the open scene.
            if (!bytes || !host::WriteFileAtomic(voice, *bytes)) throw std::runtime_error("cannot copy the voice track");
        }

        std::vector<fs::path> files;
        // The archive lies beside this folder, not in it, so it cannot end up in its own file
        // list.
        for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
        if (ec) throw std::runtime_error("cannot read " + folder.string() + ": " + ec.message());
        if (auto packed = host::zip::PackFlat(files, archive); !packed) throw std::runtime_error(packed.error());

        auto shot = host::SafeChildPath(ScreenshotDirectory(), picture);
        if (!shot) throw std::runtime_error("the picture's name is not a file name");
        // Moved only after packing, so the archive does not contain the picture; the caller gets
        // it separately through picturePath.
        Move(*shot, folder / picture);
        picture.clear(); // in the package folder now
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("the upload package could not be made: ") + e.what());
        removeAll();
        // Passed on after the clean-up, so the caller learns of the failure and has nothing to
        // remove.
        throw;
    }

    TempCreationZip result;
    result.archivePath = archive.string();
    // Uses the name kept in the record, since picture has been cleared by now.
    result.picturePath = (folder / record.fullFileName).string();
    // Holds copies of the two paths and no pointer to the gallery, so it can run after the gallery
    // is gone. Removing the folder takes the picture with it.
    result.cleanUp = [folder, archive] {
        std::error_code e;
        fs::remove(archive, e);
        fs::remove_all(folder, e);
    };
    co_return result;
}

} // namespace Gallery
