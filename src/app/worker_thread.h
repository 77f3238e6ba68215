// A job on a thread of its own, for Desktop::runInBackground.
//
// The job starts at once; whatever it throws is kept, then `finished` runs
// on the worker (to wake the thread that waits). wait() joins the worker
// and throws again what the job threw, on the waiting thread.
#pragma once

#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace resonote::app {

class WorkerThread {
public:
    explicit WorkerThread(std::function<void()> job, std::function<void()> finished = {})
        : thread_([this, job = std::move(job), finished = std::move(finished)] {
              try {
                  job();
              } catch (...) {
                  failure_ = std::current_exception();
              }
              if (finished) finished();
          }) {}
    ~WorkerThread() {
        if (thread_.joinable()) thread_.join();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void wait() {
        thread_.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    // Set by the worker before it ends; read after the join.
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace resonote::app
