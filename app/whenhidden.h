#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs then on context, queued (once the code that hides the widget has
// returned), the first time watched hides or is deleted. One call, one run;
// nothing runs once context has gone. GUI thread.
void whenHidden(QWidget* watched, QObject* context, std::function<void()> then);
