#pragma once

#include <QUrl>

#include <functional>

// The desktop's opener for a web page, a file or a folder, never waited for.
// Where the desktop opens things through a program (xdg-open on Linux
// desktops), that program runs on its own and its exit status tells whether
// something took the URL: it starts as soon as asked, whatever happens next,
// so starting it says nothing. Elsewhere the desktop's own answer is taken.
// told, when given, is called once on the GUI thread with that outcome, after
// this function has returned. Called through DialogSeams::openUrl, which tests
// stand in for.
void runDesktopOpener(const QUrl& url, std::function<void(bool opened)> told);
