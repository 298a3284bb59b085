// What a session records of the logger it talks to: the connect, every exchange's end with
// what it changed (a configuration write's fields with their old and new values, as the panes
// name them), the files it saved with their SHA-256. The session calls it before it tells
// anyone of the end, so that no command reports success of an action left unrecorded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "audit/audit_recorder.h"
#include "base/result.h"
#include "config/logger_config.h"
#include "logdata/log_data_set.h"
#include "protocol/engine.h"

namespace datrel {

// The audit trail's name of an exchange ("configuration write", "delete", "clock", ...).
const char* AuditActionOf(Exchange exchange);

// "Logging Interval (LogInterval): 60 -> 300", a line per field whose text differs, with the
// panes' name where the field has one.
std::string ChangedFieldsText(const std::vector<std::pair<std::string, std::string>>& before,
                              const std::vector<std::pair<std::string, std::string>>& after,
                              const LoggerConfig& config);

class SessionAudit {
 public:
  SessionAudit(AuditRecorder& recorder, const LoggerEngine& engine, const LogDataSet& log,
               const LoggerConfig& config, std::string device)
      : recorder_(recorder), engine_(engine), log_(log), config_(config), device_(std::move(device)) {}

  Status Connected();
  Status ExchangeEnded(Exchange exchange, const Status& status);
  Status Saved(const std::string& path);
  // The logger as an entry's subject: "LoggerId ..., type T, model M, port DEVICE".
  std::string LoggerSubject() const;
  void SetDevice(std::string device) { device_ = std::move(device); }

 private:
  std::vector<std::pair<std::string, std::string>> FieldTexts() const;

  AuditRecorder& recorder_;
  const LoggerEngine& engine_;
  const LogDataSet& log_;
  const LoggerConfig& config_;
  std::string device_;
  std::vector<std::pair<std::string, std::string>> lastRead_;  // the record as the logger holds it
  std::string lastSaved_;
};

}  // namespace datrel
