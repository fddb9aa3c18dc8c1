#include "app/orvel_tane.h"

#include "cloud/cloudexchange.h"
#include "cloud/notificationstate.h"
#include "core/constants.h"
#include "core/logtext.h"
#include "core/ownevents.h"
#include "store/cloudroad.h"
#include "store/utilisateur.h"
#include "ui_orvel_tane.h"
#include "widgets/darkstyle.h"
#include "widgets/dialogseams.h"
#include "widgets/qmessageboxx.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <type_traits>

namespace
{
// The grey look of the help dialogs, with the program's white logo as their icon.
void setDarkDialogLook(QDialog* dialog)
{
    static const QString DarkDialogStyle = darkPanelStyle() + darkButtonStyle();
    dialog->setStyleSheet(DarkDialogStyle);
    dialog->setWindowIcon(QIcon(QString::fromLatin1(qmessageboxx::IconPath)));
}

// Opens one of the maker's pages; the site is a setting, so anything but a web
// address is refused with a log line.
void openHelpPage(const QUrl& url)
{
    if (HelpPages::isOpenable(url))
        DialogSeams::openUrl(url);
    else
        qWarning() << "Help : page not opened, not a web address:" << logExcerpt(url.toString());
}

// A fixed-size dialog holding one scroll area; entries go into the returned
// content widget, which the dialog shows once filled (showScrolledList).
QWidget* makeScrolledList(QWidget* parent, QDialog*& dialog, const QString& name, const QString& title, QSize size)
{
    dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setFixedSize(size);
    setDarkDialogLook(dialog);
    auto* layout = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(scroll);
    return new QWidget(scroll);
}

void showScrolledList(QDialog* dialog, QWidget* content)
{
    dialog->findChild<QScrollArea*>()->setWidget(content);
    dialog->exec();
    dialog->deleteLater();
}

// Reads one of the help lists on the cloud as a road of its own (a second
// opening while it waits starts nothing); false when the list was not read,
// which is told unless the program closes.
template <typename Read>
bool readHelpList(QWidget* window, SQL_tools* tools, const QString& road, const QString& barText,
    const QString& notRead, Read read, std::invoke_result_t<Read>* list)
{
    CloudRoad::Options options;
    options.barText = barText;
    const auto result = CloudRoad::run(tools, road, std::move(read), options);
    if (result.done()) {
        *list = result.value;
        return true;
    }
    // The window refused the close that gave the road up while the bar was
    // shown: it is asked again now that the road has left.
    if (result.outcome == CloudRoad::Outcome::Abandoned)
        QMetaObject::invokeMethod(
            window, [window] { window->close(); }, Qt::QueuedConnection);
    const QString told = CloudRoad::failureText(
        result.outcome, notRead, Orvel_Tane::tr("Vous pourrez réessayer depuis le menu d'aide."));
    if (!told.isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(Orvel_Tane::tr("Cloud non joint"));
        box.setText(told);
        box.exec();
    }
    return false;
}

// The sunken line between two entries.
QFrame* entrySeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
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
    connect(entries.at(3), &QAction::triggered, this, &Orvel_Tane::onShowNotifications);
}

// The change log of the published versions, newest first as the cloud gives them.
void Orvel_Tane::onShowChangelogs()
{
    qDebug() << "Show changelog list";
    SQL_tools* tools = mSqlTools;
    QList<ChangelogEntry> entries;
    if (!readHelpList(
            this, tools, QStringLiteral("help-changelog"), tr("Lecture du journal des versions…"),
            tr("le journal des versions n'a pas été lu"), [tools] { return CloudExchange(tools).getChangelogs(); },
            &entries))
        return;
    QDialog* dialog = nullptr;
    QWidget* content = makeScrolledList(
        this, dialog, QStringLiteral("changelogDialog"), tr("Mises à jour Kelvorante"), QSize(750, 450));
    auto* contentLayout = new QVBoxLayout(content);
    qDebug() << "Changelog entries :" << entries.size();
    for (int i = 0; i < entries.size(); ++i) {
        contentLayout->addWidget(new QLabel(QString::number(entries.at(i).version, 'g', 6), content));
        auto* text = new QLabel(entries.at(i).content, content);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        contentLayout->addWidget(text);
        if (i + 1 < entries.size())
            contentLayout->addWidget(entrySeparator(content));
    }
    contentLayout->addStretch();
    showScrolledList(dialog, content);
    setIconNotificationOnCloud(0);
}

// The help button's picture, with the count of new notifications in a red disc.
void Orvel_Tane::setIconNotificationOnCloud(int nbNotification)
{
    const QImage help(QStringLiteral(":/Icon/icon/help.png"));
    ui->qtbHelp->setIcon(QIcon(QPixmap::fromImage(HelpBadges::withCount(help, nbNotification))));
}

// Every notification of the maker, with its page; the list read marks them
// seen, as of the opening.
void Orvel_Tane::onShowNotifications()
{
    qDebug() << "Show notification list";
    const QDateTime opened = QDateTime::currentDateTimeUtc();
    const uint idCloudUser = mUtilisateur->idCloud;
    SQL_tools* tools = mSqlTools;
    QList<NotificationEntry> entries;
    if (!readHelpList(
            this, tools, QStringLiteral("help-notifications"), tr("Lecture des notifications…"),
            tr("les notifications n'ont pas été lues"), [tools] { return CloudExchange(tools).getNotifications(); },
            &entries))
        return;
    NotificationStateFile(dbPath, idCloudUser).setLastSeen(opened);
    QDialog* dialog = nullptr;
    QWidget* content = makeScrolledList(
        this, dialog, QStringLiteral("notificationsDialog"), tr("Notifications Kelvorante"), QSize(500, 300));
    auto* grid = new QGridLayout(content);
    qDebug() << "Notifications :" << entries.size();
    for (int k = 0; k < entries.size(); ++k) {
        const NotificationEntry& entry = entries.at(k);
        const int r = 4 * k;
        auto* icon = new QLabel(content);
        icon->setFixedSize(25, 25);
        icon->setPixmap(QPixmap(NotificationKind::listIcon(entry.type))
                            .scaled(icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        grid->addWidget(icon, r, 0);
        grid->addWidget(new QLabel(NotificationKind::title(entry.type), content), r, 1, 1, 2);
        grid->addWidget(new QLabel(entry.creationDate.toLocalTime().toString(DateFormat), content), r + 1, 0, 1, 3);
        auto* message = new QLabel(entry.message, content);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        grid->addWidget(message, r + 2, 0, 1, 2);
        auto* more = new QPushButton(tr("En savoir plus"), content);
        more->setEnabled(HelpPages::isOpenable(entry.url));
        const QUrl url = entry.url;
        connect(more, &QPushButton::clicked, this, [url] { openHelpPage(url); });
        grid->addWidget(more, r + 2, 2);
        if (k + 1 < entries.size())
            grid->addWidget(entrySeparator(content), r + 3, 0, 1, 3);
    }
    showScrolledList(dialog, content);
    setIconNotificationOnCloud(0);
}

// After the login: one pop-up per notification the user has not dismissed for
// good, then the count of new ones on the help button.
void Orvel_Tane::showPendingNotifications(const QList<NotificationEntry>& entries)
{
    NotificationStateFile state(dbPath, mUtilisateur->idCloud);
    const int count = NotificationStateFile::countNew(entries, state.lastSeen());
    for (const NotificationEntry& entry : NotificationStateFile::pending(entries, state.dismissed())) {
        auto* dialog = new QDialog(this);
        dialog->setObjectName(QStringLiteral("notificationPopup"));
        setDarkDialogLook(dialog);
        dialog->setWindowTitle(NotificationKind::title(entry.type));
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(entry.creationDate.toLocalTime().toString(DateFormat), dialog));
        auto* message = new QLabel(entry.message, dialog);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        layout->addWidget(message);
        auto* buttons = new QHBoxLayout;
        auto* never = new QPushButton(tr("Ne plus afficher"), dialog);
        auto* action = new QPushButton(NotificationKind::actionText(entry.type), dialog);
        auto* later = new QPushButton(tr("Plus tard"), dialog);
        never->setObjectName(QStringLiteral("neverButton"));
        later->setObjectName(QStringLiteral("laterButton"));
        action->setObjectName(QStringLiteral("actionButton"));
        action->setEnabled(HelpPages::isOpenable(entry.url));
        buttons->addWidget(never);
        buttons->addWidget(action);
        buttons->addWidget(later);
        layout->addLayout(buttons);
        const QUrl url = entry.url;
        connect(action, &QPushButton::clicked, this, [url] { openHelpPage(url); });
        connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
        const int id = entry.idNotification;
        connect(never, &QPushButton::clicked, dialog, [this, &state, dialog, id] {
            qDebug() << "Disabling notification" << id << "for user" << mUtilisateur->idCloud;
            if (!state.dismiss(id))
                qWarning() << "Notifications : state file not written" << logExcerpt(state.path(), MaxLoggedTextChars);
            dialog->reject();
        });
        KvEvents::runPending();
        dialog->exec();
        dialog->deleteLater();
    }
    setIconNotificationOnCloud(count);
}
