// Serves the test peers on loopback so the network features can be tried in
// the program's window: the event-bus peer of the device state (its random
// creation points at a sample package) and the HTTPS peer of the collections
// (serving that package, recording uploads). Writes a settings file for
// `tuvo --settings FILE` naming both and the peer's certificate authority,
// then runs until interrupted.
//
//   tuvo-peer-runner [SETTINGS_FILE]   (default: peers.json in the working folder)
//   tuvo-peer-runner SETTINGS_FILE --display-mode pavilion|mystery|blessing
//
// The bus peer's shop answers (classification tree, prices, edits, moves) are
// its defaults; the HTTPS peer keeps component uploads and serves them back.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/core/Files.h"
#include "host/render/Image.h"
#include "host/zip/Zip.h"
#include "support/DeviceServerPeer.h"
#include "support/HeadlessHost.h"
#include "support/HttpsPeer.h"
#include "support/PeerSettings.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The account actions: one registered mobile, an income to withdraw and a
// few pages of income records. Returns what the person at the window needs.
std::string ConfigureAccounts(tuvo::test::DeviceServerPeer& bus) {
    const std::string mobile = "13800138000";
    bus.RegisterMobile(mobile);
    auto record = bus.Record();
    record["bound_mobile"] = nullptr; // the record names the mobile once someone logs in
    record["creation_income"] = 2000;
    record["withdraw_amount_down"] = 1000;
    record["withdraw_amount_up"] = 50000;
    bus.SetRecord(record);
    std::vector<nlohmann::ordered_json> rows;
    for (int i = 0; i < 23; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-03-%02dT%02d:15:00", 28 - i, 8 + i % 12);
        rows.push_back({{"record_value", i % 3 == 0 ? -250 : 1000 + 25 * i}, {"origin_income", 2000}, {"record_time", time}});
    }
    bus.SetIncomeRecords(std::move(rows));
    return "log in with " + mobile + " and the check code " + tuvo::test::DeviceServerPeer::kCheckCode;
}

// The QR administration: this device may use and administer every display
// mode and the exclusive pages; each mode has joined devices (25 blessing
// devices fill three pages), its board holds a few demands to pick as
// mystery-box themes, and two scanned device hashes can be switched on.
std::string ConfigureQrcodeAdmin(tuvo::test::DeviceServerPeer& bus) {
    using nlohmann::ordered_json;
    // 0x10001 is the STL-export right the print service needs.
    bus.SetRights(ordered_json::array({0x10001, 0x20001, 0x50001, 0x70001, 0x10002}));
    const char* names[] = {"前台", "展厅一", "展厅二", "大堂", "二楼", "三楼"};
    auto devices = [&](const std::string& prefix, int n) {
        std::vector<ordered_json> rows;
        for (int i = 0; i < n; ++i) {
            char joined[40];
            std::snprintf(joined, sizeof joined, "2026-03-%02dT%02d:%02d:00+08:00", 1 + i % 28, 8 + i % 10, (7 * i) % 60);
            rows.push_back({{"device", prefix + std::to_string(i + 1)},
                            {"username", std::string(names[i % 6]) + std::to_string(i + 1)},
                            {"join_time", joined}});
        }
        return rows;
    };
    bus.SetModeDevices("blessing", devices("blessing-", 25));
    bus.SetModeDevices("pavilion", devices("pavilion-", 4));
    bus.SetModeDevices("mystery", devices("mystery-", 12));
    const std::string owner = bus.Record().value("device_id", "");
    const char* themes[] = {"春节盲盒", "动物园", "太空探索", "恐龙世界", "海底城市"};
    for (int i = 0; i < 5; ++i) {
        char created[32];
        std::snprintf(created, sizeof created, "2026-04-%02dT10:00:00", 20 - i);
        bus.AddDemand(owner, {{"id", i + 1}, {"create_time", created}, {"summary", themes[i]}, {"detail", ""},
                              {"device_id", owner}, {"own", true}, {"scene", 16}});
    }
    bus.AddKnownDevice("scanned-device-1");
    bus.AddKnownDevice("scanned-device-2");
    return "QR administration: the mode device lists, 5 mystery-box themes, scanned devices scanned-device-1 and -2";
}

// The display-mode script (--display-mode pavilion|mystery|blessing): the
// device record switches the mode on, the mode's queries get the sample
// creation under a few ids (blessing: named orders for it), and after
// `seconds` the record switches the mode off again.
void RunDisplayModeScript(tuvo::test::DeviceServerPeer& bus, tuvo::test::HttpsPeer& https, const std::string& mode,
                          const std::string& archiveBytes, const std::string& creation, int seconds) {
    using nlohmann::ordered_json;
    https.Serve("/demand/5/sample/" + creation.substr(0, creation.size() - 9) + ".zip", archiveBytes);
    auto row = [&](int id) { return ordered_json{{"id", id}, {"demand_id", 5}, {"creation_name", creation}, {"path", "sample"}}; };
    ordered_json rows = ordered_json::array();
    for (int id = 1; id <= 5; ++id) rows.push_back(row(id));
    if (mode == "pavilion") {
        bus.SetUseSceneType(1);
        bus.QueueModeReply("delta_query_pavilion_creation_list", rows);
    } else if (mode == "mystery") {
        bus.SetUseSceneType(16);
        bus.QueueModeReply("delta_query_mystery_creation_list", rows);
    } else {
        bus.SetUseSceneType(2);
        bus.QueueModeReply("delta_query_blessing_creation_list", ordered_json::array({row(1)}));
        ordered_json orders = ordered_json::array();
        for (const char* name : {"福如东海", "寿比南山", "万事如意"})
            orders.push_back({{"creation_id", 1}, {"blessing_name", name}, {"new", orders.empty()}});
        bus.QueueModeReply("delta_query_blessing_order_list", orders);
    }
    std::cout << mode << " mode on; it ends " << seconds << " s after the device record is next asked for" << std::endl;
    std::thread([&bus, seconds] {
        for (int i = 0; i < seconds * 10 && !g_stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bus.SetUseSceneType(0);
        std::cout << "display mode off (the program's next record check ends it)" << std::endl;
    }).detach();
}

// A 64 x 64 PNG whose colours follow `id`.
std::string SamplePicture(int id) {
    host::Image picture(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            auto* p = picture.Pixel(x, y);
            p[0] = static_cast<std::uint8_t>(40 + (id * 53) % 200);
            p[1] = static_cast<std::uint8_t>(60 + (x + y + id * 17) % 180);
            p[2] = static_cast<std::uint8_t>(90 + (id * 29) % 160);
            p[3] = 255;
        }
    const auto png = picture.EncodePng();
    return std::string(png.begin(), png.end());
}

// The component library: the sample tree (a one-level page and a tabbed page
// with two sub tabs), rows enough to page through, each with a picture and
// the sample package under its own folder; one priced row and one of this device.
std::string ConfigureComponentLibrary(tuvo::test::DeviceServerPeer& bus, tuvo::test::HttpsPeer& https,
                                      const std::string& archiveBytes, const std::string& creation) {
    using nlohmann::ordered_json;
    bus.SetClassificationTree(tuvo::test::DeviceServerPeer::SampleClassificationTree());
    const std::string zip = creation.substr(0, creation.size() - 9) + ".zip";
    int next = 100;
    auto rows = [&](int classification, int count, const char* subject) {
        std::vector<ordered_json> out;
        for (int i = 0; i < count; ++i) {
            const int id = next++;
            const std::string path = "lib" + std::to_string(id);
            const std::string base = "/component/" + std::to_string(classification) + "/" + path + "/";
            https.Serve(base + "shot.png", SamplePicture(id));
            https.Serve(base + zip, archiveBytes);
            char time[32];
            std::snprintf(time, sizeof time, "2024-05-%02dT%02d:30:00", 28 - i, 9 + i % 10);
            ordered_json row{{"id", id},
                             {"submit_time", time},
                             {"creation_name", creation},
                             {"screenshot", "shot.png"},
                             {"meshFiles", ordered_json::array()},
                             {"path", path},
                             {"device_name", "样例设备"},
                             {"subject", std::string(subject) + std::to_string(i + 1)},
                             {"info", "样例作品"}};
            if (i == 2) {
                row["price"] = 1250;
                bus.SetCreationPrice(id, 1250); // bought only once paid for
            }
            if (i == 1) row["own"] = true;
            if (i == 3) row["transparent"] = true;
            out.push_back(std::move(row));
        }
        return out;
    };
    bus.SetComponents(7, rows(7, 11, "椅子"));
    bus.SetComponents(81, rows(81, 6, "汽车"));
    bus.SetComponents(82, rows(82, 2, "飞机"));
    return "the creation list shows the pages 家具 and 交通 (汽车, 飞机) of the server's library";
}

// The demand page: the sample tree gains a classification of this device,
// whose board lists the QR administration's demands; the first three carry
// strips of submitted creations (7, 2 and none), each with its picture and
// the sample package under the demand's own folder.
std::string ConfigureDemandBoard(tuvo::test::DeviceServerPeer& bus, tuvo::test::HttpsPeer& https,
                                 const std::string& archiveBytes, const std::string& creation) {
    using nlohmann::ordered_json;
    const std::string owner = bus.Record().value("device_id", "");
    ordered_json tree = tuvo::test::DeviceServerPeer::SampleClassificationTree();
    tree.push_back({{"id", 12}, {"name", "我的需求"}, {"owner_device", owner}, {"own", true}});
    bus.SetClassificationTree(tree);
    const std::string zip = creation.substr(0, creation.size() - 9) + ".zip";
    int next = 500;
    const int counts[] = {7, 2, 0};
    for (int demand = 1; demand <= 3; ++demand) {
        std::vector<ordered_json> rows;
        for (int i = 0; i < counts[demand - 1]; ++i) {
            const int id = next++;
            const std::string path = "dem" + std::to_string(id);
            const std::string base = "/demand/" + std::to_string(demand) + "/" + path + "/";
            https.Serve(base + "shot.png", SamplePicture(id));
            https.Serve(base + zip, archiveBytes);
            char time[32];
            std::snprintf(time, sizeof time, "2026-04-%02dT%02d:15:00", 25 - i, 9 + i % 10);
            ordered_json row{{"id", id},
                             {"submit_time", time},
                             {"creation_name", creation},
                             {"screenshot", "shot.png"},
                             {"meshFiles", ordered_json::array()},
                             {"path", path},
                             {"device_name", "样例设备"},
                             {"subject", "投稿" + std::to_string(i + 1)},
                             {"info", "提交给需求的作品"}};
            if (i == 1) row["price"] = 50;
            rows.push_back(std::move(row));
        }
        bus.SetDemandCreations(demand, std::move(rows));
    }
    return "the page 我的需求 is this device's demand board: rows expand into the creations submitted to them";
}

// The competition board: a ranked competition (the latest) and a timed one,
// each with entries of the sample creation under their own folders.
std::string ConfigureCompetitions(tuvo::test::DeviceServerPeer& bus, tuvo::test::HttpsPeer& https,
                                  const std::string& archiveBytes, const std::string& creation) {
    using nlohmann::ordered_json;
    const std::string zip = creation.substr(0, creation.size() - 9) + ".zip";
    bus.AddCompetition(ordered_json{{"id", 31}, {"rank", false}, {"rank_show", false}, {"deadline", "2024-12-31T00:00:00"},
                                    {"summary", "春季搭建赛"}, {"subTitle", "按提交时间"}, {"detail", "用基本形状搭一座房子。"},
                                    {"limits", 1}});
    bus.AddCompetition(ordered_json{{"id", 32}, {"rank", true}, {"rank_show", true}, {"summary", "夏季创意赛"},
                                    {"subTitle", "评委打分"}, {"detail", "名次由评委决定，前三名有徽章。"}, {"limits", 1}});
    for (std::int64_t competition : {31, 32}) {
        std::vector<ordered_json> rows;
        for (int i = 0; i < 6; ++i) {
            const std::string path = "entry" + std::to_string(competition) + "_" + std::to_string(i);
            host::Image picture(64, 64);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    auto* p = picture.Pixel(x, y);
                    p[0] = static_cast<std::uint8_t>(60 + (i * 37) % 180);
                    p[1] = static_cast<std::uint8_t>(120 + (competition % 2) * 80);
                    p[2] = static_cast<std::uint8_t>(40 + (x + y) % 200);
                    p[3] = 255;
                }
            const auto png = picture.EncodePng();
            const std::string base = "/competition/" + std::to_string(competition) + "/" + path + "/";
            https.Serve(base + "shot.png", std::string(png.begin(), png.end()));
            https.Serve(base + zip, archiveBytes);
            char time[32];
            std::snprintf(time, sizeof time, "2024-04-%02dT%02d:00:00", 20 - i, 8 + i);
            ordered_json row{{"answer_time", time}, {"creation_name", creation}, {"screenshot", "shot.png"},
                             {"meshFiles", ordered_json::array()}, {"path", path},
                             {"device_name", "选手" + std::to_string(i + 1)}, {"competition_id", competition},
                             {"weights", i + 1}};
            if (i == 1) row["own"] = true;
            rows.push_back(std::move(row));
        }
        bus.SetCompetitionEntries(competition, std::move(rows));
    }
    return "the creation list's 比赛 page shows 夏季创意赛 ranked; 切换比赛 lists 春季搭建赛 too; a tap on an entry opens it";
}

// The Order page: three orders of the sample creation under the shop's
// folders, one kept in its own folder (marked) and one without delivery data.
std::string ConfigureShopOrders(tuvo::test::DeviceServerPeer& bus, tuvo::test::HttpsPeer& https,
                                const std::string& archiveBytes, const std::string& creation) {
    using nlohmann::ordered_json;
    const std::string zip = creation.substr(0, creation.size() - 9) + ".zip";
    struct Order {
        int id;
        const char *path, *subPath, *time, *address, *recipient, *phone;
    };
    const Order orders[] = {{501, "order501", "order501", "2024-06-03T02:15:00", "上海市浦东新区 1 号", "张三", "13800138000"},
                            {502, "shopA", "order502", "2024-06-02T08:40:00", "北京市海淀区 2 号", "李四", "13900139000"},
                            {503, "shopA", "order503", "2024-06-01T11:05:00", nullptr, " ", ""}};
    for (const Order& o : orders) {
        host::Image picture(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                auto* p = picture.Pixel(x, y);
                p[0] = static_cast<std::uint8_t>(200 - (o.id % 10) * 40);
                p[1] = static_cast<std::uint8_t>(80 + (x * 2) % 120);
                p[2] = static_cast<std::uint8_t>(60 + (y * 2) % 150);
                p[3] = 255;
            }
        const auto png = picture.EncodePng();
        const std::string base = std::string("/shop/") + o.path + "/" + o.subPath + "/";
        https.Serve(base + "shot.png", std::string(png.begin(), png.end()));
        https.Serve(base + zip, archiveBytes);
        ordered_json row{{"id", o.id},
                         {"submit_time", o.time},
                         {"creation_name", creation},
                         {"screenshot", "shot.png"},
                         {"meshFiles", ordered_json::array()},
                         {"path", o.path},
                         {"sub_path", o.subPath},
                         {"device_name", "样例设备"},
                         {"express_address", o.address ? ordered_json(o.address) : ordered_json()},
                         {"express_recipient", o.recipient},
                         {"express_phone", o.phone}};
        bus.AddShopOrder("*", std::move(row));
    }
    return "the creation list's 订单 page lists three shop orders; a tap opens the ordered creation";
}

// The Mine page: creations this device shared (under the shop collection)
// and bought (from the component library, a demand and the library), each
// with a picture and the sample package.
std::string ConfigureShares(tuvo::test::DeviceServerPeer& bus, tuvo::test::HttpsPeer& https,
                            const std::string& archiveBytes, const std::string& creation) {
    using nlohmann::ordered_json;
    const std::string zip = creation.substr(0, creation.size() - 9) + ".zip";
    auto picture = [](int seed) {
        host::Image image(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                auto* p = image.Pixel(x, y);
                p[0] = static_cast<std::uint8_t>(200 - (seed * 37) % 150);
                p[1] = static_cast<std::uint8_t>(80 + (x * 2 + seed * 11) % 170);
                p[2] = static_cast<std::uint8_t>(60 + (y + seed * 23) % 190);
                p[3] = 255;
            }
        const auto png = image.EncodePng();
        return std::string(png.begin(), png.end());
    };
    std::vector<ordered_json> shares;
    for (int i = 0; i < 5; ++i) {
        const int id = 900 + i;
        char time[32];
        std::snprintf(time, sizeof time, "2024-06-%02dT1%d:15:00", 20 - i, i);
        ordered_json row = tuvo::test::DeviceServerPeer::ShareRow(id, time, "share" + std::to_string(id));
        row["creation_name"] = creation;
        row["screenshot"] = "shot.png";
        const std::string base = "/shop/share" + std::to_string(id) + "/" + row["sub_path"].get<std::string>() + "/";
        https.Serve(base + "shot.png", picture(id));
        https.Serve(base + zip, archiveBytes);
        shares.push_back(std::move(row));
    }
    bus.SetShares(std::move(shares));
    struct Bought {
        int component;
        std::int64_t demand;
        const char* subject;
    };
    std::vector<ordered_json> purchases;
    int k = 0;
    for (const Bought b : {Bought{7, 0, "买来的椅子"}, Bought{0, 5, "买来的祝福"}, Bought{0, 0, "买来的小屋"},
                           Bought{81, 0, "买来的汽车"}}) {
        const int id = 950 + k;
        char time[32];
        std::snprintf(time, sizeof time, "2024-04-%02dT10:00:00", 20 - k);
        ordered_json row = tuvo::test::DeviceServerPeer::PurchaseRow(id, time, "bought" + std::to_string(id));
        row["creation_name"] = creation;
        row["screenshot"] = "shot.png";
        row["subject"] = b.subject;
        std::string base = b.component ? "/component/" + std::to_string(b.component)
                           : b.demand   ? "/demand/" + std::to_string(b.demand)
                                        : std::string("/library");
        if (b.component) row["classification_id"] = b.component;
        if (b.demand) row["demand_id"] = b.demand;
        base += "/bought" + std::to_string(id) + "/";
        https.Serve(base + "shot.png", picture(id));
        https.Serve(base + zip, archiveBytes);
        purchases.push_back(std::move(row));
        ++k;
    }
    bus.SetPurchases(std::move(purchases));
    return "the creation list's 我的 page shows 5 shared creations (分享) and 4 bought ones (已购); the priced "
           "椅子3 (12.5 学习币) slides in the info panel to buy it";
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path settingsFile = argc > 1 ? fs::path(argv[1]) : fs::path("peers.json");
    const std::string id = "20240102030405123";
    const std::string creation = id + ".es.creation";
    const fs::path sample = fs::path(TUVO_SOURCE_DIR) / "tests/record/fixtures" / creation;

    // The sample record without its custom-mesh shapes, whose side files are not shipped.
    auto text = host::ReadFile(sample);
    auto record = nlohmann::ordered_json::parse(text.value_or(""), nullptr, false);
    if (!record.is_object()) {
        std::cerr << "cannot read the sample creation " << sample << "\n";
        return 1;
    }
    std::function<void(nlohmann::ordered_json&)> dropCustom = [&](nlohmann::ordered_json& node) {
        if (node.is_object()) {
            if (auto it = node.find("child"); it != node.end() && it->is_array()) {
                nlohmann::ordered_json kept = nlohmann::ordered_json::array();
                for (auto& c : *it)
                    if (c.value("type", 0) != 6) kept.push_back(c);
                *it = std::move(kept);
            }
            for (auto& [key, value] : node.items()) dropCustom(value);
        } else if (node.is_array()) {
            for (auto& v : node) dropCustom(v);
        }
    };
    dropCustom(record);
    tuvo::test::TempDir work;
    const fs::path plain = work.path() / creation;
    host::WriteFileAtomic(plain, record.dump(2));
    const fs::path archive = work.path() / (id + ".es.zip");
    if (auto packed = host::zip::PackFlat({plain}, archive); !packed) {
        std::cerr << "cannot pack the sample creation: " << packed.error() << "\n";
        return 1;
    }
    tuvo::test::HttpsPeer https;
    https.Serve("/component/7/sample/" + id + ".es.zip", host::ReadFile(archive).value_or(""));
    tuvo::test::DeviceServerPeer bus;
    bus.SetRandomCreation(nlohmann::ordered_json{{"classification_id", 7}, {"creation_name", creation}, {"path", "sample"}});
    const std::string accountHelp = ConfigureAccounts(bus);
    const std::string adminHelp = ConfigureQrcodeAdmin(bus);
    // The QR panel also shows the device identity's tab.
    bus.SetAllow("allow_to_show_device_identity_qrcode", true);
    // The paid services: the device may export STL (its right is granted with
    // the administration rights; free exports and print credits come from the
    // peer's defaults), and the shop collection answers a print upload with an
    // order the bus peer accepts; its "id" and "device_id_hash" are what the
    // print-agent code reads of the same upload.
    https.SetStandardReply(nlohmann::ordered_json{{"out_trade_no", "T-0001"},
                                                  {"price", 102},
                                                  {"sign", tuvo::test::DeviceServerPeer::PrintOrderSign("T-0001", 102)},
                                                  {"id", 1001},
                                                  {"device_id_hash", "a1b2c3"}}
                               .dump());
    const std::string libraryHelp = ConfigureComponentLibrary(bus, https, host::ReadFile(archive).value_or(""), creation);
    const std::string demandHelp = ConfigureDemandBoard(bus, https, host::ReadFile(archive).value_or(""), creation);
    const std::string competitionHelp = ConfigureCompetitions(bus, https, host::ReadFile(archive).value_or(""), creation);
    const std::string ordersHelp = ConfigureShopOrders(bus, https, host::ReadFile(archive).value_or(""), creation);
    const std::string sharesHelp = ConfigureShares(bus, https, host::ReadFile(archive).value_or(""), creation);
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--display-mode")
            RunDisplayModeScript(bus, https, argv[i + 1], host::ReadFile(archive).value_or(""), creation, 120);

    tuvo::test::WritePeerSettings(settingsFile, bus.port(), https);
    std::cout << "event bus on 127.0.0.1:" << bus.port() << ", HTTPS on 127.0.0.1:" << https.port() << "\n"
              << accountHelp << "\n"
              << adminHelp << "\n"
              << "publish from the creation menu into the library's classifications at the prices 免费, 0.5 and 2 "
                 "学习币; the peer keeps the uploads\n"
              << libraryHelp << "\n"
              << demandHelp << "\n"
              << competitionHelp << "\n"
              << ordersHelp << "\n"
              << sharesHelp << "\n"
              << "run: tuvo --settings " << fs::absolute(settingsFile).string() << "\n"
              << "Ctrl-C stops the peers." << std::endl;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
