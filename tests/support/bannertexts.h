#pragma once

#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QStackedWidget>
#include <QStringList>

// The notices a banner holds now, in its order; pages withdrawn or dismissed
// are left out even before they are deleted.
inline QStringList bannerTexts(const messenger* banner)
{
    QStringList texts;
    const auto* stack = banner ? banner->findChild<QStackedWidget*>(QStringLiteral("stackedWidget")) : nullptr;
    for (int i = 1; stack && i < stack->count(); ++i)
        if (const auto* text = stack->widget(i)->findChild<ScrollText*>())
            texts << text->text();
    return texts;
}
