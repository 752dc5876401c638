/*
 * Turns a snapshot of template streams into table rows whose text is made once, in SetStreams, so
 * that data() only hands out ready cells. A row keeps a key, its cells and, for a template, a
 * pointer into streams_, which is why the rows are rebuilt whenever streams_ is replaced. Row
 * numbers may shift on such a reset; a caller keeps its place by taking KeyOf before it and asking
 * RowOf after it. Ages are counted to the now_ns_ of the last SetStreams and stand still until the
 * next.
 */
#include "main/exporters/templates_model.h"

#include <algorithm>
#include <utility>

#include "figures/figure_text.h"
#include "main/exporters/receive_time_text.h"
#include "main/widgets/qt_text.h"
#include "main/widgets/table_headings.h"
#include "report/template_texts.h"

namespace {

// Divides a refresh interval down to the milliseconds given to SpanText: 60'000'000'000 ns become
// 60'000. The division drops a rest below one millisecond, so 1'999'999 ns give 1.
constexpr std::int64_t kNsPerMs = 1'000'000;

// Indexed by Column, so the order must follow the enum: "Stream" is 0 and "Sampling" is 13. A
// column added to the enum without a text here still compiles and leaves a null pointer at the
// end.
const char* const kHeaders[TemplatesModel::kColumnCount] = {
    "Stream",          "Template",      "Kind",           "State",
    "Fields",          "First seen",    "Last refreshed", "Refresh interval",
    "Records",         "Redefinitions", "Waiting sets",   "Oldest waiting",
    "No size because", "Sampling"};

const char* const kHeaderTips[TemplatesModel::kColumnCount] = {
    "The exporter's address and source port, the export version, and its observation domain "
    "(IPFIX) or source ID (NetFlow v9)",
    "The template id; select a row for its fields",
    "Data template, or options template (records about the exporter, such as its sampling)",
    "Active; withdrawn by the exporter; expired, not sent again within the age limit; evicted by "
    "the template limits; refused, with more fields than a template may have",
    "Fields in the template's definition",
    "When the template first arrived, on this machine's clock",
    "How long ago the exporter last sent the template",
    "Time between the template's two latest arrivals: how often the exporter sends it",
    "Data records decoded with the template",
    "Times the template was defined again with other fields",
    "Data sets held because their template has not arrived; they are decoded when it does",
    "How long the oldest held data set has waited",
    "Why the size column of the template's flows stays empty; empty where they have a size",
    "Where the sampling rate of the flows comes from: the v5 header, an options record (its "
    "template, field and sampler id), the template's own field, sFlow's samples, or nowhere",
};

// The result points into stream.waiting and holds only while that vector is unchanged; nullptr
// means that no held sets are listed for the id.
const netflow::WaitingView* WaitingFor(const netflow::TemplateStreamView& stream,
                                       std::uint16_t id) {
  const auto found = std::find_if(stream.waiting.begin(), stream.waiting.end(),
                                  [id](const auto& waiting) { return waiting.template_id == id; });
  return found != stream.waiting.end() ? &*found : nullptr;
}

// Decides whether held sets need a row of their own. The template's state is not looked at: a
// withdrawn or expired one that is still listed counts too.
bool HasTemplate(const netflow::TemplateStreamView& stream, std::uint16_t id) {
  return std::any_of(stream.templates.begin(), stream.templates.end(),
                     [id](const auto& definition) { return definition.id == id; });
}

}  // namespace

TemplatesModel::TemplatesModel(QObject* parent) : QAbstractTableModel(parent) {}

// Zero stands for a time that is not known and shows as a dash, not as the start of the epoch.
QString TemplatesModel::TimeText(std::int64_t ns) {
  return ns == 0 ? QStringLiteral("-") : receive_times_.At(ns);
}

// The cells are listed by position, in the order of Column; a cell put in or moved here must be
// moved in the enum and the headings as well. Held sets for the same id fill the two waiting
// columns of this row, which stay empty when there are none.
std::vector<QString> TemplatesModel::TemplateCells(const netflow::TemplateStreamView& stream,
                                                   const netflow::TemplateView& definition) {
  const netflow::WaitingView* waiting = WaitingFor(stream, definition.id);
  const bool options = definition.kind == netflow::TemplateKind::kOptions;
  return {FromUtf8(netflow::StreamText(stream.stream)),
          QString::number(definition.id),
          FromUtf8(netflow::TemplateKindName(definition.kind)),
          FromUtf8(netflow::TemplateStateName(definition.state)),
          GroupedNumber(definition.defined_fields),
          TimeText(definition.first_seen_ns),
          definition.last_refreshed_ns == 0 ? QStringLiteral("-")
                                            : AgoText(now_ns_ - definition.last_refreshed_ns),
          definition.refresh_interval_ns
              ? FromUtf8(figures::SpanText(*definition.refresh_interval_ns / kNsPerMs, false))
              : QStringLiteral("-"),
          GroupedNumber(definition.records),
          GroupedNumber(definition.redefinitions),
          waiting != nullptr ? GroupedNumber(waiting->sets) : QString(),
          waiting != nullptr ? AgoText(now_ns_ - waiting->oldest_ns) : QString(),
          FromUtf8(netflow::SizeGapText(definition.size_gap)),
          options ? QString() : FromUtf8(netflow::SamplingText(definition.sampling))};
}

// Without a definition only the stream, the id and the held sets can be told.
std::vector<QString> TemplatesModel::WaitingCells(const netflow::TemplateStreamView& stream,
                                                  const netflow::WaitingView& waiting) const {
  // Sized to all columns up front: those not set below stay empty strings, and data() can index
  // any column of the row.
  std::vector<QString> cells(kColumnCount);
  cells[kStream] = FromUtf8(netflow::StreamText(stream.stream));
  cells[kTemplate] = QString::number(waiting.template_id);
  cells[kKind] = QStringLiteral("-");
  cells[kState] = QStringLiteral("not received");
  cells[kWaitingSets] = GroupedNumber(waiting.sets);
  cells[kOldestWaiting] = AgoText(now_ns_ - waiting.oldest_ns);
  return cells;
}

void TemplatesModel::SetStreams(std::vector<netflow::TemplateStreamView> streams,
                                std::int64_t now_ns) {
  beginResetModel();
  // The streams must be in their final place before the loops: the rows keep the addresses of
  // definitions inside streams_, and pointers taken later than this stay good until the next call.
  streams_ = std::move(streams);
  now_ns_ = now_ns;
  rows_.clear();
  for (const netflow::TemplateStreamView& stream : streams_) {
    for (const netflow::TemplateView& definition : stream.templates) {
      rows_.push_back(
          {{stream.stream, definition.id, false}, &definition, TemplateCells(stream, definition)});
    }
    for (const netflow::WaitingView& waiting : stream.waiting) {
      // Held sets whose template is listed already show in that template's row. With templates 256
      // and 257 and sets waiting for 257 and 300, the stream gets three rows: 256, 257 and a
      // waiting row for 300.
      if (!HasTemplate(stream, waiting.template_id)) {
        rows_.push_back(
            {{stream.stream, waiting.template_id, true}, nullptr, WaitingCells(stream, waiting)});
      }
    }
  }
  endResetModel();
}

// Takes any row number, also the -1 of an invalid index, and gives nullopt when no such row
// exists.
std::optional<TemplatesModel::RowKey> TemplatesModel::KeyOf(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
    return std::nullopt;
  }
  return rows_[static_cast<std::size_t>(row)].key;
}

// The waiting flag is part of the key. A waiting row for id 300 is therefore not found again once
// template 300 has arrived and has a row of its own: the old key gives -1.
int TemplatesModel::RowOf(const RowKey& key) const {
  const auto found =
      std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.key == key; });
  return found != rows_.end() ? static_cast<int>(found - rows_.begin()) : -1;
}

// The pointer leads into streams_ and dangles after the next SetStreams; copy what must last
// longer. A row out of range gives nullptr just as a waiting row does.
const netflow::TemplateView* TemplatesModel::TemplateAt(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < rows_.size()
             ? rows_[static_cast<std::size_t>(row)].definition
             : nullptr;
}

int TemplatesModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows; the same goes for the columns
  // below.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TemplatesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TemplatesModel::data(const QModelIndex& index, int role) const {
  // A valid index has no negative row, so the cast to an unsigned type cannot wrap here.
  if (!index.isValid() || index.column() >= kColumnCount ||
      static_cast<std::size_t>(index.row()) >= rows_.size()) {
    return {};
  }
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return row.cells[static_cast<std::size_t>(index.column())];
    case Qt::TextAlignmentRole: {
      const int column = index.column();
      // Counts, ids and the interval line up on the right; the ages and times stay on the left
      // with the texts.
      const bool number = column == kTemplate || column == kFields || column == kRecords ||
                          column == kRedefinitions || column == kWaitingSets ||
                          column == kRefreshInterval;
      return number ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                    : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
      return {};
  }
}

QVariant TemplatesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // An invalid result means that the heading tables have nothing for this role or orientation; the
  // base class then answers.
  const QVariant heading = HeadingData(kHeaders, kHeaderTips, section, orientation, role);
  return heading.isValid() ? heading : QAbstractTableModel::headerData(section, orientation, role);
}
