#pragma once

#include <functional>

class QAction;
class QMenu;

// Runs a context menu at the mouse cursor and returns the action chosen (null
// for none). Tests replace the runner to choose without a mouse.
namespace ContactMenu
{
QAction* run(QMenu& menu);
using Runner = std::function<QAction*(QMenu&)>;
// An empty runner puts the real menu back.
void setRunner(Runner runner);
} // namespace ContactMenu
