// A thread the stand-in starts for work of its own (fontconfig's set-up, a
// message box), with a stack of a size chosen here. Left to itself a thread
// gets the process's stack limit as its stack (`ulimit -s`), and a small
// limit is too small for fontconfig's XML parser. POSIX only.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace compat {

class OwnThread {
public:
    // What a thread with no stack limit of its own usually gets: address
    // space only, pages are touched as the stack grows.
    static constexpr std::size_t kStackBytes = std::size_t{8} << 20;

    OwnThread() = default;
    OwnThread(const OwnThread&) = delete;
    OwnThread& operator=(const OwnThread&) = delete;
    ~OwnThread() { join(); }

    // False when no thread could be had; the work has then not run.
    bool start(std::function<void()> work)
    {
        if (running_)
            return false;
        auto owned = std::make_unique<std::function<void()>>(std::move(work));
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0)
            return false;
        const bool made = pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
                          pthread_create(&thread_, &attributes, &OwnThread::run, owned.get()) == 0;
        pthread_attr_destroy(&attributes);
        if (!made)
            return false;
        work_ = std::move(owned);
        running_ = true;
        return true;
    }

    bool joinable() const { return running_; }

    void join()
    {
        if (!running_)
            return;
        pthread_join(thread_, nullptr);
        running_ = false;
        work_.reset();
    }

private:
    static void* run(void* work)
    {
        (*static_cast<std::function<void()>*>(work))();
        return nullptr;
    }

    pthread_t thread_{};
    bool running_ = false;
    std::unique_ptr<std::function<void()>> work_;
};

}  // namespace compat
