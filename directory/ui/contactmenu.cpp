/*
 * Runs a menu through a replaceable runner kept in one static; while that is empty, menu.exec()
 * shows it.
 */
#include "directory/ui/contactmenu.h"

#include <QCursor>
#include <QMenu>

namespace ContactMenu
{

namespace
{
Runner& runner()
{
    static Runner r;
    return r;
}
} // namespace

QAction* run(QMenu& menu)
{
    if (runner())
        return runner()(menu);
    return menu.exec(QCursor::pos());
}

void setRunner(Runner r)
{
    runner() = std::move(r);
}

} // namespace ContactMenu
