/*
 * Runs each drive job on its own thread, one slot per worker kind, and the mutex guards each
 * slot's finished flag. start claims a slot, builds a fresh context and launches the thread; the
 * thread's last step marks the slot finished, posts onEnd and wakes the waiters. waitEnded and
 * closeAll poll those flags, letting UI events run when called on the UI thread, and a slot's
 * thread is joined only once it is finished.
 */
#include "access/JobRunner.h"

namespace korvane::access {

JobRunner::JobRunner(form::UiThread& ui, WorkerGate& gate, DriveSession& session, DriveCommands& commands,
                     PioProtocol& pio, LogFn log)
    : ui_(ui), gate_(gate), session_(session), commands_(commands), pio_(pio), log_(std::move(log)) {}

// Threads that outlived the close bound are joined here with no bound, so destruction blocks until
// every job has returned.
JobRunner::~JobRunner() {
    closeAll(std::chrono::milliseconds(2000));
    for (auto& slot : slots_)
        if (slot.thread.joinable()) slot.thread.join();
}

void JobRunner::reap(Slot& slot) {
    if (slot.thread.joinable()) slot.thread.join();
    slot.context.reset();
    slot.job.reset();
}

bool JobRunner::start(std::unique_ptr<DriveJob> job, std::function<void()> onEnd) {
    const size_t index = size_t(job->kind());
    Slot& slot = slots_[index];
    {
        std::lock_guard lock(mutex_);
        // Clearing the flag under the lock claims the slot: a second start of the same kind then
        // sees it unfinished and returns false.
        if (closing_ || !slot.finished) return false;
        slot.finished = false;
    }
    // Joined outside the lock: the old thread's last step takes mutex_, and it has already set
    // finished, so the join returns promptly.
    reap(slot); // the previous job of this kind has ended; its thread only needs joining
    slot.job = std::move(job);
    slot.context = std::make_unique<WorkerContext>(slot.job->kind(), gate_, session_, commands_, pio_, log_);
    gate_.started(slot.job->kind());
    slot.thread = std::thread([this, &slot, onEnd = std::move(onEnd)] {
        slot.job->run(*slot.context);
        gate_.finished(slot.job->kind());
        // Queued in the same breath as the end is marked: whoever sees the job ended finds its
        // end step waiting among the UI thread's events.
        std::lock_guard lock(mutex_);
        slot.finished = true;
        if (onEnd && !closing_) ui_.post(onEnd);
        cv_.notify_all();
    });
    return true;
}

bool JobRunner::running(WorkerGate::Worker kind) const {
    std::lock_guard lock(mutex_);
    return !slots_[size_t(kind)].finished;
}

void JobRunner::requestStop(WorkerGate::Worker kind) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[size_t(kind)];
    if (!slot.finished && slot.context) slot.context->requestStop();
    // Clearing the user pause lets a paused job run on to the check where it sees the stop.
    gate_.setUserPause(kind, false);
}

bool JobRunner::waitEnded(WorkerGate::Worker kind, std::chrono::milliseconds bound) {
    Slot& slot = slots_[size_t(kind)];
    return waitUntil([&] { return slot.finished; }, bound);
}

bool JobRunner::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const bool onUi = ui_.isUiThread();
    std::unique_lock lock(mutex_);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // A worker may be waiting for a UI step: the UI thread keeps serving them.
        cv_.wait_for(lock, std::chrono::milliseconds(2));
        if (onUi) {
            // The lock is dropped while events run because UI handlers may call running, start or
            // requestStop, which take the same mutex.
            lock.unlock();
            ui_.processEvents();
            lock.lock();
        }
    }
    return true;
}

bool JobRunner::closeAll(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        for (auto& slot : slots_)
            if (!slot.finished && slot.context) slot.context->requestStop();
    }
    session_.closing = true;
    gate_.releaseAll();
    auto allFinished = [&] {
        for (auto& slot : slots_)
            if (!slot.finished) return false;
        return true;
    };
    // On timeout no slot is reaped, so the threads stay joinable for the destructor.
    if (!waitUntil(allFinished, bound)) return false;
    for (auto& slot : slots_) reap(slot);
    return true;
}

} // namespace korvane::access
