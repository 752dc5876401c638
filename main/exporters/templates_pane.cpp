/*
 * Shows a table of templates above a table of the selected template's fields. Show replaces the
 * upper rows and puts the selection and scroll position back; ShowFieldsOfCurrent then fills the
 * lower table from the current row. A user's change of row reaches ShowFieldsOfCurrent through the
 * selection model's signal, which refreshing_ holds back while Show is at work.
 */
#include "main/exporters/templates_pane.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

#include "main/exporters/template_fields_model.h"
#include "main/exporters/templates_model.h"

namespace {

// setModel also gives the table its selection model, so a caller may connect to selectionModel()
// only after this returns; setting another model later would replace it and lose the connection.
QTableView* NewTable(QAbstractItemModel* model, QWidget* parent) {
  auto* table = new QTableView(parent);
  table->setModel(model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

}  // namespace

TemplatesPane::TemplatesPane(QWidget* parent) : QWidget(parent) {
  title_ = new QLabel(QStringLiteral("Select an exporter or one of its streams for its templates"),
                      this);
  verdicts_ = new QLabel(this);
  verdicts_->setWordWrap(true);
  verdicts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  verdicts_->hide();
  template_rows_ = new TemplatesModel(this);
  field_rows_ = new TemplateFieldsModel(this);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  templates_ = NewTable(template_rows_, splitter);
  fields_ = NewTable(field_rows_, splitter);
  splitter->addWidget(templates_);
  splitter->addWidget(fields_);
  connect(templates_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!refreshing_) {
      ShowFieldsOfCurrent();
    }
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(title_);
  layout->addWidget(verdicts_);
  layout->addWidget(splitter, 1);
}

void TemplatesPane::Show(const QString& title, std::vector<netflow::TemplateStreamView> streams,
                         std::int64_t now_ns, const QStringList& verdicts) {
  title_->setText(title);
  verdicts_->setText(verdicts.join(u'\n'));
  verdicts_->setVisible(!verdicts.isEmpty());
  // Read before the rows are replaced, since the reset clears the current index. With nothing
  // selected its row is -1 and KeyOf gives nullopt.
  const QModelIndex current = templates_->selectionModel()->currentIndex();
  const std::optional<TemplatesModel::RowKey> selected = template_rows_->KeyOf(current.row());
  // Replacing the rows would scroll back to the top left: the view stays where it was.
  const int across = templates_->horizontalScrollBar()->value();
  const int down = templates_->verticalScrollBar()->value();
  refreshing_ = true;
  template_rows_->SetStreams(std::move(streams), now_ns);
  const int row = selected ? template_rows_->RowOf(*selected) : -1;
  if (row >= 0) {
    // Making a row current would scroll the view to it, even if the user had scrolled away from
    // it.
    templates_->setAutoScroll(false);
    templates_->selectionModel()->setCurrentIndex(
        template_rows_->index(row, std::max(current.column(), 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    templates_->setAutoScroll(true);
  }
  templates_->resizeColumnsToContents();
  // A scroll bar cuts a value to its range, and the range depends on the column widths: they are
  // set first.
  templates_->horizontalScrollBar()->setValue(across);
  templates_->verticalScrollBar()->setValue(down);
  refreshing_ = false;
  // Called even when no row came back, so that the fields of a template no longer shown are
  // cleared.
  ShowFieldsOfCurrent();
}

void TemplatesPane::ShowFieldsOfCurrent() {
  const int row = templates_->selectionModel()->currentIndex().row();
  const netflow::TemplateView* definition = template_rows_->TemplateAt(row);
  std::optional<FieldsShown> shown;
  // A definition proves that the row exists, so KeyOf(row) below has a value. The fields are
  // copied: fields_shown_ must outlive the streams the definition lies in, to be compared after
  // the next refresh.
  if (definition != nullptr) {
    shown = FieldsShown{.template_id = definition->id,
                        .stream = template_rows_->KeyOf(row)->stream,
                        .fields = definition->fields};
  }
  // Two empty values are equal too: going from no template to a waiting row changes nothing.
  if (shown == fields_shown_) {
    return;
  }
  fields_shown_ = shown;
  field_rows_->SetFields(shown ? shown->fields : std::vector<netflow::TemplateField>{});
  fields_->resizeColumnsToContents();
}
