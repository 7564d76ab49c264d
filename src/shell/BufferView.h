#pragma once
#include "access/DriveSession.h"
#include "access/WorkerGate.h"
#include "form/MainForm.h"

#include <array>
#include <vector>

namespace korvane::shell {

// The "View buffer" window: watches one of the transfer buffers while drive operations run,
// reloading its view when the buffer changes, or freezes a copy of the whole buffer to page
// through it. A worker may be filling the buffer meanwhile: the window copies it only where no
// worker can touch it, at once when every worker stands held, else inside the next UI step of a
// worker, which waits for the copy.
class BufferView {
public:
    BufferView(form::MainForm& form, access::DriveSession& session, access::WorkerGate& gate);

    void shown();
    void tick();
    void bufferChosen();
    void pauseClick();
    void offsetChanged();
    void deactivated();
    void closed();
    // A worker's UI step has ended (on the UI thread, the worker waiting).
    void workerStepEnded(access::WorkerGate::Worker stepping);

    // The chosen buffer and its size in sectors.
    const uint8_t* buffer() const;
    size_t sectors() const;
    bool offline() const { return offline_; }

private:
    void goLive();
    void sample();

    form::MainForm& form_;
    form::ViewBufferWindow& w_;
    access::DriveSession& session_;
    access::WorkerGate& gate_;
    bool sampleWanted_ = false;
    std::array<uint8_t, 512> last_{};
    std::vector<uint8_t> snapshot_;
    bool offline_ = false;
};

} // namespace korvane::shell
