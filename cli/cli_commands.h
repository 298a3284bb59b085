// datrel-cli's commands, each run with the options of its command line; each returns the exit
// status.
#pragma once

#include <QCoreApplication>

#include <string>

#include "cli/cli_options.h"
#include "logdata/log_data_set.h"

namespace datrel::cli {

// Commands that talk to a logger (logger_commands.cpp).
int RunPorts(const CliOptions& options, QCoreApplication&);
int RunIdentify(const CliOptions& options, QCoreApplication& app);
int RunConfig(const CliOptions& options, QCoreApplication& app);
int RunDelete(const CliOptions& options, QCoreApplication& app);
int RunMode(const CliOptions& options, QCoreApplication& app);
int RunDownload(const CliOptions& options, QCoreApplication& app);
int RunRealtime(const CliOptions& options, QCoreApplication& app);
int RunSyncTime(const CliOptions& options, QCoreApplication& app);

// The auxiliary setups of a logger (aux_setup_commands.cpp).
int RunGsm(const CliOptions& options, QCoreApplication& app);
int RunGprs(const CliOptions& options, QCoreApplication& app);
int RunGprs2(const CliOptions& options, QCoreApplication& app);
int RunChannels(const CliOptions& options, QCoreApplication& app);
int RunUniversal(const CliOptions& options, QCoreApplication& app);

// Commands on log files (file_commands.cpp).
int RunShow(const CliOptions& options, QCoreApplication&);
int RunReport(const CliOptions& options, QCoreApplication&);
int RunImport(const CliOptions& options, QCoreApplication&);
int RunDbExport(const CliOptions& options, QCoreApplication&);
int RunExportCommand(const CliOptions& options, QCoreApplication&);
int RunQueryCommand(const CliOptions& options, QCoreApplication&);
int RunConvertCommand(const CliOptions& options, QCoreApplication&);
// One channel of several logs over one period (compare_command.cpp).
int RunCompare(const CliOptions& options, QCoreApplication&);
// A log file as the file list opens it, with the statistics pass the views run before an export.
// Empty when loaded, otherwise why not. It touches nothing shared.
std::string LoadForExport(const std::string& path, LogDataSet& log);

// The collection desk and the secrets it reads (watch_commands.cpp).
int RunWatch(const CliOptions& options, QCoreApplication&);
int RunSetSecret(const CliOptions& options, QCoreApplication&);

}  // namespace datrel::cli
