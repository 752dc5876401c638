/*
 * Turns a figures snapshot into a table: a total row per exporter address, its stream rows when
 * opened, and a last row for the socket. SetFigures() builds groups_ with finished cells,
 * SortRows() orders the groups, and ShowRows() flattens them into parallel vectors that data() and
 * ExporterOf() read by row number. Two of those vectors point into groups_, so ShowRows() has to
 * run after groups_ changes and before a row is read. Such changes happen between
 * beginResetModel() and endResetModel(), so views do not keep old indexes.
 */
#include "main/exporters/exporters_model.h"

#include <QPartialOrdering>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "figures/figure_text.h"
#include "main/widgets/qt_text.h"
#include "main/widgets/table_headings.h"
#include "netflow/model/exporter_address.h"

namespace {

// Indexed by column number, so the order has to match the column constants, kHeaderTips and the
// cells in ExporterCells(). A missing entry would compile and leave a null pointer at the end.
const char* const kHeaders[ExportersModel::kColumnCount] = {
    "Exporter",  "Datagrams", "Records",      "Datagrams/s", "Records/s",     "First seen",
    "Last seen", "Versions",  "Lost records", "Restarts",    "Clock offset",  "Export delay",
    "Sampling",  "Malformed", "Kernel drops", "Too long",    "Receive errors"};

// What each figure means and where it comes from, shown over its heading.
const char* const kHeaderTips[ExportersModel::kColumnCount] = {
    "The exporter's IPv4 address, as the datagrams' sender; double-click it for its streams: each "
    "source port with its observation domain or source ID",
    "Datagrams received from the exporter, malformed ones too",
    "Flow records decoded from the exporter's datagrams. \"+\": some IPFIX messages could not be "
    "decoded and are left out; \"?\": none could",
    "Datagrams a second over the last 10 seconds",
    "Records a second over the last 10 seconds",
    "When the first datagram arrived, on this machine's clock",
    "How long ago the latest datagram arrived",
    "The export versions seen: 5 (NetFlow v5), 9 (NetFlow v9), 10 (IPFIX)",
    "Records missing from the exporter's sequence numbers (NetFlow v5, IPFIX); for NetFlow v9, "
    "export packets missing (\"pkt\")",
    "Times the exporter's sequence numbers or uptime started again",
    "The exporter's clock minus this machine's, from the export time in its headers",
    "NetFlow v5: the exporter's uptime at export minus the end of its newest record",
    "NetFlow v5 sampling from the header: 1:N and its mode; \"-\" unsampled",
    "Datagrams too short, of an unknown version or of the wrong length for their header",
    "Datagrams the kernel dropped on this socket because its receive buffer was full; no "
    "exporter can be told from them",
    "Datagrams longer than the receive buffer, dropped whole",
    "Receives on this socket that failed",
};

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

ExportersModel::Cell Count(std::uint64_t value) {
  // Three forms of one number: grouped digits to show, the number itself to sort by, and bare
  // digits for kPlainTextRole, so that grouping marks do not get into the CSV.
  return {GroupedNumber(value), QVariant::fromValue<qulonglong>(value), QString::number(value)};
}

// A figure of milliseconds, or "-" where there is none.
template <typename Ms>
ExportersModel::Cell Milliseconds(const std::string& text, const std::optional<Ms>& ms) {
  // A missing figure leaves the key invalid, which KeyBefore() relies on to place it.
  return {Text(text), ms ? QVariant::fromValue<qlonglong>(*ms) : QVariant()};
}

std::uint64_t Restarts(const figures::ExporterRow& row) {
  std::uint64_t restarts = 0;
  for (const figures::VersionFigures& version : row.versions) {
    restarts += version.restarts;
  }
  return restarts;
}

// Serves as the sort key of the Lost records column; the text shown there comes from
// figures::LostText().
std::uint64_t Lost(const figures::ExporterRow& row) {
  std::uint64_t lost = 0;
  for (const figures::VersionFigures& version : row.versions) {
    lost += version.lost;
  }
  return lost;
}

ExportersModel::Row ExporterCells(const figures::ExporterRow& row, const QString& name,
                                  std::size_t address_rank, std::int64_t now_ns,
                                  const QString& first_seen) {
  // Puts the interval above the two low bits that hold the mode, so rows sort by interval first
  // and mode second: interval 100 with mode 1 gives 401, with mode 2 gives 402. No sampling gives
  // 0 and sorts lowest.
  const std::uint32_t sampling_key =
      row.sampling ? (std::uint32_t{row.sampling->interval} << 2 | row.sampling->mode) : 0;
  return {{name, QVariant::fromValue<qulonglong>(address_rank)},
          Count(row.datagrams),
          {Text(figures::RecordsText(row)), QVariant::fromValue<qulonglong>(row.Records())},
          {Text(figures::RateText(row.datagrams_per_second)), row.datagrams_per_second},
          {Text(figures::RateText(row.records_per_second)), row.records_per_second},
          {first_seen, QVariant::fromValue<qlonglong>(row.first_seen_ns)},
          {AgoText(now_ns - row.last_seen_ns), QVariant::fromValue<qlonglong>(-row.last_seen_ns)},
          {Text(figures::VersionsText(row)), Text(figures::VersionsText(row))},
          {Text(figures::LostText(row)), QVariant::fromValue<qulonglong>(Lost(row))},
          Count(Restarts(row)),
          Milliseconds(figures::ClockText(row), row.clock_offset_ms),
          Milliseconds(row.export_delay_ms ? figures::SpanText(*row.export_delay_ms, false) : "-",
                       row.export_delay_ms),
          {Text(figures::SamplingText(row.sampling)), sampling_key},
          Count(row.Malformed()),
          {},
          {},
          {}};
}

ExportersModel::Row SocketCells(const figures::SocketCounts& socket) {
  // Starts with every cell empty; columns not set below stay blank and have no key.
  ExportersModel::Row row(ExportersModel::kColumnCount);
  // Watching, the counts are the packet socket's, not a socket bound to the port.
  row[ExportersModel::kExporter].text =
      socket.packet_socket ? QStringLiteral("this packet socket") : QStringLiteral("this socket");
  row[ExportersModel::kDatagrams] = Count(socket.datagrams);
  row[ExportersModel::kKernelDrops] = Count(socket.kernel_drops);
  row[ExportersModel::kTooLong] = Count(socket.too_long);
  row[ExportersModel::kReceiveErrors] = Count(socket.receive_errors);
  return row;
}

QString CsvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
      !text.contains(u'\r')) {
    return text;
  }
  QString quoted = text;
  // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
  // too. The field 5" becomes "5""", and a,b becomes "a,b".
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

QString CsvLine(const QStringList& fields) {
  QStringList quoted;
  for (const QString& field : fields) {
    quoted += CsvField(field);
  }
  return quoted.join(u',') + u'\n';
}

// Values without a key (a "-") sort before every value.
bool KeyBefore(const QVariant& a, const QVariant& b) {
  // Two missing keys give false in both directions and so count as equal, which the strict
  // ordering of std::stable_sort needs.
  if (!a.isValid() || !b.isValid()) {
    return !a.isValid() && b.isValid();
  }
  return QVariant::compare(a, b) == QPartialOrdering::Less;
}

}  // namespace

// A socket row with zero counts exists from the start, so data() can serve the last row before the
// first SetFigures().
ExportersModel::ExportersModel(QObject* parent)
    : QAbstractTableModel(parent), socket_(SocketCells(figures::SocketCounts{})) {}

void ExportersModel::SetFigures(const figures::FiguresSnapshot& snapshot,
                                const figures::SocketCounts& socket) {
  // From the clear() below until SortRows() has run, exporters_ and identities_ point at groups
  // that are gone; the reset has to enclose the whole rebuild.
  beginResetModel();
  groups_.clear();
  const auto now = snapshot.taken_ns;
  for (const auto streams : figures::AddressGroups(snapshot.exporters)) {
    // Taken before the group is added, so it counts up from 0 in the order of AddressGroups(). An
    // address's streams share its rank.
    const std::size_t rank = groups_.size();
    const figures::ExporterRow total = figures::AddressTotal(streams);
    const QString address = Text(netflow::AddressText(total.exporter.address));
    Group group{ExporterCells(total, address, rank, now, receive_times_.At(total.first_seen_ns)),
                {},
                address,
                {},
                total.exporter,
                {}};
    for (const figures::ExporterRow& stream : streams) {
      // The leading blanks indent a stream under its exporter. The name leaves out the address, so
      // the identity built below adds it to tell equal ports and domains of two exporters apart.
      const QString name =
          QStringLiteral("  port %1 domain %2").arg(stream.exporter.port).arg(stream.domain);
      group.streams.push_back(
          ExporterCells(stream, name, rank, now, receive_times_.At(stream.first_seen_ns)));
      group.stream_identity.push_back(QStringLiteral("%1 port %2 domain %3")
                                          .arg(address)
                                          .arg(stream.exporter.port)
                                          .arg(stream.domain));
      group.stream_exporters.push_back({stream.exporter, stream.domain});
    }
    groups_.push_back(std::move(group));
  }
  socket_ = SocketCells(socket);
  // Only once groups_ is complete: adding a group could move the others and break the pointers
  // that ShowRows() collects.
  SortRows();
  endResetModel();
}

void ExportersModel::ToggleStreams(int row) {
  // The socket row has the number exporters_.size(), so the range test turns it away as well.
  if (row < 0 || static_cast<std::size_t>(row) >= exporters_.size() || IsStreamRow(row)) {
    return;
  }
  // Opened exporters are remembered by address, not by row, so they stay open when sorting or new
  // figures move them. The text is copied because ShowRows() rebuilds the rows.
  const QString address = (*exporters_[static_cast<std::size_t>(row)])[kExporter].text;
  beginResetModel();
  // removeOne() returns false when the address was not in the list, which means it was closed and
  // is now to be opened.
  if (!opened_.removeOne(address)) {
    opened_ += address;
  }
  ShowRows();
  endResetModel();
}

bool ExportersModel::IsStreamRow(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < stream_rows_.size() &&
         stream_rows_[static_cast<std::size_t>(row)];
}

void ExportersModel::ShowRows() {
  // The four vectors are filled in step, one entry per visible row, so that one row number fits
  // them all. The socket row has no entry in them.
  exporters_.clear();
  stream_rows_.clear();
  identities_.clear();
  row_exporters_.clear();
  for (const Group& group : groups_) {
    exporters_.push_back(&group.total);
    stream_rows_.push_back(false);
    identities_.push_back(&group.identity);
    // No domain marks the total of an address; stream rows carry theirs.
    row_exporters_.push_back({group.exporter, std::nullopt});
    if (!opened_.contains(group.total[kExporter].text)) {
      continue;
    }
    for (std::size_t i = 0; i < group.streams.size(); ++i) {
      exporters_.push_back(&group.streams[i]);
      stream_rows_.push_back(true);
      identities_.push_back(&group.stream_identity[i]);
      row_exporters_.push_back(group.stream_exporters[i]);
    }
  }
}

std::optional<ExportersModel::RowExporter> ExportersModel::ExporterOf(int row) const {
  // The socket row lies behind the last entry and gives nullopt, as no exporter belongs to it.
  if (row < 0 || static_cast<std::size_t>(row) >= row_exporters_.size()) {
    return std::nullopt;
  }
  return row_exporters_[static_cast<std::size_t>(row)];
}

int ExportersModel::rowCount(const QModelIndex& parent) const {
  // One more for the socket row, which is there even without exporters. A valid parent has no
  // rows, as the table is flat.
  return parent.isValid() ? 0 : static_cast<int>(exporters_.size()) + 1;
}

int ExportersModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ExportersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= kColumnCount) {
    return {};
  }
  const std::size_t row = static_cast<std::size_t>(index.row());
  // The row behind the last exporter is the socket's, wherever sorting has put the others.
  const Row& cells = row < exporters_.size() ? *exporters_[row] : socket_;
  const Cell& cell = cells[static_cast<std::size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return cell.text;
    case Qt::UserRole:
      return cell.key;
    case Qt::ToolTipRole:
      return index.column() == kExporter && row < exporters_.size() && !stream_rows_[row]
                 ? QStringLiteral("Double-click to show or hide its streams (port and domain)")
                 : QVariant();
    case kPlainTextRole:
      // Cells without a plain form of their own, such as rates and names, give their display text.
      return cell.plain.isNull() ? cell.text : cell.plain;
    case kIdentityRole:
      return row < identities_.size() ? *identities_[row] : QStringLiteral("this socket");
    case Qt::TextAlignmentRole:
      // Columns that read as text are aligned left; the others are aligned right so that their
      // digits line up.
      return index.column() == kExporter || index.column() == kVersions ||
                     index.column() == kSampling || index.column() == kFirstSeen
                 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                 : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ExportersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Where HeadingData() has no answer, the base class supplies Qt's default.
  const QVariant heading = HeadingData(kHeaders, kHeaderTips, section, orientation, role);
  return heading.isValid() ? heading : QAbstractTableModel::headerData(section, orientation, role);
}

void ExportersModel::sort(int column, Qt::SortOrder order) {
  beginResetModel();
  sort_column_ = column;
  sort_order_ = order;
  SortRows();
  endResetModel();
}

void ExportersModel::SortRows() {
  // Without a usable sort column, -1 included, the rows go by address rank in ascending order.
  const int column = sort_column_ >= 0 && sort_column_ < kColumnCount ? sort_column_ : kExporter;
  const auto at = static_cast<std::size_t>(column);
  const bool descending = sort_column_ >= 0 && sort_order_ == Qt::DescendingOrder;
  // Only whole groups move, compared by their totals; streams stay under their exporter in
  // snapshot order. Descending swaps the arguments instead of negating the result, since a negated
  // test would call equal keys less than each other. Equal keys keep their earlier order: by
  // address after new figures, or as the previous sort left them.
  std::stable_sort(groups_.begin(), groups_.end(), [&](const Group& a, const Group& b) {
    const Row& x = a.total;
    const Row& y = b.total;
    return descending ? KeyBefore(y[at].key, x[at].key) : KeyBefore(x[at].key, y[at].key);
  });
  // Sorting moves the groups' contents between slots, so the row pointers have to be collected
  // again.
  ShowRows();
}

QString ExportersModel::Csv(const QList<int>& rows) const {
  QStringList header;
  for (int column = 0; column < kColumnCount; ++column) {
    header += QString::fromLatin1(kHeaders[column]);
  }
  QString csv = CsvLine(header);
  // Rows come out in the order given, whether totals, streams or the socket row. For a row number
  // outside the table index() is invalid and its fields are empty, which gives a line of 16 commas
  // for the 17 columns.
  for (const int row : rows) {
    QStringList fields;
    for (int column = 0; column < kColumnCount; ++column) {
      fields += data(index(row, column), kPlainTextRole).toString();
    }
    csv += CsvLine(fields);
  }
  return csv;
}
