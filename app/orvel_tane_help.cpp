#include "app/orvel_tane.h"

#include "cloud/cloudexchange.h"
#include "cloud/notificationstate.h"
#include "widgets/dialogseams.h"

#include <QAction>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{
// Opens one of the maker's pages; the site is a setting, so anything but a web
// address is refused with a log line.
void openHelpPage(const QUrl& url)
{
    if (HelpPages::isOpenable(url))
        DialogSeams::openUrl(url);
    else
        qWarning() << "Help : page not opened, not a web address:" << url.toString();
}
} // namespace

void Orvel_Tane::connectHelpMenu(QMenu* menu)
{
    const QList<QAction*> entries = menu->actions();
    if (entries.size() < 4)
        return;
    connect(entries.at(0), &QAction::triggered, this, [this] { openHelpPage(HelpPages::faq(helpSuffix)); });
    connect(entries.at(1), &QAction::triggered, this, [this] { openHelpPage(HelpPages::tutorials(helpSuffix)); });
    connect(entries.at(2), &QAction::triggered, this, &Orvel_Tane::onShowChangelogs);
    // The notifications open from the last entry once their dialog is in.
    logMissingComponent("help menu notifications");
}

// The change log of the published versions, newest first as the cloud gives them.
void Orvel_Tane::onShowChangelogs()
{
    qDebug() << "Show changelog list";
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("changelogDialog"));
    dialog->setWindowTitle(tr("Mises à jour Kelvorante"));
    dialog->setFixedSize(750, 450);
    dialog->setWindowIcon(windowIcon());
    auto* layout = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    auto* content = new QWidget(scroll);
    auto* contentLayout = new QVBoxLayout(content);
    const QList<ChangelogEntry> entries = CloudExchange(mSqlTools).getChangelogs();
    qDebug() << "Changelog entries :" << entries.size();
    for (int i = 0; i < entries.size(); ++i) {
        contentLayout->addWidget(new QLabel(QString::number(entries.at(i).version, 'g', 6), content));
        auto* text = new QLabel(entries.at(i).content, content);
        text->setWordWrap(true);
        contentLayout->addWidget(text);
        if (i + 1 < entries.size()) {
            auto* line = new QFrame(content);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            contentLayout->addWidget(line);
        }
    }
    contentLayout->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll);
    dialog->exec();
    dialog->deleteLater();
}
