#pragma once
// The three holders of the creation scene and the moves commands make
// between them. Objects are found by name among a holder's direct children.
#include <string>
#include <vector>

#include "host/scene/Scene.h"

namespace Basic::Cmd {

host::Transform* Pivot();
host::Transform* ModelRoot();
host::Transform* Bin();

// The direct child of holder named name, or null (also for a null holder).
host::Transform* ChildOf(host::Transform* holder, const std::string& name);
// Re-parents keeping the world pose.
void MoveTo(host::Transform& t, host::Transform* parent);
void IntoBin(host::Transform& t);
void OutOfBinTo(host::Transform& t, host::Transform* parent);
// Destroys the bin's child of each name, if the bin has one.
void DestroyInBin(const std::vector<std::string>& names);
void DestroyInBin(const std::string& name);

} // namespace Basic::Cmd
