#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line/address_prefix.h"

// What each ambrel command was asked to do, as parsed from its command line. Plain values: the
// commands run from these and nothing else.
namespace cli {

enum class OutputFormat { kText, kCsv, kJson };
enum class TimeMode { kLocale, kIso, kUtc };

// Where and how report lines are written.
struct OutputOptions {
  bool flows = false;  // one line per flow record instead of one per datagram
  OutputFormat format = OutputFormat::kText;
  TimeMode time = TimeMode::kLocale;
  bool all_fields = false;  // JSON flow lines: every field, unknown ones in hex
  std::string file = "-";   // "-": standard output
  bool crlf = false;        // CR LF line ends instead of LF
};

// An IPv4 address in dotted-quad form and a port.
struct Endpoint {
  std::string address;
  std::uint16_t port = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// A --forward destination as typed: a host name or address literal, resolved when listen starts.
struct ForwardTarget {
  std::string host;  // IPv6 literals without their brackets
  std::uint16_t port = 0;
  std::optional<AddressPrefix> from;  // only datagrams from these exporters
  std::string text;                   // as typed, for messages
  friend bool operator==(const ForwardTarget&, const ForwardTarget&) = default;
};

inline constexpr std::uint16_t kDefaultListenPort = 2048;
inline constexpr const char* kAnyAddress = "0.0.0.0";
inline constexpr const char* kLoopbackAddress = "127.0.0.1";

// Whether the port is watched through packet sockets instead of bound, and where.
struct WatchOptions {
  bool watch = false;
  std::string interface_name;  // empty: every interface
};

struct ListenOptions {
  std::uint16_t port = kDefaultListenPort;
  std::string bind = kAnyAddress;
  OutputOptions output;
  std::optional<std::uint64_t> count;       // stop after this many datagrams
  std::optional<double> duration_seconds;   // stop after this long
  std::optional<double> stats_seconds;      // per-exporter figures every so often
  std::optional<Endpoint> metrics;          // Prometheus endpoint
  std::optional<int> receive_buffer_bytes;  // asked of the kernel; none: the capture's default
  bool line_buffered = false;               // one write per datagram, also to a pipe or file
  std::vector<ForwardTarget> forward;       // each datagram's copies go there
  bool forward_from_source = false;         // copies carry the exporter's address
  bool templates = false;                   // each stream's templates at the end (and with --stats)
  WatchOptions watch;
};

struct ReadOptions {
  std::string file;                   // pcap or pcapng; "-": standard input
  std::optional<std::uint16_t> port;  // destination port to select; none: every UDP datagram
  OutputOptions output;
  bool stats = false;      // per-exporter figures at the end, as of the capture's last frame
  bool templates = false;  // each stream's templates at the end, as of the last frame
};

struct CheckOptions {
  std::uint16_t port = 0;
  std::string bind = kAnyAddress;
  std::optional<std::string> from;  // count only datagrams from this sender
  double within_seconds = 10;
  std::optional<double> min_rate;          // datagrams per second below which the check warns
  std::optional<double> max_loss_percent;  // loss by sequence numbers above which it warns
  bool templates = false;                  // judge the templates: warn when data waits for one
  double template_wait_seconds = 30;       // with templates: critical when data waited this long
  WatchOptions watch;
};

struct SendOptions {
  Endpoint to;
  int version = 5;  // 5, 9 or 10 (IPFIX)
  std::uint64_t count = 10;
  double rate = 10;                   // datagrams per second; 0: as fast as possible
  int records = 30;                   // flow records per datagram
  std::uint64_t seed = 1;             // the same seed sends the same flows
  std::uint32_t spread_seconds = 60;  // flow starts lie this far back at most
  std::uint64_t burst = 1;            // datagrams sent back to back
};

enum class DoctorFormat { kText, kJson };

struct DoctorOptions {
  std::uint16_t port = 0;
  std::string bind = kAnyAddress;
  double seconds = 10;
  DoctorFormat format = DoctorFormat::kText;
  bool watch = false;  // through packet sockets only, binding nothing: another program holds it
};

}  // namespace cli
