/*
 * Answers "Get SMART" for an NVMe drive: it reads the health log page from the selected device and
 * replaces the attribute list's columns and rows with the decoded fields. It then sets the same
 * status, temperature, lamp and log state that the ATA path sets.
 */
#include "access/ErrorText.h"
#include "info/SmartReader.h"

#include <array>

namespace korvane::info {

// The health log takes the attribute list's place: a row per field, named as the log names it.
void SmartReader::readNvmeHealthPage(bool quiet) {
    if (!quiet) c_.log("Get NVMe health log...", 0, 1);
    std::array<uint8_t, platform::nvme::SmartLogBytes> page{};
    auto handle = c_.api.openSelected();
    // Without a device handle the file-not-found code is used as the error, so both failures share
    // one log line and the UNCN lamp.
    const uint32_t error = handle ? readNvmeHealth(*handle, page.data()) : uint32_t(platform::syserr::FileNotFound);
    if (error) {
        c_.log("Get NVMe health log..." + access::errorText(uint16_t(error)), 1, 4);
        showStatus("UNCN", form::colours::Black, form::colours::Yellow);
        return;
    }
    if (!quiet) c_.log("Get NVMe health log... OK", 1, 1);
    auto& list = page_.SmartList;
    list.setColumns({{"", 20}, {"Health", 220}, {"Value", 260}});
    list.clear();
    attributes_.clear();
    placeholders_ = false;
    nvmeHealth_ = decodeNvmeHealth(page.data());
    for (const auto& row : nvmeHealth_->rows) list.addRow({"", row.name, row.value});
    page_.SmartTestList.clear();
    obtained_ = true;
    lastStatus_ = nvmeHealth_->good ? 1 : 0;
    // Bytes 1 and 2 hold a little-endian Kelvin value; e.g. 0x3C and 0x01 give 316, shown as 43.
    const int temperature = int(page[1] | page[2] << 8) - 273;
    lastTemperature_ = int16_t(temperature);
    c_.form.standard.seek.SeekTmprtLed.setCaption(std::to_string(temperature) + " \xC2\xB0" "C");
    if (nvmeHealth_->good) {
        showStatus("GOOD", form::colours::Navy, form::colours::Lime);
        if (!quiet) c_.log("NVMe health = GOOD", 0, 2);
    } else {
        showStatus("BAD!", form::colours::White, form::colours::Red);
        std::string reasons;
        for (const auto& row : nvmeHealth_->rows)
            if (row.bad) reasons += (reasons.empty() ? "" : "; ") + row.name + " " + row.value;
        if (!quiet) c_.log("NVMe health = BAD: " + reasons, 0, 4);
    }
}

form::Colour SmartReader::nvmeCellColour(size_t row) const {
    // Called only while nvmeHealth_ holds a report, as cellColour checks; an index past its rows
    // is navy.
    return row < nvmeHealth_->rows.size() && nvmeHealth_->rows[row].bad ? form::colours::Red : form::colours::Navy;
}

} // namespace korvane::info
