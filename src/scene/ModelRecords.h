#pragma once
// The saved model tree: a root (PlayerModel) holding shapes (BasicShapeModel)
// and groups (Shape3DGroupTree), which hold shapes and further groups. Plain
// data; the JSON form keeps the members by name in the order declared here.
#include <optional>
#include <string>
#include <vector>

#include "host/math/Math.h"
#include "host/serial/Json.h"
#include "host/serial/Result.h"
#include "scene/BasicShapeType.h"

namespace Creation::Model::json {
struct Where;
}

namespace host {
template <class T>
class Task;
class Transform;
class MeshFilter;
} // namespace host

namespace Basic {

class MainPlayer;

struct BasicShapeModel {
    host::Vector3 position{0};
    host::Quaternion rotation{1, 0, 0, 0};
    host::Vector3 localScale{1};
    // One colour for the whole shape; writers leave it clear, readers apply it
    // only when it is not (0, 0, 0, 0).
    host::Color color = host::Color::Clear();
    // One colour per material, in material order; absent in some old records.
    std::optional<std::vector<host::Color>> colors;
    std::string name;
    // The shape's own mesh; empty for a palette shape. Always a safe file name part.
    std::string customizedMesh;
    // The stored number (0 in old records); Type() gives the kind.
    int type = 0;

    const std::string& Name() const { return name; }
    host::Vector3 Position() const { return position; }
    host::Quaternion Rotation() const { return rotation; }
    host::Vector3 LocalScale() const { return localScale; }
    host::Color Color() const { return color; }
    const std::string& CustomizedMesh() const { return customizedMesh; }
    // A stored 0 reads as Customize when there is a mesh name and Cube when there is none.
    BasicShapeType Type() const;
    void SetType(BasicShapeType t) { type = static_cast<int>(t); }

    bool operator==(const BasicShapeModel&) const = default;
};

struct Shape3DGroupTree {
    std::string name;
    host::Vector3 position{0};
    host::Quaternion rotation{1, 0, 0, 0};
    host::Vector3 localScale{1};
    // Absent (nullopt) and empty differ only to the rebuild: a group whose two
    // lists are both absent is not rebuilt.
    std::optional<std::vector<Shape3DGroupTree>> childGroup;
    std::optional<std::vector<BasicShapeModel>> childShape3Ds;

    // Whether a shape lies anywhere below this group.
    bool HasShapes() const;

    bool operator==(const Shape3DGroupTree&) const = default;
};

struct PlayerModel {
    std::optional<std::vector<BasicShapeModel>> child;
    std::optional<std::vector<Shape3DGroupTree>> childGroup;
    std::string name;
    host::Vector3 position{0};
    host::Quaternion rotation{1, 0, 0, 0};
    host::Vector3 localScale{1};
    bool active = false;

    bool operator==(const PlayerModel&) const = default;

    // Writing a model tree into records and rebuilding it (ModelTree.cpp). A
    // scene object is a shape exactly when it has a mesh filter. Writing a
    // root releases the selection first. The rebuilds fail their task on a
    // bad side file; what they had built by then is destroyed again.
    static host::Task<PlayerModel> Serialize(MainPlayer& mainPlayer, std::string saveModelId);
    static host::Task<std::vector<PlayerModel>> SerializeList(std::vector<MainPlayer*> players, std::string saveModelId);
    static host::Task<std::optional<std::vector<Shape3DGroupTree>>> AsyncSerializeShape3DGroupTrees(
        std::vector<host::Transform*> groupParents, std::string saveModelId);
    static host::Task<std::optional<Shape3DGroupTree>> AsyncSerializeShape3DGroupTree(host::Transform& groupParent,
                                                                                     std::string saveModelId);
    static host::Task<std::optional<std::vector<BasicShapeModel>>> AsyncSerializeShape3DModels(
        std::vector<host::MeshFilter*> meshFilters, std::string saveModelId);
    static PlayerModel SerializeOnApplicationQuit(MainPlayer& mainPlayer, const std::string& saveModelId);
    static std::vector<PlayerModel> SerializeListOnApplicationQuit(const std::vector<MainPlayer*>& players,
                                                                   const std::string& saveModelId);

    static host::Task<MainPlayer*> Deserialize(PlayerModel playerModel, std::string creationNameWithoutExtension,
                                               std::string path);
    static host::Task<std::vector<MainPlayer*>> DeserializeList(std::vector<PlayerModel> playerModelList,
                                                                std::string creationNameWithoutExtension, std::string path);
    // A new inactive root named name + "_bak".
    static host::Task<MainPlayer*> Import(PlayerModel playerModel, std::string creationNameWithoutExtension,
                                          std::string path);
    static host::Task<void> AsyncDeserializeShape3DModels(std::optional<std::vector<BasicShapeModel>> shape3DModels,
                                                          host::Transform* parent, std::string creationNameWithoutExtension,
                                                          std::string path);
    static host::Task<void> AsyncDeserializeShape3DGroupTrees(std::optional<std::vector<Shape3DGroupTree>> trees,
                                                              host::Transform* parent,
                                                              std::string creationNameWithoutExtension, std::string path);
    static host::Task<void> AsyncDeserializeShape3DGroupTree(Shape3DGroupTree tree, host::Transform* parent,
                                                             std::string creationNameWithoutExtension, std::string path);
};

// JSON forms. Writing: a list of shapes or groups with no elements is written
// as null, and a group with no shape anywhere below it is left out (it would
// not be rebuilt, so the written record says what a load gives back).
host::serial::Json ToJson(const BasicShapeModel& m);
host::serial::Json ToJson(const Shape3DGroupTree& g);
host::serial::Json ToJson(const PlayerModel& p);

host::serial::Result<PlayerModel> PlayerModelFromJson(const host::serial::Json& j);

// Used by the creation record's reader; throw json::FormatError.
BasicShapeModel ReadBasicShapeModel(const host::serial::Json& j, const Creation::Model::json::Where& at);
Shape3DGroupTree ReadShape3DGroupTree(const host::serial::Json& j, const Creation::Model::json::Where& at);
PlayerModel ReadPlayerModel(const host::serial::Json& j, const Creation::Model::json::Where& at);

} // namespace Basic
