/*
 * Keeps notices as pages of a stacked widget and shows one at a time. Both add methods go through
 * post, which drops the notice when the stack is full, shows the page that already has the same
 * text, or appends a page built by makePage. A post on an empty stack first creates an empty root
 * page at index 0, which is why the loops over notices start or stop at 1. A timer calls
 * messageSwitcher to move to the next notice, and each page carries its type as the object name of
 * its text.
 */
#include "widgets/messenger.h"

#include "ui_messenger.h"
#include "widgets/scrolltext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

messenger::messenger(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::messenger)
    , typeNames { { RootMessages, QStringLiteral("root") }, { NoMessages, QStringLiteral("aucun") },
        { MajMessages, QStringLiteral("maj") }, { FicheTimeMessages, QStringLiteral("ficheTime") },
        { ShadeGuideMessages, QStringLiteral("majTeintier") }, { TransferMessages, QStringLiteral("transfertFiche") },
        { CloudOfflineMessages, QStringLiteral("cloudHorsLigne") } }
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("messenger"));
    ui->setupUi(this);
    resize(643, 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    setStyleSheet(QStringLiteral("QLabel{color: black;}"));
    // No page at first: the first notice creates the root page.
    while (ui->stackedWidget->count() > 0) {
        QWidget* page = ui->stackedWidget->widget(0);
        ui->stackedWidget->removeWidget(page);
        // removeWidget only takes the page out of the stack, so it has to be deleted as well.
        delete page;
    }
    rotationTimer.setInterval(rotationInterval);
    connect(&rotationTimer, &QTimer::timeout, this, &messenger::messageSwitcher);
    // Runs from the start even with nothing to show; messageSwitcher returns early until there is
    // a notice.
    rotationTimer.start();
}

messenger::~messenger()
{
    delete ui;
}

QString messenger::typeName(int numType) const
{
    return typeNames.value(numType);
}

void messenger::addMessage(QString message, int numType)
{
    post(message, numType, Kind::Information);
}

void messenger::addMessageWarning(QString message, int numType)
{
    post(message, numType, Kind::Warning);
}

void messenger::post(const QString& message, int numType, Kind kind)
{
    QStackedWidget* stack = ui->stackedWidget;
    // The count includes the root page: with 50 notices it is 51, and the next one is dropped. As
    // the test comes before the search for an equal text, a repeated notice is then not brought to
    // the front either.
    if (stack->count() > maxMessagePages)
        return;
    if (stack->count() == 0) {
        auto* root = new QLabel(stack);
        root->setObjectName(QStringLiteral("root"));
        // The root page only holds index 0 and takes no room of its own.
        root->setFixedSize(0, 0);
        root->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        stack->addWidget(root);
        stack->setCurrentIndex(0);
    }
    for (int i = 1; i < stack->count(); ++i) {
        QWidget* page = stack->widget(i);
        QLayout* layout = page->layout();
        if (!layout || layout->count() <= 1)
            continue;
        auto* text = page->findChild<ScrollText*>();
        // Only the text is compared: the same words posted with another type or kind show the
        // existing page, with its first type and look.
        if (text && text->text() == message) {
            stack->setCurrentIndex(i);
            rotationTimer.start();
            return;
        }
    }
    stack->setCurrentIndex(stack->addWidget(makePage(message, numType, kind)));
    // Restarting the timer gives the notice just shown a full interval, whatever was left of the
    // previous one.
    rotationTimer.start();
}

QWidget* messenger::makePage(const QString& message, int numType, Kind kind)
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    page->setContentsMargins(0, 0, 0, 0);
    layout->setContentsMargins(0, 0, 0, 0);

    QString iconPath = QStringLiteral(":/Icon/icon/infoMini.png");
    QString style = QStringLiteral("QWidget{ color: white;}");
    if (kind == Kind::Warning) {
        // The time icon is for warnings of type 4 only; an information notice of that type keeps
        // the information icon.
        iconPath
            = numType == 4 ? QStringLiteral(":/Icon/icon/temps_limite.png") : QStringLiteral(":/Icon/icon/warning.png");
        style = QStringLiteral("QWidget{ color: orangered;}");
    }
    auto* icon = new QLabel(page);
    icon->setPixmap(QPixmap(iconPath).scaled(25, 25, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(icon);

    auto* text = new ScrollText(page);
    // pageType reads this name back, so it must stay the type's name for deleteMessagesType to
    // find the page.
    text->setObjectName(typeName(numType));
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    text->setStyleSheet(style);
    text->setText(message);
    layout->addWidget(text);
    return page;
}

QString messenger::pageType(QWidget* page) const
{
    if (auto* text = page->findChild<ScrollText*>())
        return text->objectName();
    // The root page has no ScrollText and answers with its own name, so deleting type 0 removes
    // it.
    return page->objectName();
}

void messenger::messageSwitcher()
{
    QStackedWidget* stack = ui->stackedWidget;
    if (stack->count() < 2)
        return;
    // The last page goes back to 1, past the root: with three notices the order is 1, 2, 3, 1.
    if (stack->currentIndex() == stack->count() - 1)
        stack->setCurrentIndex(1);
    else
        stack->setCurrentIndex(stack->currentIndex() + 1);
}

void messenger::deleteMessages()
{
    QStackedWidget* stack = ui->stackedWidget;
    // The root goes too; the next post creates it again.
    while (stack->count() > 0) {
        QWidget* page = stack->widget(0);
        stack->removeWidget(page);
        page->deleteLater();
    }
}

void messenger::deleteMessagesType(int numType)
{
    QStackedWidget* stack = ui->stackedWidget;
    const QString name = typeName(numType);
    // Goes backwards because a removal shifts the later pages down by one, and a forward loop
    // would skip the page after it.
    for (int i = stack->count() - 1; i >= 0; --i) {
        QWidget* page = stack->widget(i);
        if (pageType(page) == name) {
            stack->removeWidget(page);
            page->deleteLater();
        }
    }
}

void messenger::deleteMessage(QString message)
{
    QStackedWidget* stack = ui->stackedWidget;
    // Stops at 1, so the root page stays even when no notice is left.
    for (int i = stack->count() - 1; i >= 1; --i) {
        QWidget* page = stack->widget(i);
        auto* text = page->findChild<ScrollText*>();
        if (text && text->text() == message) {
            stack->removeWidget(page);
            page->deleteLater();
        }
    }
}

void messenger::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QStackedWidget* stack = ui->stackedWidget;
    // More than two pages means the root and at least two notices. With A, B and C behind the root
    // and A shown, a click takes A out and shows C.
    if (stack->count() > 2) {
        // Hidden, not deleted: it stays a child of the banner.
        stack->removeWidget(stack->currentWidget());
        stack->setCurrentIndex(stack->count() - 1);
        return;
    }
    // At most one notice is left beside the root, and both go. An empty stack starts the loop at
    // -1, so nothing happens.
    for (int i = qMin(stack->count(), 2) - 1; i >= 0; --i) {
        QWidget* page = stack->widget(i);
        stack->removeWidget(page);
        page->deleteLater();
    }
}
