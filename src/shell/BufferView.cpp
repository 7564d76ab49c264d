/*
 * Shows 512 bytes of a chosen transfer buffer in a hex view, either live or from a frozen copy.
 * While live, the timer calls tick, which samples at once when the gate reports the other workers
 * held, and otherwise sets sampleWanted_ so that workerStepEnded samples during the next worker
 * step. A pause copies the whole buffer under pauseWorkers, and offsetChanged then pages through
 * that copy. goLive, or leaving the window, drops the copy again.
 */
#include "shell/BufferView.h"

#include <algorithm>
#include <cstring>

namespace korvane::shell {

namespace {
// These values are the item indices of the HexBufSw switch; buffer, sectors and shown all map
// through them.
enum Choice { Hdd = 0, Api = 1, PioTransfer = 2 };
} // namespace

BufferView::BufferView(form::MainForm& form, access::DriveSession& session, access::WorkerGate& gate)
    : form_(form), w_(form.viewBuffer), session_(session), gate_(gate) {
    w_.onShow = [this] { shown(); };
    w_.onClose = [this] { closed(); };
    w_.onDeactivate = [this] { deactivated(); };
    w_.HeVTimer.onTimer = [this] { tick(); };
    w_.HexBufSw.onClick = [this] { bufferChosen(); };
    w_.HVPauseBtn.onClick = [this] { pauseClick(); };
    w_.HexeditIn.onChange = [this] { offsetChanged(); };
}

const uint8_t* BufferView::buffer() const {
    auto& b = session_.buffers;
    switch (w_.HexBufSw.itemIndex()) {
    case Api: return b.transferBuffer();
    case PioTransfer: return reinterpret_cast<const uint8_t*>(b.dwordBuffer);
    // Any other index, including one where nothing is chosen, falls back to the sector bytes.
    default: return b.sectorBytes();
    }
}

// The 32-bit PIO buffer holds one sector (with room to spare), so its view is one sector long.
size_t BufferView::sectors() const {
    switch (w_.HexBufSw.itemIndex()) {
    // With 65535 sectors, a pause copies 65535 × 512 = 33,553,920 bytes.
    case Api: return 65535;
    case PioTransfer: return 1;
    default: return 4;
    }
}

void BufferView::shown() {
    // Spoils the remembered sample, so the first sample after showing usually reloads the view
    // even if the buffer has not changed.
    last_[0] = 1;
    const bool api = session_.accessMode == access::AccessMode::Api;
    // API access picks the API buffer. Otherwise, MainPage page 2 picks the PIO buffer and any
    // other page picks the HDD one.
    const int choice = api ? Api : form_.MainPage.activeIndex() == 2 ? PioTransfer : Hdd;
    w_.HexBufSw.setItemIndex(choice);
    bufferChosen();
    if (!offline_) w_.HeVTimer.setEnabled(true);
}

void BufferView::tick() {
    if (offline_) return;
    // Copying now is only done while the other workers are held; otherwise the request waits for
    // workerStepEnded.
    if (gate_.othersHeld())
        sample();
    else
        sampleWanted_ = true;
}

void BufferView::workerStepEnded(access::WorkerGate::Worker stepping) {
    // The stepping worker is left out of the check because it is waiting on the UI thread during
    // this call.
    if (!sampleWanted_ || offline_ || !gate_.othersHeld(stepping)) return;
    sampleWanted_ = false;
    sample();
}

// A buffer that does not change is not reloaded, so the view's cursor and selection survive.
void BufferView::sample() {
    std::array<uint8_t, 512> now;
    // Only the first 512 bytes are sampled, whatever the buffer's sector count.
    std::memcpy(now.data(), buffer(), now.size());
    if (now != last_) w_.HexV.load(now.data(), now.size());
    last_ = now;
}

void BufferView::bufferChosen() {
    const size_t n = sectors();
    // The offset box counts sectors; for example, HDD gets the range 0 to 3.
    w_.HexeditIn.setRange(0, int64_t(n) - 1);
    w_.HexeditIn.setValue(0);
    w_.HVBl.setCaption(" " + std::to_string(n));
}

void BufferView::pauseClick() {
    if (offline_) {
        goLive();
        return;
    }
    w_.HeVTimer.setEnabled(false);
    w_.HexBufSw.setEnabled(false);
    w_.HexeditIn.setEnabled(true);
    const uint8_t* b = buffer();
    gate_.pauseWorkers(); // the whole buffer, as no worker is filling it
    // For example, HDD copies 4 × 512 = 2048 bytes and PIO copies 512.
    snapshot_.assign(b, b + sectors() * 512);
    gate_.resumeWorkers();
    offline_ = true;
    w_.HVPauseBtn.setCaption("Online");
    w_.HVPLed.setColour(form::colours::Red);
    w_.HVBl.setFontColour(form::colours::White);
    w_.HexeditIn.setFocus();
    offsetChanged();
}

void BufferView::offsetChanged() {
    if (!offline_ || snapshot_.empty()) return;
    const size_t pages = snapshot_.size() / 512;
    // An out-of-range value lands on the nearest page; for example, 9 in a 4-sector copy shows
    // page 3, starting at byte 1536.
    const size_t at = size_t(std::clamp<int64_t>(w_.HexeditIn.value(), 0, int64_t(pages) - 1));
    w_.HexV.load(snapshot_.data() + at * 512, 512);
}

void BufferView::goLive() {
    snapshot_.clear();
    // Releases the memory of the copy, which can be up to about 33 MB.
    snapshot_.shrink_to_fit();
    offline_ = false;
    w_.HexeditIn.setEnabled(false);
    w_.HeVTimer.setEnabled(true);
    w_.HexBufSw.setEnabled(true);
    w_.HVPauseBtn.setCaption("Offline");
    w_.HVPLed.setColour(form::colours::Lime);
    w_.HVBl.setFontColour(form::colours::Silver);
}

void BufferView::deactivated() {
    if (offline_) goLive();
}

void BufferView::closed() {
    w_.HeVTimer.setEnabled(false);
    // Drops a pending request, so a worker step that ends after closing takes no sample.
    sampleWanted_ = false;
}

} // namespace korvane::shell
