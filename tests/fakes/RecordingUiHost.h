// A user-interface host for tests: records every box and progress call in order and answers boxes from
// a queue the test fills (the refusing answer when the queue is empty).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/Uihost.h"

namespace quillory::testing {

class RecordingUiHost final : public platform::UiHost {
 public:
  struct Box {
    platform::MsgType type;
    platform::MsgButtons buttons;
    std::string text;
  };

  // Installs itself for the life of the object.
  RecordingUiHost() : previous_(platform::UiHostSlot::Install(this)) {}
  ~RecordingUiHost() override { platform::UiHostSlot::Install(previous_); }

  int MessageBox(platform::MsgType type, platform::MsgButtons buttons,
                 const std::string& text) override {
    boxes.push_back({type, buttons, text});
    calls.push_back("box:" + text);
    if (answers.empty()) return platform::RefusingAnswer(buttons);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ProgressShow(const std::string& title, bool cancellable) override {
    progressShown = true;
    calls.push_back("progress-show:" + title + (cancellable ? ":cancel" : ""));
  }
  void ProgressUpdate(const std::string& label, int percent) override {
    calls.push_back("progress:" + label + ":" + std::to_string(percent));
  }
  bool ProgressCancelRequested() override { return cancelRequested; }
  void ProgressHide() override {
    progressShown = false;
    calls.push_back("progress-hide");
  }
  void ProcessMessages() override { ++pumps; }

  std::vector<Box> boxes;
  std::vector<std::string> calls;
  std::deque<int> answers;
  bool progressShown = false;
  bool cancelRequested = false;
  int pumps = 0;

 private:
  platform::UiHost* previous_;
};

}  // namespace quillory::testing
