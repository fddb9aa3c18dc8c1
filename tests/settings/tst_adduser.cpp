// The add-user dialog driven through its widgets, answering its error box.
#include "resources/resources.h"
#include "settings/ui/qdialogadduser.h"
#include "widgets/dialogseams.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Drives the add-user dialog through its child widgets, found by object name, and checks exec()'s
// result together with the strings getValues() fills. Tests that need a running dialog hand
// runWith() a lambda that plays the user from inside the modal loop; what the dialog returned is
// checked once exec() is over. Slots ending in _data build the rows for the slot of the same name,
// which Qt Test runs once per row. Tests build their own dialog and share only the resources that
// initTestCase() registers before the first one.
class TestAddUser : public QObject
{
    Q_OBJECT
private:
    static QLineEdit* nomEdit(qDialogAddUser& d) { return d.findChild<QLineEdit*>(QStringLiteral("nomEdit")); }
    static QLineEdit* prenomEdit(qDialogAddUser& d) { return d.findChild<QLineEdit*>(QStringLiteral("prenomEdit")); }
    static QComboBox* titleBox(qDialogAddUser& d) { return d.findChild<QComboBox*>(QStringLiteral("titleBox")); }
    // name is the object name, not the label: "OK" is the button that reads "Valider", "CANCEL"
    // the one that reads "Annuler".
    static QPushButton* button(qDialogAddUser& d, const char* name)
    {
        return d.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Runs the dialog modally; act runs once it shows. Returns exec()'s result.
    static int runWith(qDialogAddUser& d, const std::function<void()>& act)
    {
        // Queued before exec() so that it fires inside the modal event loop. d is captured by
        // reference, which holds because exec() blocks until the dialog closes; as the timer's
        // context, d also cancels the call if it is destroyed first.
        QTimer::singleShot(0, &d, [&d, act] {
            QTRY_VERIFY(d.isVisible());
            act();
            // A test that left it open must not hang.
            if (d.isVisible())
                d.done(-1);
        });
        // The forced -1 equals neither Accepted (1) nor Rejected (0), so a test whose act did not
        // close the dialog fails on its result.
        return d.exec();
    }

private slots:
    void initTestCase() { kvInitResources(); }

    // Both buttons show their pictures: the resources provide them.
    void buttonsCarryPictures()
    {
        qDialogAddUser d;
        for (const char* name : { "OK", "CANCEL" }) {
            QPushButton* b = button(d, name);
            QVERIFY(!b->icon().isNull());
            // An icon made from a missing file can still be non-null; only asking for a pixmap
            // shows that the picture loads.
            QVERIFY(!b->icon().pixmap(30, 30).isNull());
        }
        QVERIFY(!QPixmap(QStringLiteral(":/Icon/icon/validerPetit.png")).isNull());
        QVERIFY(!QPixmap(QStringLiteral(":/Icon/icon/annuler.png")).isNull());
    }

    void looksAsDesigned()
    {
        qDialogAddUser d;
        QCOMPARE(d.parent(), nullptr);
        QCOMPARE(d.windowTitle(), QStringLiteral("Nouvel utilisateur"));
        QCOMPARE(d.minimumWidth(), 350);
        QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(d.windowFlags() & Qt::WindowCloseButtonHint);
        QComboBox* titles = titleBox(d);
        QStringList items;
        for (int i = 0; i < titles->count(); ++i)
            items << titles->itemText(i);
        // These positions are the titleIndex values of accepts_data(): 1 is "Dr.", 3 is "Mr.", 5
        // is "Ms.". The empty entry at 0 stands for no title and is the default.
        QCOMPARE(items, QStringList({ QString(), "Dr.", "Pr.", "Mr.", "Mrs.", "Ms." }));
        QCOMPARE(titles->currentIndex(), 0);
        QVERIFY(!titles->isEditable());
        QCOMPARE(button(d, "OK")->text(), QStringLiteral("Valider"));
        QCOMPARE(button(d, "CANCEL")->text(), QStringLiteral("Annuler"));
        QCOMPARE(button(d, "OK")->iconSize(), QSize(30, 30));
        // Prefilled with "x" so the loop below proves that getValues() overwrites all five entries
        // instead of leaving them alone.
        QString values[5] = { "x", "x", "x", "x", "x" };
        d.getValues(values);
        for (const QString& v : values)
            QVERIFY(v.isEmpty());
    }

    void accepts_data()
    {
        QTest::addColumn<int>("titleIndex");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("prenom");
        QTest::addColumn<QString>("title");
        QTest::newRow("with title") << 1 << "Dupont"
                                    << "Anne"
                                    << "Dr.";
        QTest::newRow("empty title") << 0 << "Martin"
                                     << "Luc"
                                     << "";
        // The blanks around " d'Arc " must come back: blanks matter when deciding whether a name
        // is missing, but the value itself is not trimmed.
        QTest::newRow("one letter, kept as typed") << 5 << "o"
                                                   << " d'Arc "
                                                   << "Ms.";
        QTest::newRow("quote and accents") << 3 << "L'Hôpital"
                                           << "Zoé"
                                           << "Mr.";
    }

    void accepts()
    {
        QFETCH(int, titleIndex);
        QFETCH(QString, nom);
        QFETCH(QString, prenom);
        QFETCH(QString, title);
        DialogAnswers answers;
        qDialogAddUser d;
        const int result = runWith(d, [&] {
            titleBox(d)->setCurrentIndex(titleIndex);
            // insert() as typing does, accents included.
            nomEdit(d)->insert(nom);
            prenomEdit(d)->insert(prenom);
            QTest::mouseClick(button(d, "OK"), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QVERIFY(answers.boxes.isEmpty());
        QString values[5];
        d.getValues(values);
        QCOMPARE(values[0], nom);
        QCOMPARE(values[1], prenom);
        QCOMPARE(values[2], title);
        // Entries 0 to 2 carry last name, first name and title; the last two stay empty even after
        // an accepted input.
        QVERIFY(values[3].isEmpty());
        QVERIFY(values[4].isEmpty());
    }

    void missingNameKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("prenom");
        QTest::newRow("no first name") << "Dupont"
                                       << "";
        QTest::newRow("no last name") << ""
                                      << "Anne";
        QTest::newRow("neither") << ""
                                 << "";
        QTest::newRow("first name of blanks") << "Dupont"
                                              << "   ";
        QTest::newRow("last name of blanks") << "  "
                                             << "Anne";
        // U+00A0 is not the ASCII space, so a check for plain spaces alone would accept this row
        // as a name.
        QTest::newRow("first name of no-break spaces") << "Dupont" << QStringLiteral("\u00A0\u00A0");
    }

    void missingNameKeepsTheDialogOpen()
    {
        QFETCH(QString, nom);
        QFETCH(QString, prenom);
        DialogAnswers answers;
        // One answer for the one box expected from the first click.
        answers.queueBox(QMessageBox::Ok);
        qDialogAddUser d;
        bool stayedOpen = false;
        const int result = runWith(d, [&] {
            QTest::keyClicks(nomEdit(d), nom);
            QTest::keyClicks(prenomEdit(d), prenom);
            QTest::mouseClick(button(d, "OK"), Qt::LeftButton);
            // Read inside the lambda, between the two clicks: after exec() returns the dialog is
            // hidden in any case.
            stayedOpen = d.isVisible();
            // Completing the input then accepts.
            nomEdit(d)->setText(QStringLiteral("Dupont"));
            prenomEdit(d)->setText(QStringLiteral("Anne"));
            QTest::mouseClick(button(d, "OK"), Qt::LeftButton);
        });
        QVERIFY(stayedOpen);
        // One box over both clicks: the first, incomplete input raises it and the completed one
        // adds none.
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur de saisie"));
        QCOMPARE(answers.boxes.first().text, QStringLiteral("Nom et prénom sont des champs obligatoires"));
        QCOMPARE(answers.boxes.first().buttons.size(), 1);
        QCOMPARE(result, int(QDialog::Accepted));
        QString values[5];
        d.getValues(values);
        QCOMPARE(values[0], QStringLiteral("Dupont"));
        QCOMPARE(values[1], QStringLiteral("Anne"));
    }

    void rejects_data()
    {
        // 0 clicks CANCEL, 1 sends Escape to the dialog, and any other value closes the window.
        QTest::addColumn<int>("how");
        QTest::newRow("Annuler") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("window closed") << 2;
    }

    void rejects()
    {
        QFETCH(int, how);
        qDialogAddUser d;
        const int result = runWith(d, [&] {
            QTest::keyClicks(nomEdit(d), QStringLiteral("Dupont"));
            QTest::keyClicks(prenomEdit(d), QStringLiteral("Anne"));
            if (how == 0)
                QTest::mouseClick(button(d, "CANCEL"), Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QString values[5];
        d.getValues(values);
        // Both names were typed before leaving, so empty entries show that a rejected dialog does
        // not hand on its input.
        QVERIFY(values[0].isEmpty());
        QVERIFY(values[1].isEmpty());
    }

    void namesStopAtFiftyCharacters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("last name") << "nomEdit";
        QTest::newRow("first name") << "prenomEdit";
    }

    void namesStopAtFiftyCharacters()
    {
        QFETCH(QString, field);
        qDialogAddUser d;
        auto* edit = d.findChild<QLineEdit*>(field);
        // 51 keystrokes, one past the limit: the last letter is dropped and 50 remain.
        QTest::keyClicks(edit, QString(51, QLatin1Char('a')));
        QCOMPARE(edit->text().size(), 50);
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("a"));
        QCOMPARE(edit->text(), QStringLiteral("a"));
    }
};

// Widgets need a QApplication, which this macro creates. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAddUser)
#include "tst_adduser.moc"
