#pragma once

#include <QStringList>

class QMenuBar;

// Gives each caption an access key: '&' goes before its first letter or digit (A-Z, 0-9, either
// case) that no earlier caption of the list took. A caption with no such character free gets no
// key. "-" stands for a separator and is left as it is; a literal '&' is doubled so that it
// shows. Captions are plain text, without '&' markers of their own.
QStringList WithAccessKeys(const QStringList& captions);

// Applies WithAccessKeys to the bar's menu titles and, menu by menu, to each menu's items and
// submenus. Call once, after the captions are set.
void AssignAccessKeys(QMenuBar* bar);
