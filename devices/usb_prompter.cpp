/*
 * Provides the stand-by prompter of a camera link: boxes go to the debug log and progress calls do
 * nothing.
 */
#include "devices/usb_prompter.h"

#include "core/logtext.h"

#include <QDebug>

DevicePrompter::~DevicePrompter() = default;

namespace
{

class SilentPrompter : public DevicePrompter
{
public:
    Answer ask(const Box& box) override
    {
        qDebug().noquote() << "Device : box not shown:" << logExcerpt(box.title, MaxLoggedTextChars) << "-"
                           << logExcerpt(box.text, MaxLoggedTextChars);
        return Answer::None;
    }
    // The empty answer has result 0, the same as a closed chooser, so nothing is imported or
    // erased.
    CameraMemory::ChooserAnswer chooseMemory(const CameraMemory::ChooserRequest&) override { return {}; }
    void progressOpen(const QString&) override { }
    void progressSet(const QString&, int) override { }
    void progressClose() override { }
};

} // namespace

DevicePrompter* DevicePrompter::silent()
{
    // Shared by all callers and never theirs to delete.
    static SilentPrompter prompter;
    return &prompter;
}
