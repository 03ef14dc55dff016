#pragma once
// A call from a page to one of the launcher's own commands, and how the launcher registers them.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/answer.hpp"
#include "shell/app.hpp"
#include "shell/bridge/facilities.hpp"

namespace veltrisca::shell {

// One call from a page to the launcher's own commands. Answered at most once.
class Call {
 public:
  using Responder = std::move_only_function<void(Answer)>;
  Call(std::string command, nlohmann::json args, AppHandle app, std::string window_label,
       Responder responder);
  Call(Call&&) = default;
  Call& operator=(Call&&) = default;

  const std::string& command() const { return command_; }
  const nlohmann::json& args() const { return args_; }
  const AppHandle& app() const { return app_; }
  const std::string& window_label() const { return window_label_; }
  void answer(Answer answer) &&;

 private:
  std::string command_;
  nlohmann::json args_;
  AppHandle app_;
  std::string window_label_;
  Responder responder_;
};

class Builder {
 public:
  Builder& register_facility(std::string name, Facility facility);
  Builder& set_dispatch(Dispatch dispatch);

  const std::vector<std::pair<std::string, Facility>>& facilities() const { return facilities_; }
  const Dispatch& dispatch() const { return dispatch_; }

 private:
  std::vector<std::pair<std::string, Facility>> facilities_;
  Dispatch dispatch_ = [](Call) { return false; };
};

}  // namespace veltrisca::shell
