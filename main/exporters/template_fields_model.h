#pragma once

#include <QAbstractTableModel>
#include <QVariant>

#include <vector>

#include "netflow/templates/template_view.h"

// The fields of one template in their order: name, NetFlow v9 name, element number with its
// enterprise, length, and whether it is an options template's scope. Unknown elements are listed
// by their numbers, not left out.
class TemplateFieldsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kPosition, kName, kV9Name, kElement, kLength, kScope, kColumnCount };

  explicit TemplateFieldsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetFields(std::vector<netflow::TemplateField> fields);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<netflow::TemplateField> fields_;
};
