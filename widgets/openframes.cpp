#include "widgets/openframes.h"

#include <QtGlobal>

OpenFrames::Scope::Scope(OpenFrames& frames)
    : m_frames(&frames)
{
    ++m_frames->m_count;
}

OpenFrames::Scope::Scope(OpenFrames* frames)
    : m_frames(frames)
{
    if (m_frames)
        ++m_frames->m_count;
}

OpenFrames::Scope::~Scope()
{
    if (!m_frames)
        return;
    if (--m_frames->m_count == 0 && m_frames->m_allClosed)
        m_frames->m_allClosed();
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
