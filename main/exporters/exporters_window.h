#pragma once

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "figures/figures_snapshot.h"
#include "netflow/templates/template_view.h"

class ExportersModel;
class QLabel;
class QTableView;
class QTimer;
class TemplatesPane;

// What the Exporters window shows: the figures as of now and whether a capture still feeds them.
struct ExportersFigures {
  figures::FiguresSnapshot snapshot;
  figures::SocketCounts socket;
  bool capture_running = false;
};

// A window of its own, not modal: the exporters' figures in a sortable table, refreshed once a
// second while a capture runs and left as they were at its end. Ctrl+C copies the selected rows
// as comma-separated values, header line first. Under the table, the Templates pane shows the
// templates of the exporter or stream selected.
class ExportersWindow final : public QWidget {
  Q_OBJECT

 public:
  using FiguresSource = std::function<ExportersFigures()>;
  // The template state of every stream at the figures' time; nothing when it cannot be read
  // just now.
  using TemplatesSource =
      std::function<std::optional<std::vector<netflow::TemplateStreamView>>(std::int64_t now_ns)>;

  // source runs on the user-interface thread, once a second.
  explicit ExportersWindow(FiguresSource source, QWidget* parent = nullptr);

  QTableView* Table() const { return table_; }
  QLabel* LimitsLabel() const { return limits_; }
  // What is wrong with any exporter's templates, under the table; hidden while nothing is.
  QLabel* TemplateVerdicts() const { return verdicts_; }
  TemplatesPane* Templates() const { return templates_; }
  // source runs on the user-interface thread with each refresh.
  void SetTemplatesSource(TemplatesSource source);
  ExportersModel* Model() const { return model_; }
  // Reads the figures now, as the timer does.
  void Refresh();
  // As wide as every column needs (at most the screen), centred on the given window.
  void FitColumnsAndCentreOn(const QWidget* window);
  void CopySelectedRows();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the selected rows stand for (ExportersModel::kIdentityRole); a refresh selects the same
  // addresses and streams again.
  QStringList SelectedExporters() const;
  void Select(const QStringList& exporters);
  // Reads the template state anew; tried again shortly when it cannot be read just now.
  void ReadTemplates();
  // The templates of the current row's exporter or stream into the pane.
  void ShowTemplates();

  FiguresSource source_;
  ExportersModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* limits_ = nullptr;
  QLabel* verdicts_ = nullptr;
  QTimer* timer_ = nullptr;
  bool last_seen_running_ = true;  // so the first read always shows
  TemplatesSource templates_source_;
  std::vector<netflow::TemplateStreamView> template_views_;  // as last read
  TemplatesPane* templates_ = nullptr;
  std::int64_t figures_taken_ns_ = 0;  // the figures' "now", which the templates' ages count to
  bool refreshing_ = false;            // selection changes of a refresh are not the user's
  bool templates_retry_ = false;       // a read that could not be made is tried again shortly
};
