#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

#include "figures/figures_snapshot.h"
#include "main/exporters/receive_time_text.h"
#include "netflow/model/exporter_address.h"

// One row per exporter address of a figures snapshot, its streams' figures summed; an opened
// address shows a row per stream (port and domain) under it. Then the row "this socket" with the
// receiving socket's own losses. Sorting orders the address rows by a column's value (numbers as
// numbers), each opened address keeping its streams under it; the socket row stays last. The data
// role Qt::UserRole gives a cell's sort value. Counts are shown grouped as the locale groups them,
// times as the log writes them; every heading has a tooltip saying what its figure means.
class ExportersModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    kExporter,
    kDatagrams,
    kRecords,
    kDatagramsPerSecond,
    kRecordsPerSecond,
    kFirstSeen,
    kLastSeen,
    kVersions,
    kLost,
    kRestarts,
    kClockOffset,
    kExportDelay,
    kSampling,
    kMalformed,
    // The receiving socket's own losses, which no exporter can be charged with: filled in the
    // row "this socket" only.
    kKernelDrops,
    kTooLong,
    kReceiveErrors,
    kColumnCount
  };

  // A cell's text without the locale's digit grouping, as the comma-separated copy takes it.
  static constexpr int kPlainTextRole = Qt::UserRole + 1;
  // What the row stands for, the same in every column and from one refresh to the next: an
  // address, a stream of an address (its port and domain), or the socket.
  static constexpr int kIdentityRole = Qt::UserRole + 2;

  explicit ExportersModel(QObject* parent = nullptr);

  // Replaces every row, keeping the chosen sort order and the opened addresses.
  void SetFigures(const figures::FiguresSnapshot& snapshot, const figures::SocketCounts& socket);
  // Opens the address of the given row to its streams, or closes it; other rows do nothing.
  void ToggleStreams(int row);
  bool IsStreamRow(int row) const;

  // What an exporter or stream row stands for: the exporter's address, and a stream row's port
  // (in `exporter`) and domain.
  struct RowExporter {
    netflow::ExporterAddress exporter;
    std::optional<std::uint32_t> domain;  // none: every stream of the address, whatever the port
  };
  std::optional<RowExporter> ExporterOf(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The header line, then the given rows in the order given, as comma-separated values; fields
  // with a comma, a quote or a line break are quoted. Every line ends with "\n".
  QString Csv(const QList<int>& rows) const;

  struct Cell {
    QString text;
    QVariant key;     // what sorting compares
    QString plain{};  // the text without digit grouping, where it differs
  };
  using Row = std::vector<Cell>;

 private:
  // The rows of one exporter address.
  struct Group {
    Row total;
    std::vector<Row> streams;
    QString identity;                      // the address
    std::vector<QString> stream_identity;  // address, port and domain of each stream
    netflow::ExporterAddress exporter;
    std::vector<RowExporter> stream_exporters;  // of the streams, in their order
  };
  void SortRows();
  void ShowRows();

  std::vector<Group> groups_;
  QStringList opened_;                 // addresses whose streams show
  std::vector<const Row*> exporters_;  // the rows shown, in order
  std::vector<bool> stream_rows_;
  std::vector<const QString*> identities_;  // of the rows shown
  std::vector<RowExporter> row_exporters_;  // of the rows shown
  Row socket_;
  int sort_column_ = -1;  // -1: in address order
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  ReceiveTimeText receive_times_;
};
