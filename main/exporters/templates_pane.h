#pragma once

#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "netflow/templates/template_view.h"

class QLabel;
class QTableView;
class TemplateFieldsModel;
class TemplatesModel;

// The Exporters view's Templates pane: what is said of the chosen streams' templates, their
// templates and held data sets, and the fields of the template selected. The selected template
// stays selected across refreshes while it is shown.
class TemplatesPane final : public QWidget {
  Q_OBJECT

 public:
  explicit TemplatesPane(QWidget* parent = nullptr);

  // title names what is shown; verdicts are the lines said of those streams.
  void Show(const QString& title, std::vector<netflow::TemplateStreamView> streams,
            std::int64_t now_ns, const QStringList& verdicts);

  QLabel* Title() const { return title_; }
  QLabel* Verdicts() const { return verdicts_; }
  QTableView* Templates() const { return templates_; }
  QTableView* Fields() const { return fields_; }
  TemplatesModel* TemplateRows() const { return template_rows_; }
  TemplateFieldsModel* FieldRows() const { return field_rows_; }

 private:
  void ShowFieldsOfCurrent();

  // Whose fields show, and which, so a refresh that changed nothing leaves the list where it was
  // scrolled. The fields themselves count: IPFIX withdraws an id and sends it again with others.
  struct FieldsShown {
    std::uint16_t template_id = 0;
    netflow::TemplateStream stream;
    std::vector<netflow::TemplateField> fields;
    friend bool operator==(const FieldsShown&, const FieldsShown&) = default;
  };
  std::optional<FieldsShown> fields_shown_;
  bool refreshing_ = false;  // the rows are replaced: the current row comes back after

  QLabel* title_ = nullptr;
  QLabel* verdicts_ = nullptr;
  QTableView* templates_ = nullptr;
  QTableView* fields_ = nullptr;
  TemplatesModel* template_rows_ = nullptr;
  TemplateFieldsModel* field_rows_ = nullptr;
};
