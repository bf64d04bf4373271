// For tests of code that must never block on a FIFO: the FIFO itself, and a
// way to run such code with a deadline so that a regression fails the test
// instead of hanging it. The test never opens the FIFO blocking itself.
#pragma once

#include <functional>
#include <string>

namespace qztest {

class Fifo {
public:
    explicit Fifo(std::string path);
    ~Fifo();  // releases, then removes it
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    // Lets a reader or writer that is stuck opening it go on (to end of file).
    void release() const;

private:
    std::string path_;
    bool made_ = false;
};

// Runs fn on a thread of its own and waits at most the given time. When fn
// is late, unblock() is called until fn has returned (for example
// Fifo::release); the thread is joined either way, and the result says
// whether fn was in time.
bool returnsWithin(double seconds, const std::function<void()>& fn,
                   const std::function<void()>& unblock);

}  // namespace qztest
