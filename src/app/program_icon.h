// The program's icon, drawn at any size: an eighth note on the blue of the
// C64 start-up screen.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace resonote::app {

QPixmap programPixmap(int size);
QIcon programIcon();

}  // namespace resonote::app
