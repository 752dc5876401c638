/*
 * Polls a figures callback on a timer and shows the result in a table, with limit and verdict
 * labels under it and a templates pane below. An accepted poll runs in a fixed order: note the
 * selection, replace the model's rows, select the same identities again, then ask for the
 * templates as of the same moment. figures_taken_ns_ ties the two reads together, so template ages
 * count to the time of the figures shown. refreshing_ mutes the table's row-change signal while
 * rows are swapped; outside a refresh, a change of row redraws the pane from the templates last
 * read.
 */
#include "main/exporters/exporters_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <span>
#include <utility>

#include "figures/limit_lines.h"
#include "main/exporters/exporters_model.h"
#include "main/exporters/templates_pane.h"
#include "netflow/templates/template_verdicts.h"

namespace {

constexpr int kRefreshMs = 1000;
constexpr int kTemplatesRetryMs = 100;

// One line per finding, worst first, each a sentence.
QStringList VerdictLines(std::span<const netflow::TemplateStreamView> streams,
                         std::int64_t now_ns) {
  QStringList lines;
  for (const netflow::TemplateVerdict& verdict : netflow::JudgeTemplates(streams, now_ns)) {
    lines += QString::fromStdString(verdict.text) + u'.';
  }
  return lines;
}

}  // namespace

ExportersWindow::ExportersWindow(FiguresSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source)) {
  setWindowTitle(QStringLiteral("Exporters"));
  model_ = new ExportersModel(this);
  table_ = new QTableView(this);
  table_->setModel(model_);
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // address order until a header is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // The filter sees a key press before the table does; left to itself, the view would answer the
  // copy key with the current cell's text only.
  table_->installEventFilter(this);
  connect(table_, &QTableView::activated, model_,
          [this](const QModelIndex& index) { model_->ToggleStreams(index.row()); });
  // Replacing the rows can move the current row too. Those moves are skipped, as ReadTemplates
  // draws the pane later in the same refresh, once it has read.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!refreshing_) {
      ShowTemplates();
    }
  });
  auto* splitter = new QSplitter(Qt::Vertical, this);
  auto* figures = new QWidget(splitter);
  auto* figures_layout = new QVBoxLayout(figures);
  figures_layout->setContentsMargins(0, 0, 0, 0);
  figures_layout->addWidget(table_);
  // What the limits on a sender's state dropped, under the table; hidden while nothing was.
  limits_ = new QLabel(this);
  limits_->hide();
  figures_layout->addWidget(limits_);
  verdicts_ = new QLabel(this);
  verdicts_->setWordWrap(true);
  verdicts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  verdicts_->hide();
  figures_layout->addWidget(verdicts_);
  templates_ = new TemplatesPane(splitter);
  splitter->addWidget(figures);
  splitter->addWidget(templates_);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  resize(1000, 720);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &ExportersWindow::Refresh);
  timer_->start(kRefreshMs);
  // Fills the table before the first tick. No templates source is set yet, so ReadTemplates
  // returns at once.
  Refresh();
}

void ExportersWindow::Refresh() {
  const ExportersFigures figures = source_();
  // One last read after the capture ended, then the figures stand as they were at its end.
  if (!figures.capture_running && !last_seen_running_) {
    return;
  }
  last_seen_running_ = figures.capture_running;
  figures_taken_ns_ = figures.snapshot.taken_ns;
  // Taken before SetFigures, since row numbers may stand for other exporters afterwards; the
  // identities stay the same.
  const QStringList selected = SelectedExporters();
  refreshing_ = true;
  model_->SetFigures(figures.snapshot, figures.socket);
  Select(selected);
  refreshing_ = false;
  ReadTemplates();
  QStringList limit_lines;
  for (const std::string& line : figures::LimitLines(figures.snapshot)) {
    limit_lines += QString::fromStdString(line);
  }
  limits_->setText(limit_lines.join(u'\n'));
  limits_->setVisible(!limit_lines.isEmpty());
  table_->resizeColumnsToContents();
}

void ExportersWindow::SetTemplatesSource(TemplatesSource source) {
  templates_source_ = std::move(source);
  // Reads at once, so that the templates need not wait for the next tick, which after the end of a
  // capture would return before reading them.
  ReadTemplates();
}

void ExportersWindow::ReadTemplates() {
  if (!templates_source_) {
    return;
  }
  std::optional<std::vector<netflow::TemplateStreamView>> views =
      templates_source_(figures_taken_ns_);
  if (!views) {  // the listener is decoding: what shows stays a moment longer
    // The flag keeps one retry pending at most, even if further refreshes fail meanwhile. The
    // lambda clears it before reading, so another failure can schedule the next try. With this
    // window as its context, the timer does not call into a destroyed window.
    if (!templates_retry_) {
      templates_retry_ = true;
      QTimer::singleShot(kTemplatesRetryMs, this, [this] {
        templates_retry_ = false;
        ReadTemplates();
      });
    }
    return;
  }
  template_views_ = std::move(*views);
  // Judges the streams of every exporter for the label under the table; ShowTemplates judges the
  // chosen ones again for the pane.
  const QStringList verdicts = VerdictLines(template_views_, figures_taken_ns_);
  verdicts_->setText(verdicts.join(u'\n'));
  verdicts_->setVisible(!verdicts.isEmpty());
  ShowTemplates();
}

void ExportersWindow::ShowTemplates() {
  QModelIndex current = table_->selectionModel()->currentIndex();
  // The current row can lie outside the selection, for example after a Ctrl+click that deselects
  // it. The first selected row then stands in, and with nothing selected the index is invalid and
  // its row is -1.
  if (!table_->selectionModel()->isRowSelected(current.row(), {})) {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    current = rows.isEmpty() ? QModelIndex() : rows.front();
  }
  const std::optional<ExportersModel::RowExporter> chosen = model_->ExporterOf(current.row());
  if (!chosen) {
    templates_->Show(QStringLiteral("Select an exporter or one of its streams for its templates"),
                     {}, figures_taken_ns_, {});
    return;
  }
  const netflow::IpAddress& address = chosen->exporter.address;
  std::vector<netflow::TemplateStreamView> streams;
  for (const netflow::TemplateStreamView& view : template_views_) {
    // A stream row is one stream: the same port and domain; an address row takes them all.
    if (view.stream.exporter.address == address &&
        (!chosen->domain || (view.stream.exporter.port == chosen->exporter.port &&
                             view.stream.domain == *chosen->domain))) {
      streams.push_back(view);
    }
  }
  QString title = QStringLiteral("Templates of %1")
                      .arg(QString::fromStdString(netflow::AddressText(chosen->exporter.address)));
  if (chosen->domain) {
    title += QStringLiteral(", port %1 domain %2").arg(chosen->exporter.port).arg(*chosen->domain);
  }
  // Must come before the call to Show, whose argument moves the streams away.
  const QStringList verdicts = VerdictLines(streams, figures_taken_ns_);
  templates_->Show(title, std::move(streams), figures_taken_ns_, verdicts);
}

void ExportersWindow::FitColumnsAndCentreOn(const QWidget* window) {
  table_->resizeColumnsToContents();
  // The vertical header is hidden, so the width is made up of the frame on both sides, the scroll
  // bar, the columns and the layout's margins. The scroll bar's room is counted even while it is
  // not showing.
  int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < model_->columnCount(); ++column) {
    width += table_->columnWidth(column);
  }
  const QMargins margins = layout()->contentsMargins();
  width += margins.left() + margins.right();
  const QScreen* const shown_on = window != nullptr ? window->screen() : screen();
  if (shown_on != nullptr) {
    width = std::min(width, shown_on->availableGeometry().width());
  }
  resize(width, height());
  if (window == nullptr) {
    return;
  }
  QRect placed = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, frameGeometry().size(),
                                     window->frameGeometry());
  if (shown_on != nullptr) {  // centred as far as the screen allows: every column stays on it
    const QRect screen_area = shown_on->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919, a window 1000
    // wide may start at 920 at most and then ends at 1919. For a window wider than the screen that
    // limit falls below the left edge; the inner max raises it, since std::clamp needs its lower
    // bound not to exceed the upper, and the window starts at the left edge.
    placed.moveLeft(
        std::clamp(placed.left(), screen_area.left(),
                   std::max(screen_area.left(), screen_area.right() - placed.width() + 1)));
    placed.moveTop(
        std::clamp(placed.top(), screen_area.top(),
                   std::max(screen_area.top(), screen_area.bottom() - placed.height() + 1)));
  }
  move(placed.topLeft());
}

QStringList ExportersWindow::SelectedExporters() const {
  QStringList names;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
    names += index.data(ExportersModel::kIdentityRole).toString();
  }
  return names;
}

void ExportersWindow::Select(const QStringList& exporters) {
  QItemSelection selection;
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (exporters.contains(model_->index(row, 0).data(ExportersModel::kIdentityRole).toString())) {
      // Spans every column, because selectedRows() reports a row only when all of it is selected;
      // the next refresh would otherwise lose it.
      selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
    }
  }
  // Identities that are gone match no row and drop out. Only the selection changes here, not the
  // current index, which is why ShowTemplates checks the two against each other.
  table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void ExportersWindow::CopySelectedRows() {
  QList<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
    rows += index.row();
  }
  // The selection model gives rows in no promised order; sorted, the copy reads as the table does.
  std::sort(rows.begin(), rows.end());
  QApplication::clipboard()->setText(model_->Csv(rows));
}

bool ExportersWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopySelectedRows();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
