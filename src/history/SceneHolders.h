#pragma once
// The three holders of the creation scene and the moves commands make
// between them. Selections are found by name among a holder's direct
// children; what a command puts into the bin it keeps by handle, because the
// bin may hold several objects of one name (a shape cut and then deleted
// leaves its backup and itself there).
#include <string>
#include <vector>

#include "host/core/Handle.h"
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

using Held = host::Handle<host::Transform>;
// The held object if it is now a direct child of holder, else null.
host::Transform* HeldIn(const Held& object, host::Transform* holder);
// Destroys the held object at once if it lies in the bin.
void DestroyIfInBin(const Held& object);
void DestroyIfInBin(const std::vector<Held>& objects);

} // namespace Basic::Cmd
