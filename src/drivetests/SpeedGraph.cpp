/*
 * Draws the Tests page's speed graph in its GF picture: a grid, one line segment per column for
 * the transfer rate, and red lines down to the base for bad blocks. Each column's rate is also
 * kept in history_ as rate/10, with 0xFFFF marking a bad block, so setScale can clear the picture
 * and draw every column again at a new scale. reset prepares the columns and sets scale 10,
 * workerStarted restarts the automatic scale, afterBlock or badBlock run once per block, and show
 * pushes the picture to the screen once per batch.
 */
#include "drivetests/SpeedGraph.h"

#include "access/SizeFormat.h"

#include <algorithm>
#include <cstdio>

namespace korvane::tests {

namespace {
// kShadow draws the border and the dotted grid; kGreen and kRed are the pens for rates and bad
// blocks.
constexpr form::Colour kGreen = 0x00FF00, kRed = 0xFF0000, kShadow = 0x404040, kBlack = 0x000000;
}

SpeedGraph::SpeedGraph(form::TestsPage& page, ScanState& state) : page_(page), state_(state) {
    page_.GfMasEdit.onChange = [this] { setScale(int(page_.GfMasEdit.value())); };
}

void SpeedGraph::clear() {
    auto& gf = page_.GF;
    const int w = gf.pixelWidth(), h = gf.pixelHeight();
    gf.fill(kBlack);
    gf.setPen(kShadow);
    gf.moveTo(0, 0);
    gf.lineTo(w - 1, 0);
    gf.lineTo(w - 1, h - 1);
    gf.lineTo(0, h - 1);
    gf.lineTo(0, 0);
    // Sixteen vertical lines at multiples of w/15 mark fifteenths of the range, so showPositions'
    // labels fall on every second line; the horizontal lines start 7 pixels down.
    for (int i = 0; i <= 15; ++i) gf.dottedLine(w / 15 * i, 0, w / 15 * i, h - 1);
    for (int i = 0; i <= 14; ++i) gf.dottedLine(0, 7 + h / 14 * i, w - 1, 7 + h / 14 * i);
    // The next segment starts from the top-left corner unless a caller sets lastY_ for column 0
    // first, as setScale and afterBlock both do.
    lastX_ = lastY_ = 0;
}

// Each segment runs from the previous end point to (x, y) and sets the end pixel as well; y below
// 0 is drawn at the top edge.
void SpeedGraph::lineTo(int x, int y) {
    y = std::max(y, 0);
    auto& gf = page_.GF;
    gf.moveTo(lastX_, lastY_);
    gf.lineTo(x, y);
    gf.setPixel(x, y, gf.pen());
    lastX_ = x;
    lastY_ = y;
}

// With scale s a rate r KB/s sits r*s/2710 pixels above kBase, matching the history's r/10*s/271.
// The seven labels step by 140/s: s = 10 gives 14, 28 … 98, and s = 50 gives 2.8 … 19.6.
void SpeedGraph::setScale(int s) {
    s = std::max(s, 1);
    scale_ = s;
    const double step = 140.0 / s;
    scaleDivisor_ = 2710.0f / float(s);
    form::Label* labels[] = {&page_.Gl0, &page_.Gl1, &page_.Gl2, &page_.Gl3, &page_.Gl4, &page_.Gl5, &page_.Gl6};
    for (int k = 1; k <= 7; ++k) {
        const double v = step * k;
        char text[32];
        if (v < 10)
            std::snprintf(text, sizeof text, "%.1f", v);
        else
            std::snprintf(text, sizeof text, "%d", int(v));
        labels[k - 1]->setCaption(std::string(text) + (k == 7 ? " (Mb/s)" : ""));
    }
    clear();
    auto& gf = page_.GF;
    gf.setPen(kGreen);
    for (int x = 0; x <= 376; ++x) {
        const uint16_t e = history_[size_t(x)];
        // A zero entry is a column not reached yet, so the redraw stops at the first one.
        if (e == 0) break;
        // A bad column is drawn again as its red line to the base, and the green pen comes back
        // for the next column.
        if (e == 0xFFFF) {
            gf.setPen(kRed);
            lineTo(x, kBase);
            gf.setPen(kGreen);
            continue;
        }
        const int y = kBase - int(int64_t(e) * s / 271);
        if (x == 0) lastY_ = y;
        lineTo(x, y);
    }
    show();
}

// lbaPerPixel_ is the range divided by the picture's width, and blocksPerPixel_ is that many LBAs
// counted in blocks. For example, a range of 3,800,000 over 380 pixels with 64-sector blocks gives
// 10000 LBAs and 156 blocks per column.
void SpeedGraph::reset(uint64_t range, uint32_t blockSize) {
    graphX_ = 0;
    pixelBlocks_ = 0;
    history_.fill(0);
    lbaPerPixel_ = range / uint64_t(page_.GF.pixelWidth());
    blocksPerPixel_ = int64_t(lbaPerPixel_ / std::max<uint32_t>(blockSize, 1));
    clear();
    // Both branches end at scale 10. A changed box reaches setScale through the onChange handler
    // set in the constructor, and a box that already reads 10 gets setScale called directly.
    if (page_.GfMasEdit.value() != 10)
        page_.GfMasEdit.setValue(10);
    else
        setScale(10);
}

void SpeedGraph::showPositions(uint64_t startLba, uint64_t range, uint32_t bytesPerSector, uint32_t sectorsPerMiB) {
    form::Label* labels[] = {&page_.gfs0, &page_.gfs1, &page_.gfs2, &page_.gfs3,
                             &page_.gfs4, &page_.gfs5, &page_.gfs6, &page_.gfs7};
    // Label k sits at 2k fifteenths of the range. With a range of 1500 and a start of 0, d is 100
    // and the labels read 0, 200 … 1400.
    const uint64_t d = range / 15;
    for (int k = 0; k < 8; ++k)
        labels[k]->setCaption(access::formatSizeShort(int64_t(startLba + 2 * uint64_t(k) * d), bytesPerSector, sectorsPerMiB));
}

void SpeedGraph::workerStarted() {
    speedSum_ = 0;
    speedCeiling_ = 300000;
    adjustBlocks_ = 0;
}

// Blocks are counted per column, and nothing is drawn until perPixel of them have passed. For the
// first two columns the adjust label shows adjustBlocks_*50/perPixel, so it reaches 100 % after
// two columns' blocks: with 40 per column, 20 blocks show 25 %.
void SpeedGraph::afterBlock(bool sampled, const std::string& model) {
    // Fewer blocks than columns: every block is a column.
    const int64_t perPixel = std::max<int64_t>(blocksPerPixel_, 1);
    ++pixelBlocks_;
    if (graphX_ < 2) page_.AdjPercentLabel.setCaption(std::to_string(adjustBlocks_ * 50 / perPixel) + " %");
    ++adjustBlocks_;
    if (pixelBlocks_ < perPixel) return;
    // A column is drawn at the first fresh rate once its blocks have passed: reset without one,
    // a long scan's columns would wait for a sample to fall on their very last block.
    if (sampled) pixelBlocks_ = 0;
    const uint32_t r = state_.speedKBs;
    if (r > 0) {
        // In column 0 each call after the threshold adds the rate to speedSum_. In column 1 the
        // sum is divided by 3, and the scale is set so that the rate lands about 249 pixels above
        // kBase (675000/2710). A sum of 90000 gives scale 7 and a ceiling of 112500.
        if (graphX_ == 0) speedSum_ += r;
        if (graphX_ == 1) {
            page_.AdjScaleLabel.setCaption(model);
            speedSum_ /= 3;
            // A sum of tiny rates leaves the scale as it is rather than divide by nothing.
            if (speedSum_ > 0) page_.GfMasEdit.setValue(675000 / speedSum_);
            speedCeiling_ = speedSum_ + speedSum_ / 4;
            page_.AdjPercentLabel.setVisible(false);
            adjustBlocks_ = 0;
        }
        // A rate above the ceiling widens the scale the same way and raises the ceiling to a
        // quarter above that rate.
        if (r > speedCeiling_) {
            speedCeiling_ = r + r / 4;
            page_.GfMasEdit.setValue(675000 / r);
        }
    }
    const int y = int(kBase - float(r) / scaleDivisor_);
    if (!sampled) return;
    if (graphX_ == 0) lastY_ = y;
    lineTo(graphX_, y);
    // The history keeps r/10 capped at 0xFFFE, so a rate can never be read as the bad mark, and a
    // column already marked bad keeps its mark. graphX_ stops advancing at 378.
    if (graphX_ <= 377 && history_[size_t(graphX_)] != 0xFFFF) history_[size_t(graphX_)] = uint16_t(std::min<uint32_t>(r / 10, 0xFFFE));
    if (graphX_ <= 377) ++graphX_;
    page_.GF.setPen(kGreen);
}

// The mark in history_ keeps the red line through any later redraw and stops afterBlock from
// overwriting this column.
void SpeedGraph::badBlock() {
    page_.GF.setPen(kRed);
    lineTo(graphX_, kBase);
    if (graphX_ <= 377) history_[size_t(graphX_)] = 0xFFFF;
    page_.GF.setPen(kGreen);
}

// The rate readout is (995/scale_) * (h-y)/h MB/s, and the position is x*lbaPerPixel_ divided by
// sectorsPerMiB-6. The divisor is 1 when sectorsPerMiB is 6 or less.
void SpeedGraph::pointerAt(int x, int y, uint32_t sectorsPerMiB) {
    const int h = page_.GF.pixelHeight();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB/s", (995.0 / scale_) * double(h - y) / h);
    page_.YCoord.setCaption(text);
    const uint64_t div = sectorsPerMiB > 6 ? sectorsPerMiB - 6 : 1;
    page_.XCoord.setCaption(std::to_string(uint64_t(std::max(x, 0)) * lbaPerPixel_ / div) + " MB");
}

} // namespace korvane::tests
