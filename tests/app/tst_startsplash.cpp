// The start's splash stays above every window: it gives way to any other
// window of the program that shows, and comes back with the next message.
#include "app/startsplash.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

class tst_StartSplash : public QObject
{
    Q_OBJECT

    static QWidget* splashWindow()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("startSplash"))
                return top;
        return nullptr;
    }

private slots:
    void givesWayToAWindow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("givesWay");
        QTest::newRow("message box") << 0 << true;
        QTest::newRow("dialog") << 1 << true;
        QTest::newRow("main window") << 2 << true;
        QTest::newRow("popup menu") << 3 << false;
        QTest::newRow("tooltip") << 4 << false;
    }

    void givesWayToAWindow()
    {
        QFETCH(int, kind);
        QFETCH(bool, givesWay);
        StartSplash splash;
        splash.showMessage(QStringLiteral("Démarrage…"));
        QVERIFY(splash.isVisible());
        QVERIFY(splashWindow() && splashWindow()->isVisible());

        std::unique_ptr<QWidget> other;
        switch (kind) {
        case 0:
            other = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Titre"), QStringLiteral("Texte"));
            break;
        case 1:
            other = std::make_unique<QDialog>();
            break;
        case 2:
            other = std::make_unique<QMainWindow>();
            break;
        case 3: {
            auto menu = std::make_unique<QMenu>();
            menu->addAction(QStringLiteral("Action"));
            other = std::move(menu);
            break;
        }
        default:
            other = std::make_unique<QLabel>(QStringLiteral("Bulle"), nullptr, Qt::ToolTip);
            break;
        }
        other->show();
        QCOMPARE(splash.isVisible(), !givesWay);
        other->hide();

        // The next message brings it back.
        splash.showMessage(QStringLiteral("Connexion au cloud…"));
        QVERIFY(splash.isVisible());
        splash.close();
        QVERIFY(!splash.isVisible());
        QVERIFY(!splashWindow());
        // Gone: a window shown now meets nothing.
        other->show();
        QVERIFY(!splash.isVisible());
    }

    // The splash is a window of the program that takes the focus (window
    // managers keep a splash-type window out of it), so that the person can
    // close it: that asks for the program's close, and the splash stays
    // until the close comes.
    void closingAsksForTheProgramsClose()
    {
        StartSplash splash;
        QSignalSpy asked(&splash, &StartSplash::closeRequested);
        splash.showMessage(QStringLiteral("Connexion au cloud…"));
        QWidget* window = splashWindow();
        QVERIFY(window);
        QVERIFY(window->windowType() != Qt::SplashScreen);
        QVERIFY(!window->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(!(window->windowFlags() & Qt::WindowDoesNotAcceptFocus));
        QVERIFY(QTest::qWaitForWindowActive(window));

        QVERIFY(!window->close());
        QTRY_COMPARE(asked.count(), 1);
        QVERIFY(splash.isVisible());
        QVERIFY(!window->close());
        QTRY_COMPARE(asked.count(), 2);

        splash.close();
        QVERIFY(!splashWindow());
        QCOMPARE(asked.count(), 2);
    }
};

QTEST_MAIN(tst_StartSplash)
#include "tst_startsplash.moc"
