#pragma once
// A question the engine puts to the shell or the user (a device permission, where to save a
// download): a value that holds the way back to the engine and is answered exactly once. One
// dropped unanswered (its dialog destroyed with its window, a job that never ran, a backend path
// that forgot it) is refused, so no path can leave a request granted, or hanging, by accident.
// The refusal is the value-initialised answer: false, or nothing.
#include <functional>
#include <utility>

#include "shell/seam/guard.hpp"

namespace veltrisca::shell {

template <typename Answer>
class Question {
 public:
  using Reply = std::move_only_function<void(Answer)>;

  explicit Question(Reply reply) : reply_(std::move(reply)) {}
  Question(Question&& other) noexcept : reply_(std::exchange(other.reply_, nullptr)) {}
  Question& operator=(Question&& other) noexcept {
    if (this != &other) {
      refuse_now();
      reply_ = std::exchange(other.reply_, nullptr);
    }
    return *this;
  }
  ~Question() { refuse_now(); }

  // The first answer goes to the engine; any later one is ignored.
  void answer(Answer given) {
    if (auto reply = std::exchange(reply_, nullptr)) reply(std::move(given));
  }
  void refuse() { answer(Answer{}); }
  bool open() const { return static_cast<bool>(reply_); }

 private:
  // Where no caller can be told of a failure: a destructor, a move over an open question.
  void refuse_now() noexcept {
    if (reply_) guarded("refusing an unanswered question", [&] { refuse(); });
  }

  Reply reply_;
};

}  // namespace veltrisca::shell
