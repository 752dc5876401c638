/*
 * Turns the program's arguments into the options struct of the chosen command, or into help text
 * or a usage error. ParseCommandLine registers the commands with CLI11, which stores the typed
 * texts in one Texts object that they share. After the parse, the converter of the chosen command
 * reads those texts, has option_values check numbers and addresses, and fills its struct. CLI11
 * and the converters both report trouble by throwing, and ParseCommandLine turns these exceptions
 * into return values. A new option therefore needs an entry in both an Add and a Convert function.
 */
#include "cli/command_line/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "cli/command_line/option_values.h"
#include "tools/load_sender.h"

namespace cli {
namespace {

constexpr const char* kProgram = "ambrel";
constexpr const char* kVersionText = "ambrel " KA_VERSION;

// ParseCommandLine refuses a first word that is not in this list before CLI11 sees it, so a new
// command must be added here as well as registered.
const std::vector<std::string> kCommands = {"listen", "read", "check", "send", "doctor"};
// The order matters: ConvertOutput casts a position in this list to OutputFormat, so it has to
// follow the order of that enum.
const std::vector<std::string> kFormats = {"text", "csv", "json"};
// Its order is tied to TimeMode in the same way.
const std::vector<std::string> kTimeModes = {"locale", "iso", "utc"};
const std::vector<std::string> kFieldSets = {"default", "all"};

// The option texts as typed; converted once CLI11 has sorted them out, so every message comes
// from option_values and no number is read in a base the user did not mean.
struct OutputTexts {
  // The initial values here are what conversion sees when an option is not typed, so they must be
  // members of the lists above.
  bool flows = false;
  std::string format = "text";
  std::string time = "locale";
  std::string fields = "default";
  std::string file = "-";
  bool crlf = false;
};

// One object serves all commands: --port of listen, read, check and doctor, for instance, lands in
// the same member. That works because a command line may choose only one command. Members without
// an initial value are converted only when their option was given or is required.
struct Texts {
  std::string port;
  // Starting from a valid address lets the converters check --bind without asking whether it was
  // typed.
  std::string bind = kAnyAddress;
  std::string count;
  std::string duration;
  std::string stats;
  std::string metrics;
  std::string buffer;
  std::string file;
  std::string from;
  std::string within;
  std::string min_rate;
  std::string max_loss;
  std::string to;
  std::string version;
  std::string rate;
  std::string records;
  std::string seed;
  std::string spread;
  std::string burst;
  std::string seconds;
  // Kept apart from output.format because doctor accepts text and json but not csv.
  std::string doctor_format = "text";
  bool line_buffered = false;
  // Gathers one entry per --forward, in the order typed.
  std::vector<std::string> forward;
  bool forward_from_source = false;
  bool watch = false;
  std::string interface_name;
  // For read, --stats is a plain flag; for listen it takes an interval and fills stats instead.
  bool read_stats = false;
  bool templates = false;
  std::string template_wait;
  OutputTexts output;
};

// Shared by listen and read. The IsMember checks make CLI11 refuse a value outside the lists
// during the parse, and ConvertOutput relies on that when it looks the values up.
void AddOutputOptions(CLI::App& command, OutputTexts& texts) {
  command.add_flag("--flows", texts.flows, "One line per flow record instead of one per datagram");
  command.add_option("--format", texts.format, "Line format: text, csv or json (default text)")
      ->check(CLI::IsMember(kFormats));
  command.add_option("--time", texts.time, "Times as locale, iso or utc (default locale)")
      ->check(CLI::IsMember(kTimeModes));
  command
      .add_option("--fields", texts.fields,
                  "With --flows --format json: all names every field and writes unknown ones "
                  "in hex (default: default)")
      ->check(CLI::IsMember(kFieldSets));
  command.add_option("--output", texts.file, "Write lines to FILE; - is standard output")
      ->type_name("FILE");
  command.add_flag("--crlf", texts.crlf, "End lines with CR LF instead of LF");
}

// For check and doctor, which have no default port. CLI11 enforces the port's presence, so their
// converters read it without calling Given.
void AddRequiredPortAndBind(CLI::App& command, Texts& t) {
  command.add_option("--port", t.port, "UDP port the exports reach")->required()->type_name("N");
  command.add_option("--bind", t.bind, "Local IPv4 address (default 0.0.0.0: all of them)")
      ->type_name("ADDRESS");
}

// Tells a typed option from one left at its default. Ask only for options registered on this very
// command, since CLI11 throws for a name it does not know.
bool Given(const CLI::App& command, const char* option) {
  return command.count(option) > 0;
}

// Watching takes a copy of the datagrams from packet sockets while another program holds the port.
void AddWatch(CLI::App& command, Texts& t) {
  command.add_flag("--watch", t.watch,
                   "Watch the port without binding it, while another program holds it "
                   "(needs CAP_NET_RAW)");
  command
      .add_option("--interface", t.interface_name,
                  "With --watch: only datagrams that arrive on interface NAME (default: all)")
      ->type_name("NAME");
}

// Needs a command set up with AddWatch, because it asks CLI11 about --interface. Naming an
// interface without --watch is an error rather than being ignored.
WatchOptions ConvertWatch(const CLI::App& command, const Texts& t) {
  if (Given(command, "--interface") && !t.watch) {
    throw std::invalid_argument("--interface is for --watch only");
  }
  return WatchOptions{.watch = t.watch, .interface_name = t.interface_name};
}

// The App returned belongs to the parent app, so the pointer is valid only as long as that one
// lives. The same goes for the other Add functions.
CLI::App* AddListen(CLI::App& app, Texts& t) {
  CLI::App* listen = app.add_subcommand("listen", "Receive NetFlow/IPFIX and print what arrives");
  listen->add_option("--port", t.port, "UDP port to listen on (default 2048)")->type_name("N");
  listen->add_option("--bind", t.bind, "Local IPv4 address (default 0.0.0.0: all of them)")
      ->type_name("ADDRESS");
  AddOutputOptions(*listen, t.output);
  listen->add_option("--count", t.count, "Stop after N datagrams")->type_name("N");
  listen->add_option("--duration", t.duration, "Stop after SECONDS")->type_name("SECONDS");
  listen->add_option("--stats", t.stats, "Print per-exporter figures every SECONDS")
      ->type_name("SECONDS");
  listen->add_option("--metrics", t.metrics, "Serve Prometheus metrics on [ADDRESS:]PORT")
      ->type_name("[ADDRESS:]PORT");
  listen->add_flag("--line-buffered", t.line_buffered,
                   "Write each datagram's lines at once, also to a pipe or file");
  listen
      ->add_option("--buffer", t.buffer,
                   "Socket receive buffer, e.g. 64M (default 32M where the kernel grants it)")
      ->type_name("BYTES");
  // An option bound to a vector would otherwise go on taking the arguments after its first value.
  // With extra arguments disallowed, a second target needs its own --forward.
  listen
      ->add_option("--forward", t.forward,
                   "Send a copy of every datagram to HOST:PORT, only those from exporters in "
                   "ADDRESS[/LENGTH] with ,from= (repeatable)")
      ->type_name("HOST:PORT[,from=ADDRESS[/LENGTH]]")
      ->allow_extra_args(false);
  listen->add_flag("--forward-from-source", t.forward_from_source,
                   "Copies keep the exporter's address as source (root or CAP_NET_RAW)");
  listen->add_flag("--templates", t.templates,
                   "Print each exporter stream's templates at the end (and with --stats), as "
                   "text or, with --format json, as JSON lines");
  AddWatch(*listen, t);
  return listen;
}

CLI::App* AddRead(CLI::App& app, Texts& t) {
  CLI::App* read = app.add_subcommand("read", "Decode the NetFlow/IPFIX datagrams of a capture");
  // A name without dashes makes this a positional argument: the capture is given as a bare word.
  read->add_option("file", t.file, "pcap or pcapng file; - reads standard input")
      ->required()
      ->type_name("FILE");
  read->add_option("--port", t.port, "Only datagrams to this UDP port (default: every one)")
      ->type_name("N");
  read->add_flag("--stats", t.read_stats,
                 "Print per-exporter figures at the end, as of the capture's last frame");
  read->add_flag("--templates", t.templates,
                 "Print each exporter stream's templates at the end, as of the capture's last "
                 "frame");
  AddOutputOptions(*read, t.output);
  return read;
}

CLI::App* AddCheck(CLI::App& app, Texts& t) {
  CLI::App* check = app.add_subcommand("check", "Monitoring check: do exports arrive?");
  AddRequiredPortAndBind(*check, t);
  check->add_option("--from", t.from, "Count only datagrams from this sender")
      ->type_name("ADDRESS");
  check->add_option("--within", t.within, "Wait at most SECONDS (default 10)")
      ->type_name("SECONDS");
  check->add_option("--min-rate", t.min_rate, "Warn below N datagrams per second")->type_name("N");
  AddWatch(*check, t);
  check
      ->add_option("--max-loss", t.max_loss,
                   "Warn when more than PERCENT of the exports went missing by their sequence "
                   "numbers; waits the whole --within")
      ->type_name("PERCENT");
  check->add_flag("--templates", t.templates,
                  "Warn when data waits for its template, options templates arrive alone or a "
                  "template is redefined often; waits the whole --within");
  check
      ->add_option("--template-wait", t.template_wait,
                   "With --templates: critical when data waited SECONDS for its template "
                   "(default 30)")
      ->type_name("SECONDS");
  return check;
}

CLI::App* AddSend(CLI::App& app, Texts& t) {
  CLI::App* send = app.add_subcommand("send", "Send well-formed test exports");
  send->add_option("--to", t.to, "Destination ADDRESS:PORT")->required()->type_name("ADDRESS:PORT");
  // Typed after send, --version is this option and takes a value; typed before any command, it is
  // the program's own version flag.
  send->add_option("--version", t.version, "NetFlow version 5 or 9, or 10 for IPFIX (default 5)")
      ->type_name("5|9|10");
  send->add_option("--count", t.count, "Datagrams to send (default 10)")->type_name("N");
  send->add_option("--rate", t.rate, "Datagrams per second, 0 as fast as possible (default 10)")
      ->type_name("N");
  send->add_option("--records", t.records, "Flow records per datagram, 1 to 99 (default 30)")
      ->type_name("N");
  send->add_option("--seed", t.seed,
                   "Make the flows from seed N; the same N, the same flows "
                   "(default 1)")
      ->type_name("N");
  send->add_option("--spread", t.spread,
                   "Start flows up to SECONDS before sending, 0 to 86400 (default 60)")
      ->type_name("SECONDS");
  send->add_option("--burst", t.burst,
                   "Send N datagrams back to back, the rate kept on average (default 1)")
      ->type_name("N");
  return send;
}

CLI::App* AddDoctor(CLI::App& app, Texts& t) {
  CLI::App* doctor = app.add_subcommand("doctor", "Find out why exports do not arrive");
  AddRequiredPortAndBind(*doctor, t);
  doctor->add_option("--seconds", t.seconds, "How long to watch (default 10)")
      ->type_name("SECONDS");
  // Has its own list of values instead of kFormats, so ConvertDoctor compares the text and does
  // not cast a position.
  doctor->add_option("--format", t.doctor_format, "Report as text or json (default text)")
      ->check(CLI::IsMember({"text", "json"}));
  doctor->add_flag("--watch", t.watch,
                   "Watch the port without binding it, while another program holds it "
                   "(needs CAP_NET_RAW)");
  doctor->footer(
      "Exit status: 0 datagrams arrive, 1 a cause was found, 2 bad usage, 3 could not look.");
  return doctor;
}

OutputOptions ConvertOutput(const OutputTexts& texts) {
  OutputOptions output;
  output.flows = texts.flows;
  // The search cannot miss, since CLI11 has checked a typed value and the default is in the list.
  // "json" stands at position 2 and becomes the enum value 2.
  const auto format_at = std::ranges::find(kFormats, texts.format) - kFormats.begin();
  output.format = static_cast<OutputFormat>(format_at);
  const auto time_at = std::ranges::find(kTimeModes, texts.time) - kTimeModes.begin();
  output.time = static_cast<TimeMode>(time_at);
  output.all_fields = texts.fields == "all";
  // Needs both --flows and --format json. This runs after the parse, so the order in which the
  // options were typed makes no difference.
  if (output.all_fields && (!output.flows || output.format != OutputFormat::kJson)) {
    throw std::invalid_argument("--fields all is for --flows --format json only");
  }
  output.file = texts.file;
  output.crlf = texts.crlf;
  return output;
}

// Options that were not typed are skipped, which leaves the defaults of ListenOptions in force.
// The first value that fails its check throws and ends the conversion, so a command line with
// several mistakes reports just one.
ListenOptions ConvertListen(const CLI::App& command, const Texts& t,
                            std::span<const std::string> local) {
  ListenOptions options;
  if (Given(command, "--port")) {
    options.port = PortOption("--port", t.port);
  }
  options.bind = BindOption("--bind", t.bind, local);
  options.output = ConvertOutput(t.output);
  // The lower bound of 1 refuses a count of 0 instead of giving it a meaning.
  if (Given(command, "--count")) {
    options.count = UnsignedOption("--count", t.count, 1, UINT64_MAX);
  }
  if (Given(command, "--duration")) {
    options.duration_seconds = PositiveSecondsOption("--duration", t.duration);
  }
  if (Given(command, "--stats")) {
    options.stats_seconds = PositiveSecondsOption("--stats", t.stats);
  }
  if (Given(command, "--metrics")) {
    options.metrics = ListenEndpointOption("--metrics", t.metrics, local);
  }
  options.line_buffered = t.line_buffered;
  if (Given(command, "--buffer")) {
    options.receive_buffer_bytes = BufferBytesOption("--buffer", t.buffer);
  }
  // Targets keep their typed order, and a single bad one refuses the whole command line.
  for (const std::string& text : t.forward) {
    options.forward.push_back(ForwardOption("--forward", text));
  }
  options.forward_from_source = t.forward_from_source;
  // Checked after the loop above, because only then is it known whether there is a target to
  // forward to.
  if (options.forward_from_source && options.forward.empty()) {
    throw std::invalid_argument("--forward-from-source: give --forward HOST:PORT as well");
  }
  options.templates = t.templates;
  options.watch = ConvertWatch(command, t);
  return options;
}

// Takes no local addresses, unlike ConvertListen: a capture file is read, so there is no --bind to
// check.
ReadOptions ConvertRead(const CLI::App& command, const Texts& t) {
  ReadOptions options;
  options.file = t.file;
  // Without --port the member stays as ReadOptions sets it, and the help text promises datagrams
  // to every port.
  if (Given(command, "--port")) {
    options.port = PortOption("--port", t.port);
  }
  options.output = ConvertOutput(t.output);
  options.stats = t.read_stats;
  options.templates = t.templates;
  return options;
}

CheckOptions ConvertCheck(const CLI::App& command, const Texts& t,
                          std::span<const std::string> local) {
  CheckOptions options;
  // No Given here: --port is required, so CLI11 has already refused a command line without it.
  options.port = PortOption("--port", t.port);
  options.bind = BindOption("--bind", t.bind, local);
  if (Given(command, "--from")) {
    options.from = Ipv4Option("--from", t.from);
  }
  if (Given(command, "--within")) {
    options.within_seconds = PositiveSecondsOption("--within", t.within);
  }
  if (Given(command, "--min-rate")) {
    options.min_rate = RateOption("--min-rate", t.min_rate);
  }
  options.watch = ConvertWatch(command, t);
  if (Given(command, "--max-loss")) {
    options.max_loss_percent = PercentOption("--max-loss", t.max_loss);
  }
  options.templates = t.templates;
  if (Given(command, "--template-wait")) {
    // A wait without --templates would have no effect, so it is refused before its value is even
    // looked at.
    if (!t.templates) {
      throw std::invalid_argument("--template-wait is for --templates only");
    }
    options.template_wait_seconds = PositiveSecondsOption("--template-wait", t.template_wait);
  }
  return options;
}

SendOptions ConvertSend(const CLI::App& command, const Texts& t) {
  SendOptions options;
  options.to = EndpointOption("--to", t.to);
  if (Given(command, "--version")) {
    options.version = static_cast<int>(UnsignedOption("--version", t.version, 5, 10));
    // The range 5 to 10 still lets 6, 7 and 8 through. "--version 7" passes the line above and is
    // refused here with a message naming the versions that work.
    if (options.version != 5 && options.version != 9 && options.version != 10) {
      throw std::invalid_argument("--version " + t.version + ": use 5, 9 or 10 (IPFIX)");
    }
  }
  if (Given(command, "--count")) {
    options.count = UnsignedOption("--count", t.count, 1, UINT64_MAX);
  }
  if (Given(command, "--rate")) {
    options.rate = RateOption("--rate", t.rate);
  }
  if (Given(command, "--records")) {
    // The upper bound of 99 is applied before the cast, so narrowing to int loses nothing.
    options.records = static_cast<int>(UnsignedOption("--records", t.records, 1, 99));
  }
  if (Given(command, "--seed")) {
    options.seed = UnsignedOption("--seed", t.seed, 0, UINT64_MAX);
  }
  if (Given(command, "--spread")) {
    // The limit is kept in milliseconds while the option is in seconds, hence the division.
    options.spread_seconds = static_cast<std::uint32_t>(
        UnsignedOption("--spread", t.spread, 0, nf5::kLongestSpreadMs / 1000));
  }
  // A burst of 0 is refused, as at least one datagram has to go out each time.
  if (Given(command, "--burst")) {
    options.burst = UnsignedOption("--burst", t.burst, 1, nf5::kLargestBurst);
  }
  return options;
}

DoctorOptions ConvertDoctor(const CLI::App& command, const Texts& t,
                            std::span<const std::string> local) {
  DoctorOptions options;
  options.port = PortOption("--port", t.port);
  options.bind = BindOption("--bind", t.bind, local);
  if (Given(command, "--seconds")) {
    options.seconds = PositiveSecondsOption("--seconds", t.seconds);
  }
  options.format = t.doctor_format == "json" ? DoctorFormat::kJson : DoctorFormat::kText;
  // Copied directly: doctor has no --interface, and ConvertWatch would ask CLI11 for that
  // unregistered option.
  options.watch = t.watch;
  return options;
}

// Names the command a usage error belongs to. It is empty when parsing failed before CLI11 reached
// a command, as with an unknown option in first place.
std::string ChosenCommand(const CLI::App& app) {
  const auto chosen = app.get_subcommands();
  return chosen.empty() ? std::string() : chosen.front()->get_name();
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> args,
                                   std::span<const std::string> local_ipv4_addresses) {
  CLI::App app("Checks whether NetFlow and IPFIX exports reach this machine.", kProgram);
  app.set_version_flag("--version", kVersionText, "Print the version and exit");
  // Exactly one command: none or two is a parse error, so no more than one parsed() below is true.
  app.require_subcommand(1);
  app.footer("Run 'ambrel COMMAND --help' for a command's options; see also ambrel(1).");
  // CLI11 keeps references to these members and writes to them during parse, so the object has to
  // outlive the parse and must not be moved.
  Texts t;
  const CLI::App* listen = AddListen(app, t);
  const CLI::App* read = AddRead(app, t);
  const CLI::App* check = AddCheck(app, t);
  const CLI::App* send = AddSend(app, t);
  const CLI::App* doctor = AddDoctor(app, t);

  // Catches a mistyped command such as "lisen" with a message that lists the right ones. Arguments
  // starting with a dash, and an empty command line, go on to CLI11, which handles --help,
  // --version and the missing command.
  if (!args.empty() && !args.front().starts_with('-') &&
      std::ranges::find(kCommands, args.front()) == kCommands.end()) {
    return UsageError{"unknown command \"" + args.front() +
                          "\"; the commands are listen, read, check, send and doctor",
                      ""};
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
    // Only the converter of the chosen command runs, so required options of the other commands are
    // not missed.
    if (listen->parsed()) {
      return ConvertListen(*listen, t, local_ipv4_addresses);
    }
    if (read->parsed()) {
      return ConvertRead(*read, t);
    }
    if (check->parsed()) {
      return ConvertCheck(*check, t, local_ipv4_addresses);
    }
    if (send->parsed()) {
      return ConvertSend(*send, t);
    }
    if (doctor->parsed()) {
      return ConvertDoctor(*doctor, t, local_ipv4_addresses);
    }
    return UsageError{"no command given", ""};
  } catch (const CLI::CallForHelp&) {
    // Help and version requests derive from CLI::Error, so their handlers must come before the
    // general one, which would report them as usage errors. help() passes on to a command already
    // parsed, so "listen --help" describes listen.
    return InfoText{app.help()};
  } catch (const CLI::CallForAllHelp&) {
    return InfoText{app.help("", CLI::AppFormatMode::All)};
  } catch (const CLI::CallForVersion&) {
    return InfoText{std::string(kVersionText) + "\n"};
  } catch (const CLI::Error& error) {
    // Covers what CLI11 finds itself, such as unknown options, missing required ones and values
    // outside a list.
    return UsageError{error.what(), ChosenCommand(app)};
  } catch (const std::invalid_argument& error) {
    // Covers what the converters and option_values refuse. CLI::Error is a runtime_error, so the
    // two handlers do not overlap.
    return UsageError{error.what(), ChosenCommand(app)};
  }
}

}  // namespace cli
