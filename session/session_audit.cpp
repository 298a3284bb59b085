/*
 * Turns connects, ended exchanges and saved files into audit entries and returns the recorder's
 * status to the session. Two pieces of state link the calls: lastRead_ holds the field values that
 * a configuration write is compared with, and lastSaved_ carries a path from Saved to the end of
 * the next download. The order of calls therefore matters: a read sets the baseline for later
 * writes, and a save must come before the download's end to be named in its entry.
 */
#include "session/session_audit.h"

#include <map>

#include "config/config_fields.h"
#include "config/field_description.h"
#include "families/configuration.h"
#include "families/registry.h"

namespace datrel {

const char* AuditActionOf(Exchange exchange) {
  switch (exchange) {
    case Exchange::ConfigRead: return "configuration read";
    case Exchange::ConfigWrite: return "configuration write";
    case Exchange::Delete: return "delete";
    case Exchange::Mode: return "mode";
    case Exchange::Time: return "clock";
    case Exchange::Calibration: return "calibration";
    case Exchange::Adjustment: return "adjustment";
    case Exchange::Download: return "download";
    case Exchange::Realtime: return "realtime";
    case Exchange::RealtimeSample: return "realtime sample";
    case Exchange::AuxRead: return "auxiliary setup read";
    case Exchange::AuxWrite: return "auxiliary setup write";
  }
  // Reached only by a value without a case above. Leaving out a default lets compilers that check
  // enum switches point out a missing one.
  return "exchange";
}

std::string ChangedFieldsText(const std::vector<std::pair<std::string, std::string>>& before,
                              const std::vector<std::pair<std::string, std::string>>& after,
                              const LoggerConfig& config) {
  std::map<std::string, std::string> paneNames;
  for (const NumberDescription& d : NumberDescriptions()) {
    for (std::size_t i = 0; i < d.count; ++i) {
      // The keys must be spelled like the field names in `after`: a field with several elements
      // gets an index from 0, as in "name[0]", a single one gets none.
      const std::string key = d.count > 1 ? std::string(d.cliName) + "[" + std::to_string(i) + "]" : d.cliName;
      paneNames[key] = HeldRangeOf(config, d.field, i).name;
    }
  }
  std::map<std::string, std::string> old(before.begin(), before.end());
  std::string text;
  for (const auto& [name, value] : after) {
    const auto was = old.find(name);
    const std::string oldValue = was != old.end() ? was->second : "";
    // With a=1, b=2 before and a=1, b=3, c=4 after, a is skipped, b gives "2 -> 3" and c appears
    // with an empty old value. A field present only in `before` is not reported.
    if (was != old.end() && oldValue == value) continue;
    const auto pane = paneNames.find(name);
    if (!text.empty()) text += '\n';
    text += pane != paneNames.end() && !pane->second.empty() ? pane->second + " (" + name + ")" : name;
    text += ": " + oldValue + " -> " + value;
  }
  return text;
}

std::string SessionAudit::LoggerSubject() const {
  const ConnectionState& state = engine_.State();
  std::string subject = "LoggerId " + log_.identity.LoggerIdText() + ", type " + std::to_string(state.LoggerType) +
                        ", model " + std::to_string(log_.identity.ModelCode);
  if (!device_.empty()) subject += ", port " + device_;
  return subject;
}

std::vector<std::pair<std::string, std::string>> SessionAudit::FieldTexts() const {
  WriteContext context;
  context.loggerType = engine_.State().LoggerType;
  context.channelCount = log_.ChannelCount;
  // The target follows the logger type and channel count held now, so two snapshots are comparable
  // only while both stay the same.
  const EditTarget target = EditTargetFor(FamilyOfType(context.loggerType).id, context);
  return ConfigFieldTexts(config_, &target);
}

Status SessionAudit::Connected() { return recorder_.Record({"connect", LoggerSubject(), "identified", ""}); }

Status SessionAudit::ExchangeEnded(Exchange exchange, const Status& status) {
  // Each row of a realtime run is not an action of its own; the run's save is.
  if (exchange == Exchange::RealtimeSample) return Status::Done();
  std::string details = status.ok() ? "done" : "failed: " + status.text();
  if (exchange == Exchange::ConfigRead && status.ok()) lastRead_ = FieldTexts();
  if (exchange == Exchange::ConfigWrite) {
    const auto now = FieldTexts();
    // Before any successful read or write the baseline is empty, and all fields are listed as
    // changed.
    const std::string changed = ChangedFieldsText(lastRead_, now, config_);
    if (!changed.empty()) details += "\n" + changed;
    // A failed write keeps the old baseline, so the next attempt lists the same changes again.
    if (status.ok()) lastRead_ = now;
  }
  if (exchange == Exchange::Mode && status.ok()) details += "\nOperationMode: " + std::to_string(config_.OperationMode);
  if (exchange == Exchange::Download) {
    details = status.ok() ? "complete" : "incomplete: " + status.text();
    details += "\nrows: " + std::to_string(log_.SampleCount());
    if (!lastSaved_.empty()) details += "\nfile: " + FileSubject(lastSaved_);
    // Cleared so that a later download that saves nothing does not name this file.
    lastSaved_.clear();
  }
  return recorder_.Record({AuditActionOf(exchange), LoggerSubject(), details, ""});
}

Status SessionAudit::Saved(const std::string& path) {
  lastSaved_ = path;
  return recorder_.Record({"save", FileSubject(path), "rows: " + std::to_string(log_.SampleCount()) + "\nfrom " + LoggerSubject(), ""});
}

}  // namespace datrel
