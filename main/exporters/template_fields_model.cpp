/*
 * Presents the fields of one template as a flat, read-only table, one row per field in the
 * template's own order. SetFields swaps in a whole new list, and data() then works out each cell's
 * text, alignment or tooltip from the stored field when a view asks. Headings and their tooltips
 * come from two arrays indexed by column.
 */
#include "main/exporters/template_fields_model.h"

#include <utility>

#include "main/widgets/qt_text.h"
#include "main/widgets/table_headings.h"
#include "netflow/model/flow_template.h"

namespace {

const char* const kHeaders[TemplateFieldsModel::kColumnCount] = {"#",       "Name",   "v9 name",
                                                                 "Element", "Length", "Scope"};

// Must keep the order of kHeaders. An entry left out would still compile and leave a null pointer
// at the end.
const char* const kHeaderTips[TemplateFieldsModel::kColumnCount] = {
    "The field's place in the template",
    ("The IPFIX name from the IANA registry; elements nobody named by their numbers: "
     "e<id>, or e<enterprise>.<id> for a vendor's"),
    "The NetFlow v9 name (RFC 3954, and the vendors' names for their types), where there is one",
    "The element number, after the enterprise number for a vendor's element (\"9/12235\")",
    "Bytes in each record; \"variable\": the record states the length",
    "Options templates: the scope fields say what the options records are about",
};

QString LengthText(std::uint16_t length) {
  return length == netflow::kVariableLength ? QStringLiteral("variable") : QString::number(length);
}

// Enterprise 0 marks an element without a vendor, shown by its number alone: id 8 gives "8", while
// enterprise 9 with id 12235 gives "9/12235".
QString ElementText(const netflow::TemplateField& field) {
  return field.enterprise == 0 ? QString::number(field.id)
                               : QStringLiteral("%1/%2").arg(field.enterprise).arg(field.id);
}

}  // namespace

void TemplateFieldsModel::SetFields(std::vector<netflow::TemplateField> fields) {
  // The reset brackets the swap, so that views drop their old indexes and selection and ask for
  // the row count again.
  beginResetModel();
  fields_ = std::move(fields);
  endResetModel();
}

int TemplateFieldsModel::rowCount(const QModelIndex& parent) const {
  // Cells have no children; a valid parent therefore gets 0, as Qt expects of a table model.
  return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

int TemplateFieldsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TemplateFieldsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= fields_.size()) {
    return {};
  }
  const netflow::TemplateField& field = fields_[static_cast<std::size_t>(index.row())];
  // Comes before the role check further down, which returns nothing for tooltips; known fields and
  // other columns fall through to it.
  if (role == Qt::ToolTipRole && index.column() == kName && !field.known) {
    return QStringLiteral("An element no registry we know names: listed by its numbers");
  }
  if (role == Qt::TextAlignmentRole) {
    return index.column() == kName || index.column() == kV9Name || index.column() == kScope
               ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
               : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) {
    return {};
  }
  switch (index.column()) {
    case kPosition:
      // Counts from 1 for the reader, while rows count from 0.
      return index.row() + 1;
    case kName:
      return FromUtf8(field.name);
    case kV9Name:
      return FromUtf8(field.v9_name);
    case kElement:
      return ElementText(field);
    case kLength:
      return LengthText(field.length);
    case kScope:
      return field.scope ? QStringLiteral("scope") : QString();
    default:
      return {};
  }
}

QVariant TemplateFieldsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const QVariant heading = HeadingData(kHeaders, kHeaderTips, section, orientation, role);
  // What HeadingData leaves unanswered goes to Qt's default.
  return heading.isValid() ? heading : QAbstractTableModel::headerData(section, orientation, role);
}
