#pragma once
// The way back to the UI thread for a thread that may outlive its backend (a detached one,
// waiting on the system): it holds this, never the backend itself. The backend cuts it when it
// goes; from then on nothing is posted. A post in flight finishes before the cut returns.
#include <memory>
#include <mutex>

#include "shell/seam/platform.hpp"

namespace veltrisca::shell {

class PostTarget {
 public:
  explicit PostTarget(Platform& backend) : backend_(&backend) {}

  // Any thread. False once cut, or when the backend's loop takes no more jobs.
  bool post(Job job) {
    std::lock_guard lock(mutex_);
    return backend_ != nullptr && backend_->post(std::move(job));
  }
  // The backend's destructor, before anything of it goes.
  void cut() {
    std::lock_guard lock(mutex_);
    backend_ = nullptr;
  }

 private:
  std::mutex mutex_;
  Platform* backend_;
};

}  // namespace veltrisca::shell
