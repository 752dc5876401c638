/*
 * Lays out the health figures as text, either a full table or a one-line status. RenderStatsTable
 * builds a total row per address with a row per stream beneath it, hands them to RenderTable, and
 * appends lines on socket loss, buffer size and limits. RenderLiveStatus adds up the stream rows
 * directly. Both take the socket's loss from SocketLosses, so they agree for the same counts.
 */
#include "figures/stats_table.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "figures/figure_text.h"
#include "figures/limit_lines.h"
#include "figures/text_table.h"
#include "netflow/model/exporter_address.h"

namespace figures {
namespace {

std::uint64_t SocketLosses(const SocketCounts& socket) {
  return socket.kernel_drops + socket.too_long + socket.receive_errors;
}

// Cells are matched to these columns by position. ExporterCells fills all thirteen in this order,
// and the socket row relies on lost being the seventh, so moving a column means changing those
// rows as well.
std::vector<TableColumn> Columns() {
  return {{"exporter"},
          {"ver"},
          {"datagrams", Align::kRight},
          {"records", Align::kRight},
          {"dgram/s", Align::kRight},
          {"rec/s", Align::kRight},
          {"lost", Align::kRight},
          {"bad", Align::kRight},
          {"restarts", Align::kRight},
          {"clock", Align::kRight},
          {"delay", Align::kRight},
          {"sampling"},
          {"idle"}};
}

// Restarts are kept per export version, while the table has one cell for the whole row.
std::uint64_t Restarts(const ExporterRow& row) {
  std::uint64_t restarts = 0;
  for (const VersionFigures& version : row.versions) {
    restarts += version.restarts;
  }
  return restarts;
}

// The address line names the address; each stream line under it its port and domain.
std::vector<std::string> ExporterCells(const ExporterRow& row, std::string name,
                                       std::int64_t now_ns) {
  // A missing value shows as a dash, which keeps unknown apart from a measured zero.
  auto span = [](const auto& ms, bool with_sign) {
    return ms ? SpanText(*ms, with_sign) : std::string("-");
  };
  return {std::move(name),
          VersionsText(row),
          std::to_string(row.datagrams),
          RecordsText(row),
          RateText(row.datagrams_per_second),
          RateText(row.records_per_second),
          LostText(row),
          std::to_string(row.Malformed()),
          std::to_string(Restarts(row)),
          ClockText(row),
          span(row.export_delay_ms, false),
          SamplingText(row.sampling),
          IdleText(now_ns - row.last_seen_ns)};
}

// The capture test comes first, so a capture file is named as such even if packet_socket is set
// too.
const char* SocketName(const SocketCounts& socket) {
  if (socket.capture_file) {
    return "this capture";
  }
  return socket.packet_socket ? "this packet socket" : "this socket";
}

// The two leading spaces set the stream under its address, as in "  :2055 dom 0".
std::string StreamName(const ExporterRow& stream) {
  return "  :" + std::to_string(stream.exporter.port) + " dom " + std::to_string(stream.domain);
}

// With 3 kernel drops, 1 too long and no receive errors, an ordinary socket gives "this socket
// lost 4 datagrams: 3 kernel drops, 1 too long, 0 receive errors".
std::string SocketLossLine(const SocketCounts& socket) {
  return std::string(SocketName(socket)) + " lost " + std::to_string(SocketLosses(socket)) +
         " datagrams: " + std::to_string(socket.kernel_drops) +
         (socket.packet_socket ? " packet socket drops, " : " kernel drops, ") +
         std::to_string(socket.too_long) + " too long, " + std::to_string(socket.receive_errors) +
         " receive errors\n";
}

}  // namespace

std::string RenderStatsTable(const FiguresSnapshot& snapshot, const SocketCounts& socket) {
  // Idle times are measured to the moment of the snapshot, so rendering it later does not lengthen
  // them.
  const std::int64_t now = snapshot.taken_ns;
  std::vector<std::vector<std::string>> rows;
  // Each group must hold at least one stream, because front() supplies the address for the total
  // row.
  for (const std::span<const ExporterRow> streams : AddressGroups(snapshot.exporters)) {
    rows.push_back(ExporterCells(AddressTotal(streams),
                                 netflow::AddressText(streams.front().exporter.address), now));
    for (const ExporterRow& stream : streams) {
      rows.push_back(ExporterCells(stream, StreamName(stream), now));
    }
  }
  if (snapshot.others.datagrams > 0) {
    // Only the total is given here; RenderTable leaves the other columns blank.
    rows.push_back({"other senders", "", std::to_string(snapshot.others.datagrams)});
  }
  // The socket's own loss goes in the lost column: datagrams this machine did not deliver.
  rows.push_back({SocketName(socket), "", std::to_string(socket.datagrams), "", "", "",
                  std::to_string(SocketLosses(socket))});
  std::string text = RenderTable(Columns(), rows);
  if (SocketLosses(socket) > 0) {
    text += SocketLossLine(socket);
  }
  // A size of zero leaves the line out instead of reporting an empty buffer.
  if (socket.receive_buffer_bytes > 0) {
    text += std::string(SocketName(socket)) +
            "'s receive buffer: " + GroupedText(socket.receive_buffer_bytes) +
            " bytes, as the kernel granted it\n";
  }
  for (const std::string& line : LimitLines(snapshot)) {
    text += line + "\n";
  }
  return text;
}

std::string RenderLiveStatus(const FiguresSnapshot& snapshot, const SocketCounts& socket) {
  double datagrams_per_second = 0;
  double records_per_second = 0;
  std::uint64_t lost = 0;
  for (const ExporterRow& row : snapshot.exporters) {
    datagrams_per_second += row.datagrams_per_second;
    records_per_second += row.records_per_second;
    for (const VersionFigures& version : row.versions) {
      lost += version.lost;
    }
  }
  // Exporters are counted by address, so two streams from one address make one exporter, although
  // the sums above run over both stream rows.
  const std::size_t exporters = AddressGroups(snapshot.exporters).size();
  return RateText(datagrams_per_second) + " datagrams/s, " + RateText(records_per_second) +
         " records/s, " + std::to_string(exporters) +
         (exporters == 1 ? " exporter, " : " exporters, ") + std::to_string(lost) + " lost, " +
         std::to_string(SocketLosses(socket)) + " dropped";
}

}  // namespace figures
