/*
 * Wires the three export entries of the map popup and of the Tests menu to save dialogs. The
 * chosen path then goes to the map or speed graph picture, or arms the scan's block-time file.
 * Both picture saves pass through save(), which logs either success or the reason they failed.
 * ask() opens each dialog in the folder callback's directory when one is set.
 */
#include "drivetests/ScanExports.h"

namespace korvane::tests {

ScanExports::ScanExports(form::TestsPage& page, SurfaceScan& scan, form::Dialogs& dialogs, access::LogFn log)
    : page_(page), scan_(scan), dialogs_(dialogs), log_(std::move(log)) {
    for (form::Menu* menu : {&page_.ScanMenu, &page_.TestsMenu}) {
        // The map popup's items 0 and 1 are the Start/End LBA entries wired by ScanMapView, so its
        // exports begin at item 2; the Tests menu's begin at item 0.
        const size_t first = menu == &page_.ScanMenu ? 2 : 0;
        menu->item(first).onClick = [this] { askMap(); };
        menu->item(first + 1).onClick = [this] { askGraph(); };
        menu->item(first + 2).onClick = [this] { askBlockFile(); };
    }
}

bool ScanExports::save(const std::string& what, const std::string& path, const std::function<std::string()>& draw) {
    // draw returns an empty string on success, otherwise the reason; without a picture writer draw
    // is never called, so the lambdas' pictures-> is not reached then.
    const std::string why = pictures ? draw() : "this build draws no pictures";
    if (why.empty()) {
        log_(what + " saved to " + path, 0, 1);
        return true;
    }
    log_(what + " could not be saved to " + path + ": " + why, 0, 4);
    return false;
}

bool ScanExports::saveMap(const std::string& path) {
    // Only a warning: the save still goes ahead, and the log says the picture holds just the first
    // kMaxMapRows rows.
    if (pictures && page_.Grid.rowCount() > form::PictureFiles::kMaxMapRows)
        log_("The map has " + std::to_string(page_.Grid.rowCount()) + " rows; its picture holds the first " +
                 std::to_string(form::PictureFiles::kMaxMapRows),
             0, 2);
    return save("Block map", path, [&] { return pictures->saveMap(page_.Grid, path); });
}

bool ScanExports::saveGraph(const std::string& path) {
    return save("Speed graph", path, [&] { return pictures->saveGraph(page_.GF, path); });
}

void ScanExports::chooseBlockFile(const std::string& path) {
    scan_.blockFile().arm(path);
    log_("Block times of the next scan go to " + path, 0, 1);
}

std::optional<std::string> ScanExports::ask(const std::string& title, const std::string& filter,
                                            const std::string& name) {
    // An empty result (dialog dismissed) makes the askX callers do nothing.
    return dialogs_.saveFile(title, filter, 1, name, folder ? folder() : std::string());
}

void ScanExports::askMap() {
    if (auto path = ask("Save map as PNG", "PNG pictures|*.png|All files|*.*", "scan-map.png")) saveMap(*path);
}

void ScanExports::askGraph() {
    if (auto path = ask("Save graph as PNG", "PNG pictures|*.png|All files|*.*", "scan-graph.png")) saveGraph(*path);
}

void ScanExports::askBlockFile() {
    if (auto path = ask("Save block times as CSV", "CSV files|*.csv|All files|*.*", "scan-blocks.csv"))
        chooseBlockFile(*path);
}

} // namespace korvane::tests
