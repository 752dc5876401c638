#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "main/exporters/receive_time_text.h"
#include "netflow/templates/template_view.h"

// One row per template of the given streams, then one per template id whose data sets wait for
// a template that has not come. Counts are grouped as the locale groups them, times written as
// the log writes them; every heading has a tooltip.
class TemplatesModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    kStream,
    kTemplate,
    kKind,
    kState,
    kFields,
    kFirstSeen,
    kLastRefreshed,
    kRefreshInterval,
    kRecords,
    kRedefinitions,
    kWaitingSets,
    kOldestWaiting,
    kSizeGap,
    kSampling,
    kColumnCount
  };

  // What a row stands for, across refreshes.
  struct RowKey {
    netflow::TemplateStream stream;
    std::uint16_t template_id = 0;
    bool waiting = false;  // a row of held data sets, not of a template
    friend auto operator<=>(const RowKey&, const RowKey&) = default;
  };

  explicit TemplatesModel(QObject* parent = nullptr);

  // Replaces every row; now_ns is what the ages are counted to.
  void SetStreams(std::vector<netflow::TemplateStreamView> streams, std::int64_t now_ns);
  std::optional<RowKey> KeyOf(int row) const;
  int RowOf(const RowKey& key) const;  // -1: not shown
  // The template of that row, or nullptr for a row of held data sets.
  const netflow::TemplateView* TemplateAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    RowKey key;
    const netflow::TemplateView* definition = nullptr;
    std::vector<QString> cells;
  };
  std::vector<QString> TemplateCells(const netflow::TemplateStreamView& stream,
                                     const netflow::TemplateView& definition);
  std::vector<QString> WaitingCells(const netflow::TemplateStreamView& stream,
                                    const netflow::WaitingView& waiting) const;
  QString TimeText(std::int64_t ns);

  std::vector<netflow::TemplateStreamView> streams_;
  std::vector<Row> rows_;
  std::int64_t now_ns_ = 0;
  ReceiveTimeText receive_times_;
};
