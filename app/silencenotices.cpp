/*
 * Keeps the posted texts with one flag they all share: a state other than Answers sets it, and the
 * next Answers then hands back every text.
 */
#include "app/silencenotices.h"

#include <utility>

bool SilenceNotices::note(const QString& text, SQL_tools::CloudState now)
{
    if (text.isEmpty() || m_texts.contains(text))
        return false;
    m_texts.append(text);
    if (now != SQL_tools::CloudState::Answers)
        m_silenceSeen = true;
    return true;
}

void SilenceNotices::remove(const QString& text)
{
    m_texts.removeAll(text);
    // With no text left the flag is cleared, so an old silence cannot withdraw a notice posted
    // later.
    if (m_texts.isEmpty())
        m_silenceSeen = false;
}

QStringList SilenceNotices::follow(SQL_tools::CloudState now)
{
    if (m_texts.isEmpty())
        return {};
    if (now != SQL_tools::CloudState::Answers) {
        m_silenceSeen = true;
        return {};
    }
    return m_silenceSeen ? takeAll() : QStringList();
}

QStringList SilenceNotices::takeAll()
{
    m_silenceSeen = false;
    return std::exchange(m_texts, {});
}
