#pragma once
// The four creation uploads: one multipart HTTPS POST of a creation's files to
// a server collection, with the collection's headers, advancing once per frame
// on the main thread while the shared progress bar shows the upload.
//
// A routine reads the forms it needs (the upload form, the print-order form)
// at its first step, not when it is made. It ends in exactly one of two ways:
// success (the completion action) or failure (a debug-log line and the
// variant's error tip). Either way the package clean-up then runs and, when no
// other upload is still under way, the progress bar is hidden. A routine
// stopped before it ends (its owner stopped it, its object went away) releases
// its request and ends as a failure too, so no bar or package is left behind.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/LocalizedType.h"
#include "host/core/Task.h"
#include "host/web/WebRequests.h"
#include "net/NetRequestConfig.h"
#include "scene/SaveModel.h"

namespace Gallery::Components {

enum class UploadVariant { Component, Demand, Printable, Library };

// The upload form's values: the info and subject texts as typed, and the
// selected price in hundredths of a learning coin.
struct UploadFormValues {
    std::string info, subject;
    int price = 0;
};

// The print-order form's values.
struct PrintOrderValues {
    std::string expressAddress, expressRecipient, expressPhone; // trimmed texts
    int printSize = 0;        // centimetres
    float printAccuracy = 0;  // millimetres
    int postProcessingIndex = 0;
    std::string printTargetDeviceId; // the selected print shop's device
};

// What the common headers take from the device state.
struct UploadDevice {
    std::string deviceId;
    std::optional<std::string> loginToken;
    std::optional<std::string> username;
};

// The files of a library upload: the creation file, the screenshot, then the
// side files; `fileName` is the creation file's sent name.
struct LibraryFiles {
    std::string creationFile, creationFileName, screenshot;
    std::vector<std::string> sideFiles;
};

class CreationUpload {
public:
    UploadVariant variant = UploadVariant::Component;
    // Component, demand and printable.
    std::string zipFile, screenshot;
    // Library only.
    std::optional<Creation::Model::SaveModel> saveModel;
    int classificationId = 0;     // component
    std::int64_t demandId = 0;    // demand
    bool exportStl = false;       // printable: an STL export, else a print order or print-agent upload
    std::string targetDeviceId;   // printable; may be empty
    // The package clean-up; runs whenever a component, demand or printable upload ends.
    std::function<void()> callback;
    // The success action; the printable upload passes it the response text.
    std::function<void(const std::string&)> completable;

    // Where the forms are read at the first step. Unset: the upload form of
    // ShopController::Instance, and its print-order form hook.
    std::function<UploadFormValues()> readUploadForm;
    std::function<PrintOrderValues()> readPrintOrder;
    // Unset: NetManager::Instance.
    std::function<UploadDevice()> readDevice;

    // The failure tip of the variant.
    Common::LocalizedType FailureTip() const;
    Network::Collection CollectionOf() const;

    // Runs the upload; the caller starts it on one of its own objects.
    static host::Routine Run(CreationUpload upload);

    // Uploads running now (their first step taken, not yet ended).
    static int Running() { return running_; }

private:
    static inline int running_ = 0;
};

// The four routines' makers; nothing is read or sent until the routine runs.
CreationUpload ComponentUpload(std::string zipFile, std::string screenshot, int classificationId,
                               std::function<void()> callback, std::function<void()> completable);
CreationUpload DemandUpload(std::string zipFile, std::string screenshot, std::int64_t demandId,
                            std::function<void()> callback, std::function<void()> completable);
CreationUpload PrintableUpload(std::string zipFile, std::string screenshot, bool exportStl, std::string targetDeviceId,
                               std::function<void()> callback, std::function<void(const std::string&)> completable);
CreationUpload LibraryUpload(Creation::Model::SaveModel saveModel, std::function<void()> completable);

// ---- the pure parts, for the routine and its tests ----

// Standard Base64 with "=" padding and no line breaks, over the text's bytes.
std::string EncodeBase64(const std::string& text);
// "{0:f2}": fixed point, two decimals, independent of the locale.
std::string FormatFixed2(float value);

// The headers of a variant, in the order they are set. Fails (nullopt, with
// `why`) when a header sent as plain text holds a control character.
std::optional<host::WebHeaders> UploadHeaders(const CreationUpload& upload, const UploadDevice& device,
                                              const UploadFormValues& form, const PrintOrderValues& print,
                                              int recordVersion, int screenShotModifiedVersion, std::string& why);

// The library files of a record, as the first step locates them.
std::optional<LibraryFiles> LocateLibraryFiles(const Creation::Model::SaveModel& record, std::string& why);

// A reply with a success status whose body is a JSON object with "success" false.
bool IsFailureBody(const std::string& body);

} // namespace Gallery::Components
