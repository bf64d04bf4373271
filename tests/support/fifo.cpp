/*
 * Makes a named pipe and runs possibly blocking code on a worker thread. The worker reports
 * through a flag under a mutex; the caller waits for it, then alternates unblocking and short
 * waits until it is set.
 */
#include "support/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qztest {

Fifo::Fifo(std::string path) : path_(std::move(path)) {
    // mkfifo fails when the path already exists; made_ then stays false and the destructor leaves
    // that file alone.
    made_ = mkfifo(path_.c_str(), 0600) == 0;
}

Fifo::~Fifo() {
    release();
    if (made_) unlink(path_.c_str());
}

void Fifo::release() const {
    // Each succeeds only while the other end is being opened, and never waits.
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader >= 0) close(reader);
}

bool returnsWithin(double seconds, const std::function<void()>& fn,
                   const std::function<void()>& unblock) {
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    // fn is captured by reference, which holds because the worker is joined before this function
    // returns.
    std::thread worker([&fn, state] {
        fn();
        std::lock_guard<std::mutex> guard(state->lock);
        state->done = true;
        state->changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(state->lock);
    const bool inTime = state->changed.wait_for(guard, std::chrono::duration<double>(seconds),
                                                [&] { return state->done; });
    // fn may block again on the next FIFO: keep releasing until it is through.
    while (!state->done && unblock) {
        // The worker needs this lock to set done, so it is not held while unblock runs.
        guard.unlock();
        unblock();
        guard.lock();
        state->changed.wait_for(guard, std::chrono::milliseconds(50), [&] { return state->done; });
    }
    guard.unlock();
    worker.join();
    return inTime;
}

}  // namespace qztest
