/*
 * Turns the saved model tree into JSON and back. Writing starts at a root and recurses: ToJson
 * hands child lists to ShapeList and GroupList, which call ToJson again for their elements.
 * Reading mirrors this, with each record reader demanding an object, starting from the struct's
 * defaults and overwriting the members it finds. A chain of Where values follows the recursion
 * down to mark the place of a refusal, which travels up as a thrown FormatError until
 * PlayerModelFromJson turns it into a failed Result.
 */
#include "scene/ModelRecords.h"

#include "scene/RecordJson.h"

namespace Basic {

using host::serial::Json;
using namespace Creation::Model::json;

BasicShapeType BasicShapeModel::Type() const {
    if (type == 0) return customizedMesh.empty() ? BasicShapeType::Cube : BasicShapeType::Customize;
    // The cast is unchecked. Numbers read from JSON were tested in ReadBasicShapeModel, but code
    // that sets type directly must keep it in range.
    return static_cast<BasicShapeType>(type);
}

bool Shape3DGroupTree::HasShapes() const {
    if (childShape3Ds && !childShape3Ds->empty()) return true;
    if (childGroup)
        for (auto& g : *childGroup)
            if (g.HasShapes()) return true;
    return false;
}

namespace {

Json ShapeList(const std::optional<std::vector<BasicShapeModel>>& shapes) {
    if (!shapes || shapes->empty()) return nullptr;
    Json out = Json::array();
    for (auto& s : *shapes) out.push_back(ToJson(s));
    return out;
}

// Filters with HasShapes at each level of the recursion. Given group A with a shape and group B
// with none, the array holds A alone; with B alone the result is null rather than an empty array.
Json GroupList(const std::optional<std::vector<Shape3DGroupTree>>& groups) {
    if (!groups) return nullptr;
    Json out = Json::array();
    for (auto& g : *groups)
        if (g.HasShapes()) out.push_back(ToJson(g));
    if (out.empty()) return nullptr;
    return out;
}

// A group nests two JSON levels (object, list); the parser's depth bound keeps this finite.
void ReadPose(const Json& j, const Where& at, host::Vector3& position, host::Quaternion& rotation,
              host::Vector3& localScale) {
    // A member that is not found leaves the caller's value alone, so a record without a pose keeps
    // position 0, the identity rotation and scale 1.
    if (const Json* v = Member(j, "position")) position = ReadVector3(*v, {&at, "position"});
    if (const Json* v = Member(j, "rotation")) rotation = ReadQuaternion(*v, {&at, "rotation"});
    if (const Json* v = Member(j, "localScale")) localScale = ReadVector3(*v, {&at, "localScale"});
}

} // namespace

Json ToJson(const BasicShapeModel& m) {
    Json j = Json::object();
    j["position"] = WriteVector3(m.position);
    j["rotation"] = WriteQuaternion(m.rotation);
    j["localScale"] = WriteVector3(m.localScale);
    j["color"] = WriteColor(m.color);
    // Unlike the shape lists, an empty colour list is written as an empty array and an absent one
    // as null, so the two stay distinct in the text.
    if (m.colors) {
        Json colors = Json::array();
        for (auto& c : *m.colors) colors.push_back(WriteColor(c));
        j["colors"] = std::move(colors);
    } else {
        j["colors"] = nullptr;
    }
    j["name"] = m.name;
    j["customizedMesh"] = m.customizedMesh;
    j["type"] = m.type;
    return j;
}

Json ToJson(const Shape3DGroupTree& g) {
    Json j = Json::object();
    j["name"] = g.name;
    j["position"] = WriteVector3(g.position);
    j["rotation"] = WriteQuaternion(g.rotation);
    j["localScale"] = WriteVector3(g.localScale);
    j["childGroup"] = GroupList(g.childGroup);
    j["childShape3Ds"] = ShapeList(g.childShape3Ds);
    return j;
}

Json ToJson(const PlayerModel& p) {
    Json j = Json::object();
    j["child"] = ShapeList(p.child);
    j["childGroup"] = GroupList(p.childGroup);
    j["name"] = p.name;
    j["position"] = WriteVector3(p.position);
    j["rotation"] = WriteQuaternion(p.rotation);
    j["localScale"] = WriteVector3(p.localScale);
    j["active"] = p.active;
    return j;
}

BasicShapeModel ReadBasicShapeModel(const Json& j, const Where& at) {
    RequireObject(j, at);
    BasicShapeModel m;
    ReadPose(j, at, m.position, m.rotation, m.localScale);
    if (const Json* v = Member(j, "color")) m.color = ReadColor(*v, {&at, "color"});
    m.colors = ReadList<host::Color>(j, "colors", at, [](const Json& e, const Where& w) { return ReadColor(e, w); });
    if (const Json* v = Member(j, "name")) m.name = ReadString(*v, {&at, "name"});
    // This name later becomes part of a side file's path, hence a stricter reader than the one for
    // name.
    if (const Json* v = Member(j, "customizedMesh")) m.customizedMesh = ReadFileNamePart(*v, {&at, "customizedMesh"});
    if (const Json* v = Member(j, "type")) {
        const Where here{&at, "type"};
        m.type = ReadInt(*v, here);
        // Zero passes because Type() resolves it from the mesh name; other numbers must be known
        // here, as Type() casts them without a test.
        if (m.type != 0 && !IsValidBasicShapeType(m.type)) Refuse(here, std::to_string(m.type) + " is not a shape type");
    }
    return m;
}

Shape3DGroupTree ReadShape3DGroupTree(const Json& j, const Where& at) {
    RequireObject(j, at);
    Shape3DGroupTree g;
    if (const Json* v = Member(j, "name")) g.name = ReadString(*v, {&at, "name"});
    ReadPose(j, at, g.position, g.rotation, g.localScale);
    g.childGroup = ReadList<Shape3DGroupTree>(j, "childGroup", at, ReadShape3DGroupTree);
    g.childShape3Ds = ReadList<BasicShapeModel>(j, "childShape3Ds", at, ReadBasicShapeModel);
    return g;
}

PlayerModel ReadPlayerModel(const Json& j, const Where& at) {
    RequireObject(j, at);
    PlayerModel p;
    p.child = ReadList<BasicShapeModel>(j, "child", at, ReadBasicShapeModel);
    p.childGroup = ReadList<Shape3DGroupTree>(j, "childGroup", at, ReadShape3DGroupTree);
    if (const Json* v = Member(j, "name")) p.name = ReadString(*v, {&at, "name"});
    ReadPose(j, at, p.position, p.rotation, p.localScale);
    if (const Json* v = Member(j, "active")) p.active = ReadBool(*v, {&at, "active"});
    return p;
}

host::serial::Result<PlayerModel> PlayerModelFromJson(const Json& j) {
    try {
        return ReadPlayerModel(j, Where{nullptr, ""});
    } catch (const FormatError& e) {
        // Format refusals become a failed Result; exceptions of other types pass through to the
        // caller.
        return host::serial::Fail(e.what());
    }
}

} // namespace Basic
