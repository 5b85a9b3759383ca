#pragma once
// The voice track and the share-video flow in the program: the voice source
// and the animation panel's voice button, the recording camera, the recorder
// and share controllers with their progress panel, the share-video buttons of
// the creation menu and the More panel, and the joins of the voice files to
// the timeline, the gallery and the download cache.
#include <memory>

#include "app/SceneAssembly.h"
#include "host/core/Time.h"

namespace tuvo::app {

inline constexpr const char* kAudioButton = "AudioButton";
inline constexpr const char* kShareVideoButton = "ShareVideoButton";         // in the creation menu
inline constexpr const char* kMoreShareVideoButton = "MoreShareVideoButton"; // in the More panel
inline constexpr const char* kVideoProgressPanel = "VideoProgressPanel";

// After the animation panel and the creation menu. clock stamps the
// recordings (the frame clock: exact times in tests, real time in the program).
void BuildVideo(Application& app, std::shared_ptr<host::Clock> clock);

} // namespace tuvo::app
