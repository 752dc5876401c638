#pragma once

#include <string>

#include "figures/figures_snapshot.h"

namespace figures {

// The `--stats` table: one row per exporter, a row for senders beyond the exporter limit if
// any, and the receiving socket's row; then, if the socket lost datagrams, a line saying how, and
// a line for each limit on a sender's state that dropped anything (LimitLines).
// Fits 100 columns for IPv4 exporters and counts of everyday size.
std::string RenderStatsTable(const FiguresSnapshot& snapshot, const SocketCounts& socket);

// One line for a live display, without a line end: rates, exporters, loss and drops.
std::string RenderLiveStatus(const FiguresSnapshot& snapshot, const SocketCounts& socket);

}  // namespace figures
