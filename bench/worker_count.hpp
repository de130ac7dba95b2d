// The pool held to a given number of workers while a benchmark runs, and the count it had
// put back afterwards, so that a one-worker row leaves the next row on every worker.
#pragma once

#include "runtime/workers.hpp"

class WorkerCountHeld {
  public:
    explicit WorkerCountHeld(int count) { rozodiru::setWorkerCount(count); }
    ~WorkerCountHeld() { rozodiru::setWorkerCount(saved_); }
    WorkerCountHeld(const WorkerCountHeld&) = delete;
    WorkerCountHeld& operator=(const WorkerCountHeld&) = delete;

  private:
    int saved_ = rozodiru::workerCount();
};
