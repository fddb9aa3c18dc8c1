#pragma once

#include "core/notice.h"

// Shows a notice from the logic layer as the program's message box: its
// title and text, one Ok button, the critical icon for an error and no icon
// otherwise. Returns at once for a null notice.
void showNotice(const Notice& notice);
