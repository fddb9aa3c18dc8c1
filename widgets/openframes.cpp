#include "widgets/openframes.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>

namespace
{
// The count beside a window: its child, so deleted with it, and named after
// the window's class (read while the window is whole: by the time children go,
// the window's own class is no longer known).
class FramesBeside : public QObject
{
public:
    explicit FramesBeside(QObject* window)
        : QObject(window)
        , windowClass(window->metaObject()->className())
    {
        setObjectName(QStringLiteral("kvOpenFrames"));
    }
    ~FramesBeside() override { frames.checkAllClosed(windowClass.constData()); }

    OpenFrames frames;
    const QByteArray windowClass;
};
} // namespace

OpenFrames::Scope::Scope(OpenFrames& frames)
    : m_frames(&frames)
{
    m_anywhere.emplace();
    ++m_frames->m_count;
}

OpenFrames::Scope::Scope(OpenFrames* frames)
    : m_frames(frames)
{
    m_anywhere.emplace();
    if (m_frames)
        ++m_frames->m_count;
}

OpenFrames::Scope::~Scope()
{
    m_anywhere.reset();
    if (!m_frames)
        return;
    if (--m_frames->m_count == 0 && m_frames->m_allClosed)
        m_frames->m_allClosed();
}

OpenFrames& OpenFrames::of(QObject* window)
{
    const QList<QObject*> children = window->children();
    for (QObject* child : children)
        if (auto* beside = dynamic_cast<FramesBeside*>(child))
            return beside->frames;
    return (new FramesBeside(window))->frames;
}

void OpenFrames::checkAllClosed(const char* window) const
{
#ifdef KV_CHECK_LIFETIMES
    if (m_count > 0)
        qFatal(
            "%s deleted while %d of its own frames still run: it must go through its deferred close", window, m_count);
#else
    Q_UNUSED(window)
#endif
}

void OpenFrames::checkNoneOpen(const char* what)
{
#ifdef KV_CHECK_LIFETIMES
    if (const int open = openAnywhere(); open > 0)
        qFatal("%s deleted while %d frames of the program still run: the close must be put off", what, open);
#else
    Q_UNUSED(what)
#endif
}
