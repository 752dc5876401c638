#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

#include "figures/figures_snapshot.h"

class ExportersModel;
class QLabel;
class QTableView;
class QTimer;

// What the Exporters window shows: the figures as of now and whether a capture still feeds them.
struct ExportersFigures {
  figures::FiguresSnapshot snapshot;
  figures::SocketCounts socket;
  bool capture_running = false;
};

// A window of its own, not modal: the exporters' figures in a sortable table, refreshed once a
// second while a capture runs and left as they were at its end. Ctrl+C copies the selected rows
// as comma-separated values, header line first.
class ExportersWindow final : public QWidget {
  Q_OBJECT

 public:
  using FiguresSource = std::function<ExportersFigures()>;

  // source runs on the user-interface thread, once a second.
  explicit ExportersWindow(FiguresSource source, QWidget* parent = nullptr);

  QTableView* Table() const { return table_; }
  QLabel* LimitsLabel() const { return limits_; }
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

  FiguresSource source_;
  ExportersModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* limits_ = nullptr;
  QTimer* timer_ = nullptr;
  bool last_seen_running_ = true;  // so the first read always shows
};
