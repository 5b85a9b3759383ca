#pragma once
// The texts of the QR panel: info lines, save names and the web links the
// codes lead to. Pure functions, so the tables can be checked on their own.
#include <cstdint>
#include <optional>
#include <string>

#include "qrcode/QrcodeType.h"

namespace Qrcode {

// The two web hosts the codes' pages live on; deployment settings. A host is
// "https://name/" (a missing final "/" is added).
struct WebHosts {
    std::string production = "https://www.tuvo.invalid/";
    std::string test = "https://test.tuvo.invalid/";
    // The test host only for the test server type.
    const std::string& For(bool testServer) const { return testServer ? test : production; }
};

// host + page, with exactly one "/" between them.
std::string WebPage(std::string host, const std::string& page);

// The scan-record page of an exclusive-page code's owner; the owner and the
// title are percent-encoded. The title is left out for a device that may
// manage competitions.
std::string RecordsLink(const std::string& host, const std::string& owner, bool allowToManageCompetition);
// The print page of an uploaded printable creation.
std::string PrintAgentLink(const std::string& host, std::int64_t id, const std::string& deviceIdHash);

// What the gallery calls a saved code of the tab.
std::string SaveFileName(QrcodeType type);
// "使用墨垣3D（扫一扫）" or "使用微信或支付宝（扫一扫）": who scans the tab's code.
std::string ScanTips(QrcodeType type);
// The info line of a display-mode tab: available = limit - count of all.
std::string ModeInfoLine(QrcodeType type, std::int64_t limit, std::int64_t count);
// The fixed info line of the tabs whose payload is not read; empty for the others.
std::string FixedInfoLine(QrcodeType type);
// The validity of an exclusive-page code of `duration` hours: whole days from 24 up, else hours.
std::string ExclusiveValidity(std::int64_t durationHours);
// The info line of an exclusive page valid for `durationHours` (not 0).
std::string ExclusiveInfoLineForDuration(std::int64_t durationHours);
// The info line of an exclusive page that expires at `expireTime` (a date-time
// text; with a zone it is shown in local time, without one as written).
// Nullopt when the text is not a date-time.
std::optional<std::string> ExclusiveInfoLineForExpiry(const std::string& expireTime);
// "yy年MM月dd日" of the date-time text, as above.
std::optional<std::string> LocalExpiryDate(const std::string& expireTime);

} // namespace Qrcode
