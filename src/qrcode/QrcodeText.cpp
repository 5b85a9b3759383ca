/*
 * Builds the texts and links of the QR panel: page addresses, file names for saved pictures, scan
 * hints and info lines. The functions keep no state and depend on their arguments, apart from the
 * expiry date, which also uses the device's time zone. An empty or absent result tells the caller
 * that there is no line to show, so it can keep the present one.
 */
#include "qrcode/QrcodeText.h"

#include <cstdio>
#include <ctime>

#include "account/AccountText.h"
#include "host/web/WebRequests.h"

namespace Qrcode {

namespace {
constexpr const char* kLineBreak = "\n";
constexpr const char* kSaveHint = "<size=30>（点击二维码保存）</size>";
} // namespace

// Adds the slash only when it is missing, so a host works with or without one at its end.
std::string WebPage(std::string host, const std::string& page) {
    if (host.empty() || host.back() != '/') host += '/';
    return host + page;
}

std::string RecordsLink(const std::string& host, const std::string& owner, bool allowToManageCompetition) {
    // The owner is percent-encoded so that characters such as & or = cannot break the query apart.
    std::string link = WebPage(host, "competition-record.html") + "?q=" + host::PercentEncode(owner);
    if (!allowToManageCompetition) link += "&h=" + host::PercentEncode("扫码记录");
    return link + "&size=10";
}

std::string PrintAgentLink(const std::string& host, std::int64_t id, const std::string& deviceIdHash) {
    return WebPage(host, "print3d.html") + "?q=" + std::to_string(id) + "&s=" + host::PercentEncode(deviceIdHash);
}

std::string SaveFileName(QrcodeType type) {
    switch (type) {
    case QrcodeType::PavilionMode: return "展馆模式.png";
    case QrcodeType::ExclusiveComponent: return "专属页面.png";
    case QrcodeType::ExclusiveLink: return "专属邀请链接.png";
    case QrcodeType::BlessingMode: return "祈福模式.png";
    case QrcodeType::MirrorCreation: return "作品镜像.png";
    case QrcodeType::PrintAgent: return "作品打印.png";
    case QrcodeType::MysteryBoxMode: return "盲盒模式.png";
    case QrcodeType::DeviceIdentity: return "设备识别码.png";
    // Covers the kinds without a name of their own, Print3D among them.
    default: return "二维码.png";
    }
}

std::string ScanTips(QrcodeType type) {
    switch (type) {
    case QrcodeType::ExclusiveLink:
    case QrcodeType::PrintAgent: return "使用微信或支付宝（扫一扫）";
    default: return "使用墨垣3D（扫一扫）";
    }
}

std::string ModeInfoLine(QrcodeType type, std::int64_t limit, std::int64_t count) {
    const char* name = type == QrcodeType::PavilionMode ? "展馆模式" : type == QrcodeType::BlessingMode ? "祈福模式" : "盲盒模式";
    // Shows the devices still free, not those used: limit 10 and count 3 give "7 / 10".
    return std::string(name) + " " + std::to_string(limit - count) + " / " + std::to_string(limit) + kSaveHint +
           kLineBreak + "<size=30>（可用设备数 / 总设备数）<color=#009AFF>点击查看详情</color></size>";
}

std::string FixedInfoLine(QrcodeType type) {
    switch (type) {
    case QrcodeType::ExclusiveLink: return std::string("专属页面邀请链接") + kSaveHint;
    case QrcodeType::MirrorCreation: return std::string("作品镜像二维码") + kSaveHint;
    case QrcodeType::PrintAgent: return std::string("作品打印二维码") + kSaveHint;
    case QrcodeType::DeviceIdentity: return std::string("设备识别二维码") + kSaveHint;
    // The empty string is what ShowQrcodeInfo takes as "leave the line unchanged".
    default: return {};
    }
}

std::string ExclusiveValidity(std::int64_t durationHours) {
    // From 24 hours on, whole days are shown: 72 gives 3天, while 23 stays 23时.
    if (durationHours >= 24) return std::to_string(durationHours / 24) + "天";
    return std::to_string(durationHours) + "时";
}

std::string ExclusiveInfoLineForDuration(std::int64_t durationHours) {
    return std::string("专属页面二维码<size=30>【长按二维码重新生成】</size>") + kLineBreak + "<size=30>扫码成功后【" +
           ExclusiveValidity(durationHours) + "】过期 <color=#009AFF>查看扫码记录</color></size>";
}

std::optional<std::string> LocalExpiryDate(const std::string& expireTime) {
    auto t = Account::ParseRecordTime(expireTime);
    if (!t) return std::nullopt;
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, so 2031 is stored as 131 and December as
    // 11; the formatting below reverses both.
    fields.tm_year = t->year - 1900;
    fields.tm_mon = t->month - 1;
    fields.tm_mday = t->day;
    fields.tm_hour = t->hour;
    fields.tm_min = t->minute;
    fields.tm_sec = t->second;
    std::tm shown = fields;
    // timegm reads the fields as UTC, so the offset is taken off to get the true instant: 20:00 at
    // 480 minutes becomes 12:00 UTC. A time without an offset is shown exactly as written.
    if (t->offsetMinutes) {
        // An instant with its zone: shown in the device's zone.
        const std::time_t instant = timegm(&fields) - static_cast<std::time_t>(*t->offsetMinutes) * 60;
        localtime_r(&instant, &shown);
    }
    char buf[48];
    // Only the last two digits of the year are printed, so 2031 appears as 31年.
    std::snprintf(buf, sizeof buf, "%02d年%02d月%02d日", (shown.tm_year + 1900) % 100, shown.tm_mon + 1, shown.tm_mday);
    return std::string(buf);
}

std::optional<std::string> ExclusiveInfoLineForExpiry(const std::string& expireTime) {
    auto date = LocalExpiryDate(expireTime);
    // An unreadable time gives no line at all, never one with an empty date.
    if (!date) return std::nullopt;
    return std::string("专属页面二维码<size=30>【长按二维码重新生成】</size>") + kLineBreak + "<size=30>二维码将于【" +
           *date + "】过期 <color=#009AFF>查看扫码记录</color></size>";
}

} // namespace Qrcode
