/*
 * Makes placeholder text fainter than typed text wherever a palette gives both the same colour.
 * keepPlaceholdersFaint installs one event filter on the application, and the filter calls
 * fadePlaceholder for input widgets as they are polished or change palette.
 */
#include "widgets/placeholdercolour.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace
{

bool drawsPlaceholder(QObject* object)
{
    return qobject_cast<QLineEdit*>(object) || qobject_cast<QTextEdit*>(object) || qobject_cast<QPlainTextEdit*>(object)
        || qobject_cast<QComboBox*>(object);
}

class PlaceholderWatcher : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A style sheet sets the palette as the widget is polished, and again
        // (a palette change) whenever a sheet above it changes.
        const QEvent::Type type = event->type();
        if ((type == QEvent::Polish || type == QEvent::PaletteChange) && watched->isWidgetType()
            && drawsPlaceholder(watched))
            fadePlaceholder(static_cast<QWidget*>(watched));
        // The event is only observed: returning false lets it go on to the widget.
        return false;
    }
};

} // namespace

void fadePlaceholder(QWidget* widget)
{
    QPalette palette = widget->palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        QColor text = palette.color(group, QPalette::Text);
        // A group whose placeholder already differs is left alone, so a colour is not halved
        // twice: black at alpha 255 gives 127 once, and the next call skips it.
        if (palette.color(group, QPalette::PlaceholderText) != text)
            continue;
        text.setAlpha(text.alpha() / 2);
        palette.setColor(group, QPalette::PlaceholderText, text);
        changed = true;
    }
    // The palette change this makes finds the placeholder faint already.
    if (changed)
        widget->setPalette(palette);
}

void keepPlaceholdersFaint()
{
    static QPointer<PlaceholderWatcher> watcher;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application nothing is installed and a later call can try again. The watcher is
    // the application's child, so the pointer clears itself when the application goes.
    if (!app || watcher)
        return;
    watcher = new PlaceholderWatcher(app);
    app->installEventFilter(watcher);
}
