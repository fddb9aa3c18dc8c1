/*
 * Builds parentless FicheButton cards and userButton objects and checks them through their calls,
 * their signals and the child widgets found inside them. A card keeps its id as its accessible
 * description: setId writes the text, id() reads it back and a click sends it with sendId. The
 * compare box is a child with its own checked state, reported through compareToggled, while
 * setAvancement rewrites the card's style sheet and may enable or disable that box. The last test
 * reads an animation from the program's resources, which initTestCase sets up first.
 */
#include "resources/resources.h"
#include "tests/support/shownastyped.h"
#include "widgets/fichebutton.h"
#include "widgets/userbutton.h"

#include <QCheckBox>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestShellButtons : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot before the others, so the resources are in place when
    // loadingAnimationResource opens its ":/" path.
    void initTestCase() { kvInitResources(); }

    void ficheButtonStartsEmpty()
    {
        FicheButton b(true);
        QCOMPARE(b.parent(), nullptr);
        // NoCase is 4294967295, the largest 32-bit unsigned value. A card without an id still
        // sends it when clicked, as checked below, so a receiver of sendId has to expect it.
        QCOMPARE(b.id(), FicheButton::NoCase);
        QCOMPARE(b.accessibleDescription(), QStringLiteral("4294967295"));
        QCOMPARE(b.styleSheet(), QString());
        QVERIFY(!b.isCheckable());
        QVERIFY(!b.isCompareChecked());
        auto* box = b.findChild<QCheckBox*>();
        QCOMPARE(box->text(), QStringLiteral("Comparer"));
        QVERIFY(box->isEnabled());
        // The constructor argument sets whether the compare box starts enabled. The temporary card
        // lives until the end of the statement, which keeps the box pointer valid for the call.
        QVERIFY(!FicheButton(false).findChild<QCheckBox*>()->isEnabled());

        QSignalSpy sent(&b, &FicheButton::sendId);
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().toUInt(), 4294967295u);
    }

    void ficheButtonId()
    {
        FicheButton b(true);
        b.setId(1234);
        QCOMPARE(b.accessibleDescription(), QStringLiteral("1234"));
        QCOMPARE(b.id(), 1234u);
        QSignalSpy sent(&b, &FicheButton::sendId);
        b.click();
        QCOMPARE(sent.first().first().toUInt(), 1234u);
        // Changing the description changes the id, since id() parses that text. Text that is no
        // number gives 0, not NoCase.
        b.setAccessibleDescription(QStringLiteral("abc"));
        QCOMPARE(b.id(), 0u);
    }

    void texts()
    {
        FicheButton b(true);
        b.setHeaderText(QStringLiteral("N° 12"));
        b.setBodyText(QStringLiteral("Dupont Marie\nLabo Sud\n12/03/2026"));
        const QList<QLabel*> labels = b.findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* l : labels)
            texts.append(l->text());
        QVERIFY(texts.contains(QStringLiteral("N° 12")));
        QVERIFY(texts.contains(QStringLiteral("Dupont Marie\nLabo Sud\n12/03/2026")));
    }

    // A patient or company name with markup shows as typed on the card, and the
    // lines after it stay.
    void namesShownAsTyped_data() { markupNameRows(); }
    void namesShownAsTyped()
    {
        QFETCH(QString, name);
        FicheButton b(true);
        const QString header = QStringLiteral("Fiche : 12 ") + name;
        const QString body = QStringLiteral("Patient : ") + name + QStringLiteral(" Marie\nAvec : ") + name
            + QStringLiteral("\nCréée le : 31/03/2021 - 14:05");
        b.setHeaderText(header);
        b.setBodyText(body);
        QStringList shown;
        for (QLabel* l : b.findChildren<QLabel*>()) {
            // The status icon's label has no text here, so it is passed over.
            if (l->text().isEmpty())
                continue;
            QVERIFY2(shownAsTyped(l->textFormat(), l->text()), qPrintable(l->text()));
            shown << l->text();
        }
        // Without this count the loop would also pass on a card that showed no text at all.
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.contains(header));
        QVERIFY(shown.contains(body));
    }

    void stateStyle_data()
    {
        QTest::addColumn<int>("avancement");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("constructedEnabled");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("compareEnabled");
        QTest::newRow("0") << 0 << false << true << "black" << true;
        // At 1 the lock decides the box, whatever the constructor set: built enabled and locked
        // gives disabled, built disabled and unlocked gives enabled. The other rows keep the
        // constructed state: 2 stays disabled although unlocked, 4 stays enabled although locked.
        QTest::newRow("1 locked disables") << 1 << true << true << "grey" << false;
        QTest::newRow("1 unlocked enables") << 1 << false << false << "rgb(1,130,180)" << true;
        QTest::newRow("2") << 2 << false << false << "rgb(17,150,12)" << false;
        // An empty colour leaves "color: ;" in the sheet. The out-of-range value 9 ends the same
        // way as 3.
        QTest::newRow("3 default colour") << 3 << false << true << "" << true;
        QTest::newRow("4") << 4 << true << true << "rgb(17,150,12)" << true;
        QTest::newRow("out of range") << 9 << false << true << "" << true;
    }

    void stateStyle()
    {
        QFETCH(int, avancement);
        QFETCH(bool, locked);
        QFETCH(bool, constructedEnabled);
        QFETCH(QString, colour);
        QFETCH(bool, compareEnabled);
        FicheButton b(constructedEnabled);
        b.setAvancement(avancement, locked);
        // The sheet is compared as a whole string, so even a change of spacing in the card's
        // template has to be repeated here.
        QCOMPARE(b.styleSheet(),
            QStringLiteral("QWidget{font: Gotham 75 9pt; color: %1; background: "
                           "rgba(230,230,230,255);}QPushButton{border: 1px solid rgb(1,175,210);}")
                .arg(colour));
        QCOMPARE(b.findChild<QCheckBox*>()->isEnabled(), compareEnabled);
    }

    void compareSignal()
    {
        FicheButton b(true);
        QSignalSpy toggled(&b, &FicheButton::compareToggled);
        b.setCompareChecked(true);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.first().first().value<FicheButton*>(), &b);
        QVERIFY(b.isCompareChecked());
        // Setting the state it already has sends nothing: the count stays at 1 and reaches 2 when
        // the box is unchecked.
        b.setCompareChecked(true);
        QCOMPARE(toggled.size(), 1);
        b.setCompareChecked(false);
        QCOMPARE(toggled.size(), 2);
        QVERIFY(!b.isChecked());
    }

    void statusIconScaledDown()
    {
        FicheButton b(true);
        QPixmap big(64, 64);
        big.fill(Qt::red);
        b.setStatusIcon(QIcon(big));
        QLabel* status = nullptr;
        for (QLabel* l : b.findChildren<QLabel*>()) {
            // In this Qt API pixmap() returns a pointer, null for a label that has no pixmap, so
            // the pointer is tested before the pixmap itself.
            if (l->pixmap() && !l->pixmap()->isNull())
                status = l;
        }
        QVERIFY(status);
        QCOMPARE(status->pixmap()->size(), QSize(20, 20));
    }

    void userButtonReleases()
    {
        userButton u;
        QCOMPARE(u.parent(), nullptr);
        // Unlike a card, a fresh userButton starts at id 0.
        QCOMPARE(u.id(), 0u);
        u.setId(7);
        QCOMPARE(u.id(), 7u);
        QSignalSpy sent(&u, &userButton::sendId);
        QTest::mouseClick(&u, Qt::LeftButton);
        u.click();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).first().toUInt(), 7u);
    }

    // Icon row (icon, header, stretch) over the body, a stretch and the box.
    void ficheButtonLayout()
    {
        FicheButton b(true);
        b.setHeaderText(QStringLiteral("Fiche : 3"));
        b.setBodyText(QStringLiteral("Patient : A B"));
        auto* outer = qobject_cast<QVBoxLayout*>(b.layout());
        QVERIFY(outer);
        QCOMPARE(outer->contentsMargins(), QMargins(4, 4, 4, 4));
        // itemAt() returns null past the end, so the count is checked before items are taken by
        // position.
        QCOMPARE(outer->count(), 4);
        QWidget* row = outer->itemAt(0)->widget();
        QVERIFY(row);
        QCOMPARE(row->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(row->layout()->count(), 3);
        QCOMPARE(qobject_cast<QLabel*>(row->layout()->itemAt(1)->widget())->text(), QStringLiteral("Fiche : 3"));
        QVERIFY(row->layout()->itemAt(2)->spacerItem());
        QCOMPARE(qobject_cast<QLabel*>(outer->itemAt(1)->widget())->text(), QStringLiteral("Patient : A B"));
        QVERIFY(outer->itemAt(2)->spacerItem());
        QVERIFY(qobject_cast<QCheckBox*>(outer->itemAt(3)->widget()));
        QVERIFY(b.toolTip().isEmpty());
    }

    // Space pressed and released on the button is a release too.
    void userButtonKeyboardRelease()
    {
        userButton u;
        u.setId(3);
        QSignalSpy sent(&u, &userButton::sendId);
        // keyClick sends a press and a release; the single signal shows that the pair counts once.
        QTest::keyClick(&u, Qt::Key_Space);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().toUInt(), 3u);
    }

    // The loading animation named by the download dialog's design is there.
    void loadingAnimationResource()
    {
        QMovie movie(QStringLiteral(":/Icon/icon/loadinfGif.gif"));
        QVERIFY(movie.isValid());
        QCOMPARE(movie.frameCount(), 8);
        // currentImage() is empty until a frame has been read, so the movie is advanced before its
        // size is checked.
        QVERIFY(movie.jumpToNextFrame());
        QCOMPARE(movie.currentImage().size(), QSize(32, 32));
    }
};

QTEST_MAIN(TestShellButtons)
#include "tst_shellbuttons.moc"
