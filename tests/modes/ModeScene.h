#pragma once
// The store scene with the three display managers, their mode flags in the
// test's hands, the bus peer answering their queries and the HTTPS peer
// serving the demand collection.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "modes/BlessingManager.h"
#include "modes/MysteryManager.h"
#include "modes/PavilionManager.h"
#include "NetStoreScene.h"

namespace tuvo::test {

class ModeScene : public NetStoreScene {
protected:
    void SetUp() override {
        NetStoreScene::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        input->ScreenBound = {-4, 4, -3, 3};
    }
    void AddObjects(host::Scene& s) override {
        NetStoreScene::AddObjects(s);
        pavilion = s.CreateGameObject("PavilionManager")->AddComponent<Modes::PavilionManager>();
        mystery = s.CreateGameObject("MysteryManager")->AddComponent<Modes::MysteryManager>();
        blessing = s.CreateGameObject("BlessingManager")->AddComponent<Modes::BlessingManager>();
        blessing->random.seed(7);
        for (Modes::DisplayModeManager* m : {static_cast<Modes::DisplayModeManager*>(pavilion),
                                             static_cast<Modes::DisplayModeManager*>(mystery),
                                             static_cast<Modes::DisplayModeManager*>(blessing)}) {
            m->hooks.networkReachable = [this] { return reachable; };
            m->hooks.fetchDeviceInfo = [this]() -> host::Task<void> {
                ++deviceChecks;
                co_return;
            };
        }
        pavilion->hooks.modeOn = [this] { return pavilionOn; };
        mystery->hooks.modeOn = [this] { return mysteryOn; };
        blessing->hooks.modeOn = [this] { return blessingOn; };
    }

public:
    // A creation of `shapes` unit cubes in a row, served at /demand/{demand}/{path}/{stem}.zip;
    // gives its creation file name.
    std::string ServeCreation(int demand, const std::string& path, int shapes = 1) {
        for (int i = 0; i < shapes; ++i) AddShape("S" + std::to_string(i), {static_cast<float>(i) * 2, 0, 0});
        auto [bytes, name] = PackScene();
        const std::string stem = name.substr(0, name.size() - 9);
        https.Serve(ZipPath(demand, path, name), bytes);
        for (int i = root().childCount() - 1; i >= 0; --i) scene().DestroyImmediate(&root().GetChild(i)->gameObject());
        return name;
    }
    static std::string ZipPath(int demand, const std::string& path, const std::string& name) {
        return "/demand/" + std::to_string(demand) + "/" + path + "/" + name.substr(0, name.size() - 9) + ".zip";
    }
    static nlohmann::ordered_json Row(std::int64_t id, const std::string& name, int demand = 5,
                                      const std::string& path = "dev") {
        return {{"id", id}, {"demand_id", demand}, {"creation_name", name}, {"path", path}};
    }
    // Bodies of the display-mode queries the peer got, as (action, init) pairs.
    std::vector<std::string> ModeActions() const {
        std::vector<std::string> out;
        for (auto& a : bus.Actions())
            if (DeviceServerPeer::IsDisplayModeAction(a)) out.push_back(a);
        return out;
    }
    bool WaitForModeActions(std::size_t n) {
        return StepUntil([&] { return ModeActions().size() >= n; });
    }
    // Steps frames of no time (the timers stand) until pred holds.
    bool StepStillUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Step(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Steps frames of `dt` adding up to `seconds` (frame times are clamped to a third of a second).
    void StepSeconds(double seconds, double dt = 0.25) {
        for (; seconds > 1e-9; seconds -= dt) Step(std::min(dt, seconds));
    }
    // The peer's actions that are the given manager's queries.
    std::size_t QueriesOf(const Modes::DisplayModeManager& m) const {
        std::size_t n = 0;
        for (auto& a : bus.Actions()) {
            if (&m == pavilion) n += a == "delta_query_pavilion_creation_list" || a == "select_invalid_id_list_from_id_list";
            else if (&m == mystery) n += a == "delta_query_mystery_creation_list";
            else if (&m == blessing) n += a == "delta_query_blessing_creation_list" || a == "delta_query_blessing_order_list";
        }
        return n;
    }
    // Steps until every query of the manager the peer has seen got its reply
    // to the manager, and the manager has none waiting or in hand.
    bool Settle(Modes::DisplayModeManager& m) {
        return StepUntil([&] {
            return m.ReceivedReplies() >= QueriesOf(m) && m.PendingReplies() == 0 && net->QueuedCount() == 0;
        });
    }

    Modes::PavilionManager* pavilion = nullptr;
    Modes::MysteryManager* mystery = nullptr;
    Modes::BlessingManager* blessing = nullptr;
    bool pavilionOn = false, mysteryOn = false, blessingOn = false, reachable = true;
    int deviceChecks = 0;
};

} // namespace tuvo::test
