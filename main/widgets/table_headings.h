#pragma once

#include <QVariant>

#include <span>

// The heading text (Qt::DisplayRole) or tooltip (Qt::ToolTipRole) of a table's column from the
// tables of both; an invalid value for any other section, orientation or role.
QVariant HeadingData(std::span<const char* const> headings, std::span<const char* const> tips,
                     int section, Qt::Orientation orientation, int role);
