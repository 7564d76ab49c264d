#pragma once
#include "platform/DiskDevices.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace korvane::tests {

enum class SeekMode { Seek = 0, Verify = 1, Read = 2 };

// The seek test's record. What the UI thread changes under a running worker, and what the
// timer thread reads, is atomic; the rest is the worker's own or set before it starts.
struct SeekState {
    // Range of positions; the end is excluded from the draw.
    std::atomic<int64_t> seekStart{0}, seekEnd{1}, seekPos{0};
    // The limit of one access and its duration, in the units of the timing path (0.1 ms when
    // polling and in API mode, milliseconds with the 1 ms timer).
    std::atomic<int64_t> seekLimit{2500};
    std::atomic<uint64_t> seekTime{0};
    std::atomic<uint32_t> seekCount{0};
    uint32_t windowCount = 0;
    // The accesses' times summed in the finest units the path measures (counter ticks in API
    // mode, 0.1 ms polling steps, 1 ms timer ticks), and how many of them make a millisecond:
    // each access rounded to 0.1 ms before summing would make a fast device's average nothing.
    uint64_t windowSum = 0;
    std::atomic<uint64_t> totalTime{0};
    std::atomic<double> unitsPerMs{10};
    // The whole run's average access time in milliseconds.
    double averageMs() const {
        const uint32_t n = seekCount;
        return n ? double(totalTime) / unitsPerMs / n : 0.0;
    }
    std::string seekAverage = "0.0";
    int16_t startTemperature = 0; // 0 until a run reads it
    std::string temperatureText;
    uint32_t thermalCount = 0;
    // The thermal control's mirror of the "t°" box, so the worker never reads a control.
    std::atomic<bool> thermalBox{true};
    bool smartSupported = false;
    std::atomic<bool> seekRunning{false}, seekWakeArmed{false}, seekTimedOut{false};
    int seekFailure = 0; // 0 none, 1 time-out, 2 command error
    // A command error's code as the scan decodes it (its error text), 0 when the drive named none.
    uint16_t seekError = 0;
    platform::DiskHandle* seekHandle = nullptr;
    uint8_t aamLevel = 162;
    // Ends the test after this many accesses (0: no such end); the command line's --count.
    std::atomic<uint32_t> maxAccesses{0};
};

} // namespace korvane::tests
