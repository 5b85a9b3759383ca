#pragma once
// One row of the income record list.
#include <string>

#include "account/AccountText.h"
#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Account {

class AccountIncomeRecord final : public host::Cloneable<AccountIncomeRecord> {
public:
    host::Handle<host::ui::Text> recordInfoText;
    int OriginIncome = 0; // hundredths
    int RecordValue = 0;  // hundredths, negative for money going out
    Account::RecordTime RecordTime;

    // Stores the values and writes the row: green and "+" for money in, red and
    // "-" for money out, the local time and the absolute amount.
    void InitRecordInfo(int originIncome, int recordValue, const Account::RecordTime& recordTime);
    static std::string RowText(int recordValue, const Account::RecordTime& recordTime);

    void OnCloned(const host::CloneMap& map) override { recordInfoText = map.Remap(recordInfoText); }
};

} // namespace Account
