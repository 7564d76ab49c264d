/*
 * Connects the main window's timers, page changes, register-panel clicks, colour radio group and
 * function keys to their actions, and works out the panel tints used at start-up. The constructor
 * stores lambdas that capture this in form event slots and in StartUp's applyPanelTints slot, so
 * this object has to outlive all of them. RdWrTimer copies the session's read and write flags to
 * two LEDs and, while the app is minimized, switches the application icon. EstTimer watches the
 * PIO status lamps for a vanished drive and refreshes the clock pane. tint() derives each shifted
 * colour one channel at a time from a designed colour.
 */
#include "shell/WindowActions.h"


#include <algorithm>
#include <cmath>

namespace korvane::shell {

using access::AccessMode;
namespace colours = form::colours;

WindowActions::WindowActions(WindowActionsContext context) : c_(context) {
    auto& f = c_.form;
    // This fills the hook StartUp exposes for start-up steps, so the tints are applied whenever
    // StartUp invokes that slot.
    c_.startUp.applyPanelTints = [this] { applyPanelTints(); };
    f.RdWrTimer.onTimer = [this] { readWriteTick(); };
    f.EstTimer.onTimer = [this] {
        // The status lamps only mirror live registers in PIO mode, so the disconnect check runs
        // only in that mode.
        if (c_.session.accessMode == AccessMode::Pio) disconnectWatch();
        c_.form.HdPanel.setPane(4, c_.facts.timeText()); // the status bar's clock
    };
    f.MainPage.onChange = [this] {
        auto& jump = c_.form.tests.Qn;
        // Only page index 2 moves the focus to Qn; on every other page the handler does nothing.
        if (c_.form.MainPage.activeIndex() != 2) return;
        jump.setFocus(false); // a request, even when the model still thinks it has the focus
        jump.setFocus(true);
    };
    f.header.HexBtn.onClick = [this] { showBufferView(); };
    // A click anywhere on the register panel shows or hides the Registry Monitor.
    auto toggle = [this] { toggleRegistryMonitor(); };
    // The shape and the caption of each lamp share one handler, so clicking either one has the
    // same effect.
    for (auto& lamp : f.registers.status) lamp.shape.onClick = lamp.label.onClick = toggle;
    for (auto& lamp : f.registers.error) lamp.shape.onClick = lamp.label.onClick = toggle;
    f.registers.StatusRegLabel.onClick = f.registers.ErrorRegLabel.onClick = toggle;
    f.registryMonitor.FontColourGrp.onClick = [this] {
        auto& monitor = c_.form.registryMonitor;
        form::Colour c = monitor.FontColourGrp.itemIndex() == 1 ? colours::Yellow : colours::Lime;
        for (auto& label : monitor.R) label.setFontColour(c);
    };
    // Calling the handler once, before any click, makes the label colour match the group's current
    // item.
    f.registryMonitor.FontColourGrp.onClick(); // green to begin with
    f.setup.presets.ClassicStyleChk.onClick = [this] {
        // If onGroupStyle is empty, the checkbox has no effect.
        if (onGroupStyle) onGroupStyle(c_.form.setup.presets.ClassicStyleChk.checked());
    };
}

// Keys 1 to 9 are handled and any other value is ignored. Most keys select a page and then click
// that page's button, so the button's own handler does the work exactly as it would for a mouse
// click. F3 acts only in PIO mode. F6 changes neither the page nor anything else while PartBox is
// disabled.
void WindowActions::functionKey(int n) {
    auto& f = c_.form;
    switch (n) {
    case 1: c_.startUp.showHelp(); break;
    case 2:
        f.MainPage.setActiveIndex(0);
        f.commands.PasspBtn.click();
        break;
    case 3:
        if (c_.session.accessMode == AccessMode::Pio) f.commands.ResetBtn.click();
        break;
    case 4:
        f.MainPage.setActiveIndex(2);
        f.tests.ScanStartBtn.click();
        break;
    case 5:
        f.MainPage.setActiveIndex(0);
        f.standard.seek.SeekBtn.click();
        break;
    case 6:
        if (!f.advanced.partitions.PartBox.enabled()) break;
        f.MainPage.setActiveIndex(3);
        f.advanced.partitions.PartBtn.click();
        break;
    case 7: c_.eventLog.showLogViewer(); break;
    case 8: showBufferView(); break;
    case 9:
        f.MainPage.setActiveIndex(1);
        f.smart.monitor.SmartBtn.click();
        break;
    default: break;
    }
}

void WindowActions::toggleRegistryMonitor() {
    auto& monitor = c_.form.registryMonitor;
    if (monitor.visible()) {
        monitor.close();
    } else if (c_.session.accessMode == AccessMode::Pio) { // the registers are PIO's own
        monitor.show();
        c_.pio.updateRegisterMonitor();
    }
}

void WindowActions::showBufferView() {
    auto& view = c_.form.viewBuffer;
    view.setCaption("View buffer");
    view.show();
}

void WindowActions::readWriteTick() {
    auto& c = c_.form.commands;
    c.RdLed.setColour(c_.session.readActive ? colours::Lime : colours::Grey);
    c.WrtLed.setColour(c_.session.writeActive ? colours::Red : colours::Grey);
    // The icon is only touched while minimized. onTaskbarPicture fires only when the picture name
    // actually changes, not on every tick.
    if (!c_.startup.appMinimized) return;
    auto& icon = c_.form.AppIcon;
    std::string picture = c_.pio.busyLamp() ? "busy" : "normal";
    if (icon.picture() != picture) {
        icon.setPicture(picture);
        if (onTaskbarPicture) onTaskbarPicture();
    }
}

void WindowActions::disconnectWatch() {
    auto& reg = c_.form.registers;
    auto lit = [&](size_t bit) {
        form::Colour c = reg.status[bit].shape.colour();
        // Any colour other than black or grey counts as lit.
        return c != colours::Black && c != colours::Grey;
    };
    enum { BUSY, DRDY, WRF, DRSC, DRQ, CORR, INX, ERR };
    // When DRQ, DRDY, WRF and ERR are all lit together, the drive is treated as gone. Blackening
    // every lamp makes this test false on the next ticks, so the event is logged once until the
    // lamps light up again.
    if (lit(DRQ) && lit(DRDY) && lit(WRF) && lit(ERR)) {
        for (auto& lamp : reg.status) {
            lamp.shape.setColour(colours::Black);
            lamp.label.setFontColour(colours::White);
        }
        for (auto& lamp : reg.error) lamp.label.setFontColour(colours::Grey);
        c_.eventLog.logEvent("Port " + access::DeviceSelection::hex(c_.session.pioBasePort, 4) + "h - drive disconnected!",
                      0, 2);
    }
    // While BUSY is lime, the DRQ, WRF and ERR lamps are forced to black and the INX and CORR
    // captions are reset.
    if (reg.status[BUSY].shape.colour() == colours::Lime) {
        for (size_t bit : {size_t(DRQ), size_t(WRF), size_t(ERR)}) reg.status[bit].shape.setColour(colours::Black);
        reg.status[INX].label.setFontColour(colours::White);
        reg.status[CORR].label.setFontColour(colours::White);
    }
}

// Each channel moves to v - (ceiling - v) * percent / divisor, then is rounded and clamped to
// 0..255, so a negative percent lightens. For example, 0xF0F0F0 at 60 with style 0 gives red and
// green 240 - 15*0.6 = 231 and blue 240 - 5*0.6 = 237, which is 0xE7E7ED. Style 1 divides red by
// 80 and lowers blue's ceiling to 235.
form::Colour WindowActions::tint(form::Colour designed, int8_t percent, int style) {
    auto channel = [&](int shift, int ceiling, double divisor) {
        int v = int((designed >> shift) & 0xFF);
        double shifted = v - (ceiling - v) * double(percent) / divisor;
        long r = std::lrint(shifted); // the default rounding mode: halves to the even neighbour
        return form::Colour(std::clamp<long>(r, 0, 255)) << shift;
    };
    bool second = style == 1;
    return channel(16, 255, second ? 80.0 : 100.0) | channel(8, 255, 100.0) | channel(0, second ? 235 : 245, 100.0);
}

void WindowActions::applyPanelTints() {
    auto& f = c_.form;
    // Designed colours: light panels, the dark register panels (light captions on them).
    constexpr form::Colour panelFace = 0xF0F0F0, activeBorder = 0xB4B4B4, registerFace = 0x607080;
    struct Tinted {
        form::Control* control;
        int percent, style;
        form::Colour from = panelFace;
    } tinted[] = {
        {&f.standard.seek.AamPanel, 60, 0},     {&f.standard.pci.PciPanel, 30, 0},
        {&f.standard.seek.AAMTrack, 60, 0},     {&f.tests.ProgressPanel, 30, 0},
        {&f.tests.ScRemapGroup, 30, 0},         {&f.tests.DirectionPanel, 40, 0},
        {&f.registers.IndRegPanel, 60, 0, registerFace}, {&f.registers.IndPanel, 60, 1, registerFace},
        {&f.tests.ScanClrListBtn, 40, 0},       {&f.commands.GrayPanel, 90, 1},
        {&f.tests.CountersPanel, 236, 0},       {&f.standard.security.FilePwdBtn, 40, 0},
        {&f.standard.seek.LimitLabel, 246, 1, activeBorder},
    };
    // The byte cast maps the table values above 127 to negatives, so 236 becomes -20 and 246
    // becomes -10. These lighten instead of darken: CountersPanel goes from 0xF0F0F0 to 0xF3F3F1.
    for (const auto& t : tinted) t.control->setColour(tint(t.from, int8_t(uint8_t(t.percent)), t.style));
}

} // namespace korvane::shell
