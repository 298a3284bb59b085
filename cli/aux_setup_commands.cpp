// The auxiliary setups of a logger as commands: gsm, gprs, gprs2, channels and va read the
// setup, show its fields and write the edits given.
#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/shown_text.h"
#include "cli/cli_commands.h"
#include "cli/cli_session.h"
#include "config/aux_setups.h"
#include "families/registry.h"
#include "protocol/engine.h"

namespace datrel::cli {
namespace {

// One auxiliary setup as a command: what the logger must be able to do (the window's rule),
// its read, its form and its write.
template <typename Form>
struct AuxSetupCommand {
  // Completes "This logger has no ..." when the capability is missing.
  const char* title;
  // Passed to Session::Can once the logger is connected and read.
  std::uint16_t needs;
  void (LoggerEngine::*read)();
  void (LoggerEngine::*write)(const Form&);
  // Builds the editable form from what the read left in the engine, so it may only run after the
  // read exchange.
  Form (*formOf)(LoggerEngine&);
};

// Runs one setup from arguments to write: collect the edits, try them on an empty form, ask
// permission, connect, read, print, and write only when there are edits. Each step returns its own
// exit status on failure, so a write never follows a failed read.
template <typename Form>
int RunAuxSetup(const CliOptions& options, QCoreApplication& app,
                const AuxSetupCommand<Form>& setup) {
  std::vector<std::string> edits;
  for (std::size_t i = 0; i < options.args.size(); ++i) {
    // A --set in last place has no value and is refused here like an unknown argument.
    if (options.args[i] != "--set" || i + 1 >= options.args.size()) {
      return Usage((options.command + " takes --set Field=Value, not " + options.args[i]).c_str());
    }
    edits.push_back(options.args[++i]);
  }
  {
    // A trial run on an empty form: a wrong field name or value ends the command before a
    // permission is asked or the port is opened. The scratch form is dropped with this block.
    Form scratch{};
    auto fields = FieldsOf(scratch);
    for (const std::string& edit : edits) {
      if (const std::string problem = ApplyFormEdit(fields, edit); !problem.empty()) {
        return EditProblem(problem);
      }
    }
  }
  Session session(options, app);
  if (!edits.empty()) {
    // Asked before connecting, so a refused change sends nothing to the logger. A plain read needs
    // no permission.
    if (const int allowed = session.AllowChange("auxiliary setup write"); allowed != kExitDone) return allowed;
  }
  if (const int status = session.ConnectAndRead(); status != kExitDone) return status;
  LoggerEngine& engine = session.Engine();
  if (!session.Can(setup.needs)) {
    std::printf("This logger has no %s.\n", setup.title);
    return kExitFailed;
  }
  session.Operator().auxDialogOpen = true;  // the command stands in for the dialog
  if (const int status = session.RunExchange([&] { (engine.*setup.read)(); }, {Exchange::AuxRead});
      status != kExitDone) {
    return status;
  }
  // The edits go on top of the values just read, so fields without an edit are written back as the
  // logger had them.
  Form form = setup.formOf(engine);
  // The fields refer into `form`: editing through them changes what the write sends, so `form`
  // must stay in place while they are used.
  auto fields = FieldsOf(form);
  for (const FormField& field : fields) {
    std::printf("%s: %s\n", field.name.c_str(), ShownText(FieldValue(field)).c_str());
  }
  // The old values leave the buffer before the write starts, so they are out even if the write
  // takes long or fails.
  std::fflush(stdout);
  if (edits.empty()) return kExitDone;
  // The results are not looked at, as the scratch form already took the same edits.
  for (const std::string& edit : edits) ApplyFormEdit(fields, edit);
  return session.RunExchange([&] { (engine.*setup.write)(form); }, {Exchange::AuxWrite});
}

}  // namespace

// Like the universal inputs, this setup passes 0 as its capability; the others name one.
int RunGsm(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<GsmForm>(options, app,
                              {"GSM setup", 0, &LoggerEngine::GsmReadCommand,
                               &LoggerEngine::GsmWriteCommand,
                               [](LoggerEngine& e) { return GsmFormFrom(e.Aux().Gsm); }});
}

int RunGprs(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<GprsForm>(options, app,
                               {"GPRS setup", kCanSetupGprs, &LoggerEngine::GprsReadCommand,
                                &LoggerEngine::GprsWriteCommand,
                                [](LoggerEngine& e) { return GprsFormFrom(e.Aux().Gprs); }});
}

// Shares the capability and the engine's Gprs data with RunGprs, but has its own read and write
// commands and its own form.
int RunGprs2(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<GprsTextForm>(
      options, app,
      {"second GPRS setup", kCanSetupGprs, &LoggerEngine::GprsTextReadCommand,
       &LoggerEngine::GprsTextWriteCommand,
       [](LoggerEngine& e) { return GprsTextFormFrom(e.Aux().Gprs); }});
}

int RunChannels(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<ChannelsForm>(
      options, app,
      {"channel setup", kCanSetupChannels, &LoggerEngine::ChannelsReadCommand,
       &LoggerEngine::ChannelsWriteCommand, [](LoggerEngine& e) {
         // The form also needs the unit texts, which lie in the engine's data set and not in the
         // auxiliary setup.
         return ChannelsFormFrom(e.Aux().CurrentInput, e.Data().userUnits);
       }});
}

int RunUniversal(const CliOptions& options, QCoreApplication& app) {
  return RunAuxSetup<UniversalForm>(
      options, app,
      {"universal input setup", 0, &LoggerEngine::UniversalReadCommand,
       &LoggerEngine::UniversalWriteCommand,
       [](LoggerEngine& e) { return UniversalFormFrom(e.Aux().Universal, e.Data()); }});
}

}  // namespace datrel::cli
