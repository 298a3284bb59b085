// While it lives, SIGINT and SIGTERM become a call on the event loop instead of ending the
// process, so that a long exchange stops cleanly and keeps what arrived. One watcher at a time.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/unique_fd.h"

namespace datrel {

class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::function<void(int signal)> onSignal,
                            std::initializer_list<int> watched = {SIGINT, SIGTERM});
  ~InterruptWatcher();  // puts the earlier handlers back
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  void Take();

  std::function<void(int)> onSignal_;
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::pair<int, struct sigaction>> earlier_;
};

}  // namespace datrel
