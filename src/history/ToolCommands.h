#pragma once
// The commands of the modelling tools and of creation import.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/Command.h"
#include "host/core/Handle.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"

namespace Basic {
class BasicShape;
}

namespace Basic::Cmd {

class ImportCommand final : public Command {
public:
    std::string GroupName;

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;
};

class PaintCommand final : public Command {
public:
    std::vector<std::string> SelectedNameList;
    bool hasSelectedNameList = false;
    host::Handle<host::MeshRenderer> RenderObject;
    // Which of the renderer's materials was painted (the sub-mesh of the hit triangle).
    int MaterialIndex = 0;
    host::Color OldColor, NewColor;
    // False when the step only changed the fill (a hollow tap).
    bool paintsColor = true;
    // A change between solid and hollow made in the same step: hollow shows the
    // one transparent material, solid the shape's own ones (kept meanwhile).
    struct FillChange {
        host::Handle<BasicShape> shape;
        bool oldHollow = false, newHollow = false;
        std::shared_ptr<host::Material> hollowMaterial;
    };
    std::optional<FillChange> Fill;
    // Further renderers coloured in the same step (painting a whole selection).
    struct ColorChange {
        host::Handle<host::MeshRenderer> renderer;
        int materialIndex = 0;
        host::Color oldColor, newColor;
    };
    std::vector<ColorChange> OtherChanges;

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;

private:
    void Paint(bool toNew);
    void SetFill(bool hollow);
};

class SplitCommand final : public Command {
public:
    // Object name -> the holder it was (origins) or is put (results) under.
    std::map<std::string, host::Handle<host::Transform>> SplitOriginNameList, SplitResultNameList;

protected:
    void DoRedo() override;
    void DoUndo() override;
    void DoClear(bool undone) override;
};

// A subtraction keeps both versions of each changed shape under one name:
// one in the model, the other in the bin. The bin side is held by handle, so
// a shape cut twice (two backups of one name in the bin) always swaps in the
// version its own command kept; the model side is the holder's child of that
// name, and the holder is recorded, so a shape inside a group is swapped in
// place under its group.
class SubtractCommand final : public Command {
public:
    std::vector<std::string> SubtractNameList;

    // Records one changed shape: its earlier version (now in the bin) and the changed one (in the model).
    void Add(host::Transform& before, host::Transform& after);

protected:
    void DoRedo() override { Swap(); }
    void DoUndo() override { Swap(); }
    void DoClear(bool undone) override;

private:
    struct Versions {
        std::string name;
        host::Handle<host::Transform> holder, inBin;
    };
    void Swap();
    std::vector<Versions> versions_;
};

class TransformerCommand final : public Command {
public:
    host::Handle<host::Transform> UpdateTransform;
    host::Vector3 OldPosition{0}, NewPosition{0};
    host::Vector3 OldRotation{0}, NewRotation{0}; // world Euler angles, degrees
    host::Vector3 OldScale{1}, NewScale{1};       // world scale

protected:
    void DoRedo() override { Apply(NewPosition, NewRotation, NewScale); }
    void DoUndo() override { Apply(OldPosition, OldRotation, OldScale); }
    void DoClear(bool) override { UpdateTransform.Reset(); }

private:
    void Apply(host::Vector3 p, host::Vector3 r, host::Vector3 s);
};

} // namespace Basic::Cmd
