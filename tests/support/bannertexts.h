#pragma once

#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QStackedWidget>
#include <QString>
#include <QStringList>

// The banner's notice when one cloud case's pictures were not received.
inline const QString OneCaseLeftOutNotice
    = QStringLiteral("1 fiche(s) du cloud n'a(ont) pas pu être récupérée(s) : ses(leurs) images n'ont pas été reçues. "
                     "La prochaine actualisation essaiera de nouveau.");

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
