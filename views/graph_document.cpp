#include "views/graph_document.h"

namespace datrel {

void GraphDocument::Recompute() {
  log_.StatsStale = false;
  RecomputeStatistics(log_, options_, stats_);
}

void GraphDocument::RecomputeIfStale() {
  if (log_.StatsStale || stats_.SampleCount != log_.SampleCount()) Recompute();
}

bool GraphDocument::Zoom(std::size_t a, std::size_t b) {
  if (!log_.RestrictRows(a, b)) return false;
  Recompute();
  return true;
}

LogFileResult GraphDocument::RestoreFull() {
  if (!Narrowed()) return {};
  log_.KeepVisibility = true;
  LogFileResult result = LoadLogFile(current_.CurrentFilePath, log_);
  log_.KeepVisibility = false;
  if (result.ok()) Recompute();
  return result;
}

LogFileResult GraphDocument::Reload() {
  LogFileResult result = LoadLogFile(current_.CurrentFilePath, log_);
  if (result.ok()) Recompute();
  return result;
}

}  // namespace datrel
