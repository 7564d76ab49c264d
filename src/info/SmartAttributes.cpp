/*
 * Turns raw SMART data and threshold blocks into rows for the attribute list, and derives from
 * those rows their cell colours, failure state and clipboard text. decodeSmartSlot reads one
 * fixed-position slot into a SmartAttribute, and smartRows turns it into one row or, for
 * temperature 194 on some families, up to three. smartCellColour, smartFailure and smartCopyText
 * later read the rows back by column index alone, so the column layout declared with SmartRowCells
 * is the contract between them. Padding counts UTF-8 characters, so the multi-byte bullets line up
 * in the copied text.
 */
#include "info/SmartAttributes.h"

#include "info/SmartNames.h"

#include <algorithm>
#include <cmath>

namespace korvane::info {

namespace {

// For these IDs only the low 16 bits of the raw value are kept in shownRaw and shown; the upper
// bytes are dropped.
bool lowWordOnly(uint8_t id) {
    return id == 5 || id == 191 || id == 196 || id == 197 || id == 198 || id == 221;
}

// The attributes whose raw cell smartCellColour paints red once it is not zero.
bool countsSectors(uint8_t id) {
    switch (id) {
    case 5: case 184: case 187: case 191: case 196: case 197: case 198: case 199: case 200: return true;
    default: return false;
    }
}

// The families that get the extra minimum and maximum temperature rows under attribute 194.
bool extraTemperatureRows(uint8_t family) {
    return family == 1 || family == 2 || family == 4 || family == 6 || family == 7 || family == 15;
}

// Characters, not bytes: the bullets and the degree sign take more than one byte.
size_t displayLength(const std::string& s) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a three-byte
    // bullet counts as one.
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

std::string padLeft(const std::string& s, size_t width) {
    size_t n = displayLength(s);
    return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string padRight(const std::string& s, size_t width) {
    size_t n = displayLength(s);
    return n >= width ? s : s + std::string(width - n, ' ');
}

} // namespace

bool isTemperatureId(uint8_t id) { return id == 190 || id == 194 || id == 231; }

std::string temperatureText(int16_t t) {
    // Fahrenheit is truncated toward zero, not rounded: 40 gives 104, and -18 gives -0.4, shown as
    // 0.
    const long f = long(std::trunc(double(t) * 1.8 + 32.0));
    return std::to_string(t) + "\xC2\xB0" "C/" + std::to_string(f) + "\xC2\xB0" "F";
}

std::string healthMark(int value) {
    // The value is capped at 100 and counted in fifths: 100 gives 5 bullets and 59 gives 2, while
    // 10, 0 or a negative value still give 1.
    const int n = std::max(std::min(value, 100) / 20, 1);
    std::string mark = " ";
    for (int i = 0; i < n; ++i) mark += kHealthBullet;
    return mark;
}

std::string healthCode(int value) {
    const int n = std::max(std::min(value, 100) / 20, 1);
    // The same count decides the code: 1–2 give "r", 3–4 "y" and 5 "g", so 59 is "r" and 60 is
    // "y".
    return n <= 2 ? "r" : n <= 4 ? "y" : "g";
}

SmartAttribute decodeSmartSlot(const uint8_t* data, const uint8_t* thresholds, size_t k, uint8_t family) {
    // Each slot is 12 bytes, starting after the first 2 bytes: id, flags (bit 0 is pre-failure),
    // one byte not read, value, worst, then six raw bytes. The threshold is byte 1 of the
    // same-numbered slot of the threshold block, so both blocks must list attributes in the same
    // order.
    const uint8_t* e = data + 2 + 12 * k;
    SmartAttribute a;
    a.id = e[0];
    a.preFailure = e[1] & 0x01;
    a.value = e[3];
    a.worst = e[4];
    a.threshold = thresholds[2 + 12 * k + 1];
    // Starts from the sixth raw byte so that e[5] ends up lowest; e.g. bytes 2C 01 00 00 00 00
    // give 300.
    for (int i = 5; i >= 0; --i) a.raw48 = a.raw48 << 8 | e[5 + i];
    const uint16_t w0 = uint16_t(a.raw48);
    a.shownRaw = lowWordOnly(a.id) ? w0 : a.raw48;
    a.healthValue = a.value;
    if (isTemperatureId(a.id)) {
        a.rawText = family == 15 ? std::to_string(a.raw48) : temperatureText(int16_t(w0));
        // Temperatures get a fixed health value of 90, which is four bullets and "y", whatever the
        // drive's value. Family 15 shows the raw number instead of a temperature.
        a.healthValue = 90;
    } else {
        a.rawText = std::to_string(a.shownRaw);
    }
    return a;
}

std::vector<SmartRowCells> smartRows(const SmartAttribute& a, uint8_t family) {
    std::vector<SmartRowCells> rows;
    rows.push_back({"", std::to_string(a.id), attributeName(a.id, family), std::to_string(a.value),
                    std::to_string(a.worst), std::to_string(a.threshold), a.rawText, healthMark(a.healthValue),
                    a.preFailure ? kPreFailureMark : " ", healthCode(a.healthValue)});
    // Only attribute 194 of the families above gets extra rows; every other attribute returns its
    // single row.
    if (a.id != 194 || !extraTemperatureRows(family)) return rows;
    const uint16_t w1 = uint16_t(a.raw48 >> 16), w2 = uint16_t(a.raw48 >> 32);
    auto extra = [&](const char* name, uint16_t word) {
        // Extra rows reuse worst and threshold, but carry "90" as value, " -" as health mark
        // (which smartFailure(row) takes as no state) and "g" as code.
        rows.push_back({"", "194", name, "90", std::to_string(a.worst), std::to_string(a.threshold),
                        temperatureText(int16_t(word)), " -", " ", "g"});
    };
    // The families keep the lowest in w1 and the highest in w2, except Seagate (4) and the SSDs (15),
    // which keep them the other way round (a Seagate lists the highest first). A word of 0 is not
    // kept by the drive: its row is left out.
    const bool highInW1 = family == 4 || family == 15;
    const uint16_t lowest = highInW1 ? w2 : w1, highest = highInW1 ? w1 : w2;
    const auto lowRow = [&] { if (lowest != 0) extra("Minimum temperature", lowest); };
    const auto highRow = [&] { if (highest != 0) extra("Maximum temperature", highest); };
    if (family == 4) {
        highRow();
        lowRow();
    } else {
        lowRow();
        highRow();
    }
    return rows;
}

SmartFailure smartFailure(uint8_t value, uint8_t worst, uint8_t threshold) {
    // Order matters: a zero threshold wins over everything, then the current value, then the
    // worst. E.g. value 100, worst 30 and threshold 36 give InThePast, while value 36 gives Now.
    if (threshold == 0) return SmartFailure::None;
    if (value <= threshold) return SmartFailure::Now;
    return worst <= threshold ? SmartFailure::InThePast : SmartFailure::None;
}

SmartFailure smartFailure(const SmartRowCells& row) {
    // Short rows, rows without an ID and the temperature's extra rows (health mark " -") never
    // report a failure.
    if (row.size() < 10 || row[1].empty() || row[7] == " -") return SmartFailure::None;
    auto byte = [&row](size_t i) {
        const std::string& t = row[i];
        const bool number = !t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), ::isdigit);
        // A cell counts as a number only if it has one to three digits, capped at 255. Anything
        // else gives -1, which makes the whole row None.
        return number ? std::min(std::atoi(t.c_str()), 255) : -1;
    };
    const int value = byte(3), worst = byte(4), threshold = byte(5);
    if (value < 0 || worst < 0 || threshold < 0) return SmartFailure::None;
    return smartFailure(uint8_t(value), uint8_t(worst), uint8_t(threshold));
}

std::string smartFailureText(SmartFailure failure) {
    return failure == SmartFailure::Now ? "FAILING_NOW" : failure == SmartFailure::InThePast ? "In_the_past" : "";
}

form::Colour smartCellColour(const SmartRowCells& row, size_t column, uint8_t family) {
    using namespace form::colours;
    if (row.size() < 10 || row[1].empty()) return form::kDefaultColour;
    const int id = std::atoi(row[1].c_str());
    const bool temperature = isTemperatureId(uint8_t(id));
    switch (column) {
    case 1: return Navy;
    case 2: {
        // Later checks override earlier ones: green or black by pre-failure, then purple for the
        // listed counters, then blue for temperatures, then green for 231 on family 15.
        form::Colour c = row[8] == kPreFailureMark ? Green : Black;
        if (id == 5 || id == 184 || id == 187 || id == 196 || id == 197 || id == 198 || id == 200) c = Purple;
        if (temperature) c = Blue;
        if (id == 231 && family == 15) c = Green;
        return c;
    }
    // An attribute at its threshold shows in red where it reached it: the value now, the worst before.
    case 3: return smartFailure(row) == SmartFailure::Now ? Red : Teal;
    case 4: return smartFailure(row) != SmartFailure::None ? Red : Grey;
    case 5: return smartFailure(row) == SmartFailure::Now ? Red : Olive;
    case 6:
        // A counter's raw cell is red once it holds any nonzero digit. "0", "000" and non-numeric
        // text stay green.
        if (countsSectors(uint8_t(id))) {
            const std::string& raw = row[6];
            const bool number = !raw.empty() && std::all_of(raw.begin(), raw.end(), ::isdigit);
            const bool above0 = number && raw.find_first_not_of('0') != std::string::npos;
            return above0 ? Red : Green;
        }
        return temperature ? Blue : Maroon;
    // Health column colour comes from the code cell: red for "r", a yellow for "y", and green for
    // anything else.
    case 7: return row[9] == "r" ? Red : row[9] == "y" ? form::Colour(0xFFC437) : form::Colour(0x007300);
    default: return form::kDefaultColour;
    }
}

std::string smartCopyText(const std::string& model, const std::string& serial, const std::vector<SmartRowCells>& rows) {
    // Cells are padded by characters: ID right to 3, name left to 24, value, worst and threshold
    // right to 9, 7 and 7, raw right to 11 and health left to 7.
    const std::string dashes(73, '-');
    std::string text = model + "   " + serial + "\n" + dashes + "\n" +
                       "  ID      Name                   Value  Worst  Tresh       Raw    Health\n" + dashes + "\n";
    for (const SmartRowCells& r : rows) {
        auto cell = [&r](size_t i) -> const std::string& {
            static const std::string none;
            // Cells missing from a short row print as empty.
            return i < r.size() ? r[i] : none;
        };
        text += padLeft(cell(1), 3) + " " + padRight(cell(2), 24) + padLeft(cell(3), 9) + padLeft(cell(4), 7) +
                padLeft(cell(5), 7) + "  " + padLeft(cell(6), 11) + "  " + padRight(cell(7), 7);
        const std::string failure = smartFailureText(smartFailure(r));
        // The failure word follows only rows that reached their threshold now or before.
        if (!failure.empty()) text += "  " + failure;
        text += "\n";
    }
    return text;
}

} // namespace korvane::info
