#include "account/AccountIncomeRecord.h"

#include <cstdlib>

namespace Account {

std::string AccountIncomeRecord::RowText(int recordValue, const Account::RecordTime& recordTime) {
    const bool out = recordValue < 0;
    return std::string(out ? "<color=red>" : "<color=green>") + FormatLocal(recordTime) +
           (out ? " 账户收益 <b>-</b>" : " 账户收益 <b>+</b>") + " ￥" +
           FormatHundredths(std::llabs(static_cast<long long>(recordValue))) + "</color>";
}

void AccountIncomeRecord::InitRecordInfo(int originIncome, int recordValue, const Account::RecordTime& recordTime) {
    OriginIncome = originIncome;
    RecordValue = recordValue;
    RecordTime = recordTime;
    if (auto* text = recordInfoText.Get()) text->text = RowText(recordValue, recordTime);
}

} // namespace Account
