#pragma once

#include <QRect>
#include <QSize>

// Where the case editor puts its form and how it arranges it, by the size of
// the primary screen and of the editor window. Plain rules, so that tests
// check them without a window.
namespace FicheLayout
{

// Screens lower than this get the form inside a scroll area.
constexpr int FormOnEditorMinScreenHeight = 750;

// The primary screen's size in pixels. Tests replace it with
// setPrimaryScreenSizeOverride(); an invalid size goes back to the real screen.
QSize primaryScreenSize();
void setPrimaryScreenSizeOverride(const QSize& size);

// Whether the form goes into a scroll area (screen lower than 750 pixels).
bool formInScrollArea(const QSize& screen);

// Size of the arch pickers when the editor is built: 534 x 219 on a screen of
// at least 1920 x 1080, else 427 x 175.
QSize pickerSizeForScreen(const QSize& screen);

// Spacing of the picture tools' grid for an editor of this size.
int imageToolsSpacing(const QSize& editor);

// The large arrangement needs an editor of at least 1500 x 750.
bool isLargeArrangement(const QSize& editor);

// What the arrangement sets on the analysis tab's right side.
struct Arrangement {
    QSize picker; // both arch pickers
    int analyseRightMargin; // widAnalyseRight's layout margin
    int contextPicturesWidth; // fixed width of widgContextPictures
    QSize photoButton; // fixed size of the four photo buttons
};
Arrangement arrangementFor(const QSize& editor);

// The busy bar over the editor: a third of its width, a twentieth of its
// height, centred (integer arithmetic).
QRect overlayGeometry(const QSize& editor);

} // namespace FicheLayout
