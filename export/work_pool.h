// A few threads that run tasks in the order given, each task's result, or
// what it threw, handed back through its future.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// The processors this process may run on (taskset, cgroups' cpusets), at least 1.
unsigned usable_processors();

class WorkPool {
public:
    // Up to `threads` threads, fewer when the system gives fewer; with none,
    // each task runs at once on the caller's thread.
    explicit WorkPool(unsigned threads);
    // Lets the tasks running finish and drops those waiting.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

    template <typename Task>
    std::future<std::invoke_result_t<Task&>> submit(Task task) {
        auto packaged = std::make_shared<std::packaged_task<std::invoke_result_t<Task&>()>>(std::move(task));
        auto result = packaged->get_future();
        if (threads_.empty())
            (*packaged)();
        else
            enqueue([packaged] { (*packaged)(); });
        return result;
    }

private:
    void enqueue(std::function<void()> job);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> waiting_;  // guarded by mutex_
    bool stopping_ = false;                      // guarded by mutex_
    std::vector<std::thread> threads_;
};
