#pragma once
// Small value types of touch editing: what a tap deselects, which kind of
// edit the current gesture makes, how a pinch may scale, and the playback
// states that touch editing must respect.

namespace Basic {

// What a tap deselects.
enum class UncheckStrategy : int {
    Blank = 0,     // a tap on empty space releases the selection; a tap on a selected object deselects it
    Arbitrary = 1, // a tap on empty space keeps the selection; a tap on a selected object releases all
};

enum class ScaleType : int {
    OneDimension = 0, // this touch has stretched a shape along one axis
    ScaleUp = 1,      // uniform scaling is allowed
};

// The playback states of the animation timeline, as its controller reports them.
struct VideoState {
    static constexpr int StoppedAndUnloading = 0;
    static constexpr int Loading = 1;
    static constexpr int Playing = 2;
    static constexpr int Recording = 3;
    static constexpr int AudioRecording = 4;
    static constexpr int StoppedAndLoading = 5;
};

} // namespace Basic

namespace Basic::Cmd {

enum class CommandType : int {
    DeGroup = 1,
    Group = 2,
    Mesh = 3,
    Move = 4,
    Object = 5,
    Paint = 6,
    Rotate = 7,
    Scale = 8,
    Select = 9,
    None = 100,
};

} // namespace Basic::Cmd
