/*
 * Shows Qt's standard edit menu with French labels. Each context menu request builds a new menu,
 * rewrites its action texts in place and then runs it.
 */
#include "widgets/textedit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <memory>

textEdit::textEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

textEdit::~textEdit() = default;

QString textEdit::translatedActionText(const QString& text)
{
    struct Word {
        const char* english;
        QString french;
    };
    const Word words[] = {
        { "Undo", tr("Annuler") },
        { "Redo", tr("Rétablir") },
        { "Cu&t", tr("Couper") },
        { "Copy", tr("Copier") },
        { "Paste", tr("Coller") },
        { "Delete", tr("Supprimer") },
        { "Select All", tr("Tout sélectionner") },
    };
    for (const Word& w : words) {
        const QString english = QString::fromLatin1(w.english);
        // A part match is enough because action texts also carry mnemonics and shortcuts:
        // "&Undo\tCtrl+Z" becomes "&Annuler\tCtrl+Z", with both kept.
        if (text.contains(english, Qt::CaseSensitive)) {
            QString result = text;
            return result.replace(english, w.french, Qt::CaseSensitive);
        }
    }
    return text;
}

void textEdit::translateMenu(QMenu* menu)
{
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions)
        action->setText(translatedActionText(action->text()));
}

void textEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The caller owns the menu Qt creates here; exec blocks until it closes, so the pointer frees
    // it only after use.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (!menu) {
        QTextEdit::contextMenuEvent(event);
        return;
    }
    translateMenu(menu.get());
    menu->exec(event->globalPos());
}
