/*
 * Answers the QR-code and mode actions with a plain Json body and leaves framing and any delay to
 * the caller. Data set through SetQrcodeData takes precedence over the built-in answers. Those
 * depend on two pieces of shared state: the record, which supplies the device hash, and
 * invitations_, which remembers the modes an invitation was generated for. A generate action must
 * therefore come before the matching show action for the latter to succeed.
 */
#include "support/DeviceServerPeer.h"

namespace tuvo::test {

using Json = nlohmann::ordered_json;

// Passing nullopt is not the same as setting nothing: the reply then reports success but has no
// data field, while an action without an entry gets its built-in answer.
void DeviceServerPeer::SetQrcodeData(const std::string& action, std::optional<Json> data) {
    std::lock_guard lock(mutex_);
    qrcodeData_[action] = std::move(data);
}

std::optional<Json> DeviceServerPeer::RespondQrcode(const std::string& action, const Json& body) {
    // The exclusive-page form, the manager's switch-ons and the print-order
    // lists are answered with the administration and print actions.
    static const std::set<std::string> kinds = {
        "show_component_qrcode", "join_in_private_component_by_scanning_qrcode",
        "on_pavilion_mode_by_scanning_qrcode", "off_pavilion_mode_by_administrator",
        "show_pavilion_mode_invitation_qrcode", "generate_pavilion_mode_invitation_qrcode",
        "generate_exclusive_component_access_weblink", "show_blessing_mode_invitation_qrcode",
        "generate_blessing_mode_invitation_qrcode", "off_blessing_mode_by_administrator",
        "on_blessing_mode_by_scanning_qrcode", "on_mystery_box_mode_by_scanning_qrcode",
        "off_mystery_mode_by_administrator", "show_mystery_mode_invitation_qrcode",
        "generate_mystery_box_invitation_qrcode", "show_device_identity_qrcode"};
    if (!kinds.count(action)) return std::nullopt;
    Json reply = Json{{"success", true}};
    // This lookup comes before the branches, so an overridden generate action returns its data
    // without recording an invitation.
    if (auto it = qrcodeData_.find(action); it != qrcodeData_.end()) {
        if (it->second) reply["data"] = *it->second;
        return reply;
    }
    // The is_object check comes first because value() throws on a Json that is not an object.
    const std::string hash = record_.is_object() ? record_.value("device_id_hash", "a1b2c3") : "a1b2c3";
    // A mode's invitation payload: the devices it admits and how many joined.
    auto invitation = [&](int type) { return Json{{"type", type}, {"device", hash}, {"limit", 10}, {"count", 3}}; };
    // Failure sits in the inner object: the outer reply still says success true, and data says
    // success false. On success, qrcode is the payload serialised to a string, which the client
    // has to parse a second time.
    auto shown = [&](const std::string& mode, int type) {
        if (!invitations_.count(mode)) return Json{{"success", false}};
        return Json{{"success", true}, {"qrcode", invitation(type).dump(4)}};
    };
    if (action == "show_component_qrcode") {
        reply["data"] = Json{{"success", true}, {"qrcode", Json{{"type", 2}, {"device", hash}, {"duration", 36}}.dump(4)}};
    } else if (action == "show_pavilion_mode_invitation_qrcode") {
        reply["data"] = shown("pavilion", 1);
    } else if (action == "generate_pavilion_mode_invitation_qrcode") {
        // The entry stays once made; the switch-off actions end in the last branch and do not
        // remove it.
        invitations_.insert("pavilion");
        reply["data"] = invitation(1);
    } else if (action == "show_blessing_mode_invitation_qrcode") {
        reply["data"] = shown("blessing", 3);
    } else if (action == "generate_blessing_mode_invitation_qrcode") {
        invitations_.insert("blessing");
        reply["data"] = invitation(3);
    } else if (action == "show_mystery_mode_invitation_qrcode") {
        reply["data"] = shown("mystery", 5);
    } else if (action == "generate_mystery_box_invitation_qrcode") {
        invitations_.insert("mystery");
        Json payload = invitation(5);
        // Added to this reply only. A later show action builds a fresh payload without theme_ids.
        // When present, the field has to be a string, or value() throws.
        payload["theme_ids"] = body.value("theme_ids", "");
        reply["data"] = payload;
    } else if (action == "generate_exclusive_component_access_weblink") {
        reply["data"] = "https://www.tuvo.invalid/exclusive.html?q=" + hash;
    } else if (action == "show_device_identity_qrcode") {
        reply["data"] = Json{{"type", 6}, {"device", hash}};
    } else {
        // Joins and switch-offs.
        reply["data"] = Json{{"success", true}};
    }
    return reply;
}

} // namespace tuvo::test
