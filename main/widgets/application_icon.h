#pragma once

#include <QIcon>

// The program's icon at 16, 32 and 48 pixels, from the icons resource linked into the program.
QIcon ApplicationIcon();
