// The command line's options and usage, and the readers of the commands' arguments.
#include "cli/cli_options.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/settings_record.h"

namespace datrel::cli {

// A request that cannot be understood is wrong usage; every other failure (the logger's, a value
// outside what the logger takes, the machine's) is a failed operation.
int ExitStatusOf(const Status& status) {
  // Tested first because kind() may only be called on a failed status.
  if (status.ok()) return kExitDone;
  return status.kind() == FailureKind::Usage ? kExitUsage : kExitFailed;
}

const char* const kUsage =
    "Usage: datrel-cli [OPTION]... COMMAND [ARGUMENT]...\n"
    "\n"
    "Commands:\n"
    "  ports                 list the serial ports Connect tries: COM<n> TAB <device> TAB <family>\n"
    "  identify              connect to the logger and print what it is\n"
    "  config [--set F=V]... read the configuration and print every field; with --set, edit\n"
    "                        fields (Offset[1]=-0.5) and write the configuration back\n"
    "  delete [--manual]     delete the logs (--manual: the MANU logs)\n"
    "  mode log|standby|stop switch the operation mode (loggers that have one)\n"
    "  sync-time             set the logger's clock from this computer's\n"
    "  download [--manual]   download the logs (--manual: the MANU logs) into the log folder;\n"
    "                        the last line names the file written: \"Saved: <path>\"\n"
    "  realtime --samples N  sample N rows in real time, stop and save (\"Saved: <path>\")\n"
    "  gsm [--set F=V]...    read the GSM alarm numbers and interval; with --set, write them\n"
    "                        (PhoneNumber[0-2], AlarmInterval)\n"
    "  gprs [--set F=V]...   the GPRS server (RemoteIp, RemotePort, Apn)\n"
    "  gprs2 [--set F=V]...  the second GPRS setup (GprsText[0-1])\n"
    "  channels [--set F=V]... the KD21 channel setup (CurrentLow[i], CurrentHigh[i],\n"
    "                        DisplayLow[i], DisplayHigh[i], WorkMode, UnitSymbol[0-2],\n"
    "                        Multiplier)\n"
    "  va [--set F=V]...     the KD22 universal inputs (InputType[k], TcType[k],\n"
    "                        MeasureLow[k], MeasureHigh[k], DisplayLow[k], DisplayHigh[k],\n"
    "                        UnitSymbol[k], k 0-3)\n"
    "  show FILE [--rows|--json] [--limit CH=LOW:HIGH]...\n"
    "                        read a log file (either layout): header, statistics, the time\n"
    "                        outside the alarm limits, rows; --json prints the summary as one\n"
    "                        JSON object; --limit sets a channel's limits (CH from 0, either\n"
    "                        side may be empty)\n"
    "  report FILE --pdf OUT [--limit CH=LOW:HIGH]...\n"
    "                        the cold-chain report as a PDF: the logger, the figures of\n"
    "                        show, the verdict on the alarm limits and the graph on the\n"
    "                        first page, the rows after it (\"Saved: <path>\"); --limit\n"
    "                        as for show\n"
    "  compare FILE FILE... [--channel K] [--from T --to T] [--limit LOW:HIGH]\n"
    "          (--json | --pdf OUT | --csv OUT)\n"
    "                        channel K (default 0) of several logs over the samples with\n"
    "                        from <= time <= to (T as \"YYYY-MM-DD hh:mm:ss\"): each log's\n"
    "                        figures, the hottest and coldest log and the largest spread, as\n"
    "                        JSON, the comparison report or CSV (\"Saved: <path>\"); logs\n"
    "                        without a sample in the period are named and left out; logs\n"
    "                        in different units (\u00B0F against \u00B0C) are refused\n"
    "  export FILE --bmp|--xlsx|--pdf|--csv OUT [--size WxH]\n"
    "                        the graph of the log as a 16-bit BMP (--size, default 1024x768),\n"
    "                        or the log as a workbook, a PDF table or CSV text\n"
    "  query FILE --from \"YYYY-MM-DD hh:mm:ss\" --to \"YYYY-MM-DD hh:mm:ss\" [--out FILE]\n"
    "                        the rows from the first moment up to (not including) the second;\n"
    "                        printed, or saved to FILE (\"Saved: <path>\")\n"
    "  convert FILE          Celsius to Fahrenheit; saves the _C log in the log folder\n"
    "                        (\"Saved: <path>\")\n"
    "  import BOOK.xlsx      read a workbook back into a log and save it (\"Saved: <path>\")\n"
    "  db-export FILE [--odbc-ini PATH]\n"
    "                        write the rows into the database that the connection file\n"
    "                        (default <config-dir>/ODBC.INI) names; the password is the\n"
    "                        DatabasePassword setting when the file leaves it empty\n"
    "  watch [--db] [--delete-after-download] [--count N]\n"
    "                        a collection desk: every logger plugged in (or there at the\n"
    "                        start) on a USB serial port or a listed device is downloaded\n"
    "                        and saved (\"Saved: <path>\"); --db also writes its rows into the\n"
    "                        database as db-export does, leaving out rows already there;\n"
    "                        --delete-after-download then deletes its logs when every row\n"
    "                        is saved (and in the database); a line per logger at its end:\n"
    "                        \"Done: <LoggerId> <rows> rows <path>\" or\n"
    "                        \"Failed: <device>: <reason>\"; a logger is handled again after\n"
    "                        it was unplugged; ends after N loggers are done, or on SIGINT or\n"
    "                        SIGTERM (running downloads stop and keep what arrived)\n"
  "  audit [--since T] [--until T] [--logger ID] [--file F] [--json]\n"
    "                        list the audit trail's entries (T: UTC, \"2027-01-05T02:00:00Z\")\n"
    "  audit --verify        check the trail's chain and signatures: \"N entries, chain intact\"\n"
    "                        or the first entry that does not hold (exit 1)\n"
    "  verify FILE           whether a log file is unchanged since the entry that saved it\n"
    "  set-secret NAME       store a password or code read from standard input in\n"
    "                        <config-dir>/secrets (ExpectedManagementPassword,\n"
    "                        CalibrationSyncPassword, AdjustPassword, DatabasePassword,\n"
    "                        DeleteCode as four hex digits)\n"
    "\n"
    "Options:\n"
    "  --port DEVICE     try only this port: a device path (/dev/ttyACM0, an emulator's\n"
    "                    link) or a port number (COM5, 5)\n"
    "  --baud N          with --port: try this baud rate first\n"
    "  --config-dir DIR  folder of the settings and of the \"ports\" file (default\n"
    "                    $XDG_CONFIG_HOME/datrel)\n"
    "  --log-root DIR    folder that holds Logfiles (default $XDG_DATA_HOME/datrel)\n"
    "  --yes             answer OK/Yes to confirmation questions (otherwise No)\n"
    "  --trace           list every frame sent and received on standard error\n"
    "  --reason TEXT     why, recorded in the audit trail; secure mode asks for it before a\n"
    "                    change to a logger, a conversion or a deletion\n"
    "  --version, --help\n"
    "\n"
    "Extra devices for the port scan: DATREL_PORTS=/path/a:/path/b, or one path per line in\n"
    "<config-dir>/ports.\n"
    "Exit status: 0 done, 1 the operation failed, 2 wrong usage.\n";

// Splits the line into options, command and arguments. Returns nullopt when the caller should run
// the command, otherwise the exit status to end with, the message or help being printed already.
// Options count only before the command: "--port COM5 gsm --set AlarmInterval=10" gives port
// "COM5", command "gsm" and two arguments, "--set" and "AlarmInterval=10". A --yes after the
// command would be an argument for that command to judge.
std::optional<int> ParseCommandLine(int argc, char** argv, CliOptions& options) {
  // The default goes in first, so --config-dir simply overwrites it.
  options.configDir = DefaultConfigDir();
  // Entry 0 is the program's own name. The index is declared outside the loop because the command
  // and its arguments are read from where the options end.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next word as the option's value and moves the index past it, so the loop does not
    // read it as an option. The word is taken as it stands, even with a leading dash; false means
    // the line ended first.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // Answered at once: what follows on the line is not looked at. Asked for, the usage is a
    // result and goes to standard output with status 0, unlike in Usage.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    } else if (arg == "--version") {
      std::printf("datrel-cli %s\n", DATREL_VERSION);
      return kExitDone;
    } else if (arg == "--config-dir") {
      if (!value(options.configDir)) return Usage("--config-dir needs a folder");
    } else if (arg == "--log-root") {
      // An empty folder is accepted here and means the default, as LogRootOf treats it like an
      // option not given.
      if (!value(options.logRoot)) return Usage("--log-root needs a folder");
    } else if (arg == "--port") {
      // An empty value is refused, since an empty port elsewhere stands for no port given.
      if (!value(options.port) || options.port.empty()) return Usage("--port needs a device");
    } else if (arg == "--baud") {
      std::string text;
      // The text goes through ParseInt, so zero, a negative number or "9600x" is refused and
      // options.baud keeps its earlier value.
      if (!value(text) || !ParseInt(text, options.baud)) return Usage("--baud needs a number");
    } else if (arg == "--reason") {
      // An empty reason is what secure mode treats as none, so it is refused already here.
      if (!value(options.reason) || options.reason.empty()) return Usage("--reason needs a text");
    } else if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is not caught by this test and would be taken as the command.
      return Usage(("unknown option " + arg).c_str());
    } else {
      break;
    }
  }
  // Reached with only options on the line, or with nothing at all.
  if (i >= argc) return Usage("no command given");
  // The name is not checked here, so an unknown command still parses.
  options.command = argv[i++];
  // Copied unread, dashes included; each command checks its own arguments.
  for (; i < argc; ++i) options.args.emplace_back(argv[i]);
  return std::nullopt;
}

// Returns the usage status, so a caller can report and leave in one statement. Everything goes to
// standard error, which keeps it out of output that a script captures.
int Usage(const char* problem) {
  // A null problem prints the usage alone.
  if (problem) std::fprintf(stderr, "datrel-cli: %s\n", problem);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// A --set edit that names no field or holds no value: the problem says what is right (the
// field names), so the usage would only bury it.
int EditProblem(const std::string& problem) {
  // Same prefix and status as Usage, so scripts see one kind of error for both.
  std::fprintf(stderr, "datrel-cli: %s\n", problem.c_str());
  return kExitUsage;
}

// Accepts whole numbers from 1 to 10000000 and leaves `out` untouched on failure. "115200" gives
// 115200; "0", "-5", "12.5" and "" are refused.
bool ParseInt(const std::string& text, int& out) {
  char* end = nullptr;
  // Base 10 is fixed, so "010" is ten and not octal eight. Spaces or a plus sign before the digits
  // are skipped by strtol.
  const long value = std::strtol(text.c_str(), &end, 10);
  // `end` must stand at the end of the text, or something followed the digits. A number too large
  // for long comes back as the largest long, which the upper bound also refuses.
  if (text.empty() || *end != '\0' || value <= 0 || value > 10000000) return false;
  // The bound above keeps the value well inside an int, so the cast loses nothing.
  out = static_cast<int>(value);
  return true;
}

// The folder that holds Logfiles: --log-root, or the user's data folder.
std::string LogRootOf(const CliOptions& options) {
  // The audit trail and the search for saved files both start from this path, so they agree on the
  // folder whether it was given or is the default.
  return WithSlash(options.logRoot.empty() ? DefaultLogRoot() : options.logRoot);
}

}  // namespace datrel::cli
