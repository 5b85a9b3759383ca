#pragma once
// Tolerances and modes of the CSG engine, fixed when the program starts.

namespace Manual::CSG {

struct GlobalSettings {
    // Every on-plane tolerance of the engine.
    static constexpr float Epsilonf = 0.001f;
    // Splitter sampling mode of every tree builder.
    static constexpr int BspOptimization = 1;
    static constexpr bool MergeCoplanars = true;
    static constexpr bool DeleteSlaves = true;
};

} // namespace Manual::CSG
