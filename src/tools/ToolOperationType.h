#pragma once
// The tool modes of the editing screen's tool bar.

namespace Manual {

enum class ToolOperationType : int {
    Paint = 0,
    Model = 1,
    Animation = 2,
    More = 3,
    Transformer = 4,
    Import = 5,
    None = 6,
};

} // namespace Manual
