/*
 * Builds the ordered JSON documents the command line prints with --json. Each document starts from
 * jsonDocument's schema version and command name, and the drive block comes from the passport and
 * session. Most other content is read back from the window's list views, cell by cell, through
 * listRowsJson, numberOrNull and trimmed. labJson instead walks the simulated lab's channels and
 * disks. printJson writes the finished document as one line on standard output.
 */
#include "app/cli/CliJson.h"

#include "form/ListView.h"
#include "sim/AtaDevice.h"
#include "sim/Lab.h"
#include "sim/LabDisk.h"
#include "sim/LabProfiles.h"

#include <algorithm>
#include <cstdlib>

namespace korvane::cli {

Json jsonDocument(const std::string& command) {
    Json document;
    document["schema_version"] = kJsonSchemaVersion;
    document["command"] = command;
    return document;
}

std::string trimmed(const std::string& text) {
    // Only spaces are trimmed; an empty cell or one of spaces alone gives an empty string.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

Json driveJson(const CliContext& c) {
    const auto& p = c.app.passport;
    const auto& s = c.app.session;
    const uint64_t sectors = s.maxLba.load();
    // Before any passport both the capacity and the model are empty, and the drive is null rather
    // than an object of empty fields.
    if (sectors == 0 && p.Model.empty()) return nullptr;
    Json drive;
    drive["model"] = trimmed(p.Model);
    drive["serial"] = trimmed(p.Serial);
    drive["firmware"] = trimmed(p.Firmware);
    drive["capacity_sectors"] = sectors;
    drive["sector_bytes"] = s.bytesPerSector;
    // Sectors times the session's sector size: 1000 sectors of 512 bytes give 512,000.
    drive["capacity_bytes"] = sectors * s.bytesPerSector;
    return drive;
}

void printJson(CliContext& c, const Json& document) {
    // Bytes a drive gave (a model with stray high bytes) are shown, not refused.
    c.out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n" << std::flush;
}

Json numberOrNull(const std::string& text, int base) {
    const std::string t = trimmed(text);
    const char* digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    // At most sixteen characters: sixteen hex digits fill 64 bits and sixteen decimal digits stay
    // below 2^64, so strtoull cannot overflow. "  42 " gives 42; "4x" or a blank cell gives null.
    if (t.empty() || t.size() > 16 || t.find_first_not_of(digits) != std::string::npos) return nullptr;
    return std::strtoull(t.c_str(), nullptr, base);
}

Json listRowsJson(const form::ListView& list, std::initializer_list<const char*> keys,
                  std::initializer_list<const char*> numeric) {
    Json rows = Json::array();
    for (size_t r = 0; r < list.rowCount(); ++r) {
        Json row;
        // Cells are read from column 1, and the counter advances even for an empty key, so keys
        // stay aligned with their columns.
        size_t column = 1;
        for (const char* key : keys) {
            const std::string cell = list.cell(r, column++);
            if (*key == '\0') continue;
            // A numeric column holding anything but digits becomes null, not text.
            const bool number = std::any_of(numeric.begin(), numeric.end(), [&](const char* k) { return std::string(k) == key; });
            row[key] = number ? numberOrNull(cell) : Json(trimmed(cell));
        }
        rows.push_back(row);
    }
    return rows;
}

Json passportJson(const CliContext& c, bool ok, bool extended) {
    Json document = jsonDocument("passport");
    document["extended"] = extended;
    document["ok"] = ok;
    document["drive"] = ok ? driveJson(c) : Json(nullptr);
    // The report's rows as the list shows them: a field ("Disk size"), its value and comment.
    Json rows = listRowsJson(c.app.form.standard.passport.Psp, {"field", "value", "comment"});
    for (auto& row : rows) {
        std::string field = row["field"];
        // "Disk size:" becomes "Disk size".
        if (!field.empty() && field.back() == ':') field.pop_back();
        row["field"] = field;
    }
    document["rows"] = rows;
    return document;
}

Json devicesJson(const CliContext& c) {
    Json document = jsonDocument("devices");
    Json devices = Json::array();
    const auto& list = c.app.form.standard.api.ApiList;
    for (size_t r = 0; r < list.rowCount(); ++r) {
        const std::string number = list.cell(r, 1), type = list.cell(r, 4);
        // A two-character cell ending in a colon, like "C:", is a logical drive with a letter and
        // a null number; other rows get a number and a null letter.
        const bool logical = number.size() == 2 && number[1] == ':';
        Json device;
        device["number"] = logical ? Json(nullptr) : numberOrNull(number);
        device["letter"] = logical ? Json(number.substr(0, 1)) : Json(nullptr);
        // Each listed type code maps to a name; any other code reads as other.
        device["kind"] = type == "1" ? "ata" : type == "2" ? "logical" : type == "x" ? "unavailable" : "other";
        device["size"] = trimmed(list.cell(r, 2));
        device["description"] = trimmed(list.cell(r, 3));
        devices.push_back(device);
    }
    document["devices"] = devices;
    return document;
}

Json pciJson(const CliContext& c) {
    Json document = jsonDocument("pci");
    // The two empty keys skip columns 4 and 5, which are read below as hexadecimal ports for the
    // same rows.
    Json controllers = listRowsJson(c.app.form.standard.passport.Psp, {"vendor", "name", "class", "", ""});
    const auto& list = c.app.form.standard.passport.Psp;
    for (size_t r = 0; r < controllers.size(); ++r) {
        controllers[r]["base_port"] = numberOrNull(list.cell(r, 4), 16);
        controllers[r]["alt_port"] = numberOrNull(list.cell(r, 5), 16);
    }
    document["controllers"] = controllers;
    return document;
}

Json partitionsJson(const CliContext& c, bool ok) {
    Json document = jsonDocument("partitions");
    document["ok"] = ok;
    document["drive"] = driveJson(c);
    document["partitions"] = listRowsJson(c.app.form.advanced.partitions.PartList,
                                          {"number", "boot", "system", "start_lba", "end_lba", "size", "name"},
                                          {"number", "start_lba", "end_lba"});
    return document;
}

Json labJson(CliContext& c) {
    sim::Lab& lab = *c.lab;
    Json document = jsonDocument("lab");
    document["profile"] = lab.profileName;
    Json profiles = Json::array();
    for (const auto& p : sim::labProfiles()) profiles.push_back({{"name", p.name}, {"description", p.description}});
    document["profiles"] = profiles;
    auto deviceJson = [](const sim::AtaDevice& d, uint64_t sectors, uint32_t sectorBytes) {
        return Json{{"model", d.profile().model},
                    {"capacity_sectors", sectors},
                    {"sector_bytes", sectorBytes},
                    {"capacity_bytes", sectors * sectorBytes}};
    };
    Json channels = Json::array();
    for (auto& [name, channel] : lab.channels()) {
        Json entry{{"name", name}, {"base_port", channel->base()}, {"alt_port", channel->alt()}};
        // Index 0 is the master and 1 the slave; an absent device is null.
        for (int i = 0; i < 2; ++i) {
            sim::AtaDevice* d = channel->device(i);
            entry[i == 0 ? "master" : "slave"] =
                d ? deviceJson(*d, d->currentMax(), d->store().sectorSize()) : Json(nullptr);
        }
        channels.push_back(entry);
    }
    document["channels"] = channels;
    Json disks = Json::array();
    uint32_t number = 0;
    // Physical drives are numbered from 0 in the order lab.disks() gives them; a letter of 0
    // becomes null.
    for (auto& disk : lab.disks()) {
        Json entry{{"number", number++}};
        entry.update(deviceJson(*disk.device, disk.sectors(), disk.sectorSize()));
        entry["variant"] = sim::variantName(disk.variant);
        entry["letter"] = disk.letter ? Json(std::string(1, disk.letter)) : Json(nullptr);
        disks.push_back(entry);
    }
    document["physical_drives"] = disks;
    return document;
}

} // namespace korvane::cli
