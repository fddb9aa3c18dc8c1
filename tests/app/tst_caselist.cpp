// The case list of the real main window on a real database: pages of 200 and
// the page chooser, the rows of the logged-in user only, the search, the look
// of each case state, and old buttons outliving a rebuild that they started.
#include "app/caselist.h"
#include "app/orvel_tane.h"
#include "core/constants.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "tests/app/mainwindowfixture.h"
#include "widgets/dialogseams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QtTest>

using namespace MainWindowFixture;

namespace
{
// The ids all differ, so a query that compares the wrong cloud column finds no accidental match.
// init() writes OwnCloud into the company row and gives UserCloud and OtherUserCloud to users 1
// and 2.
constexpr uint OwnCloud = 500; // the company's cloud id
constexpr uint OtherCloud = 600; // a laboratory
constexpr uint UserCloud = 900; // the logged-in user's cloud id
constexpr uint OtherUserCloud = 901;
constexpr uint LabUserCloud = 950; // a user of the laboratory

// One case row; the defaults make a case in preparation of user 1.
struct Case {
    // The local owner of the row. It does not decide alone what a user sees: onlyTheUsersCases()
    // expects a received case of user 2 in the list of user 1.
    uint idUser = 1;
    int avancement = 0;
    QString nom = QStringLiteral("Patient");
    QString prenom = QStringLiteral("P");
    int send = 0;
    uint idCloudUser1 = 0;
    uint idCloudUser2 = 0;
    uint idCloudSociete = OwnCloud;
    uint idCloudSociete2 = 0;
    QString societe1 = QStringLiteral("Cabinet Lenoir");
    QString societe2;
    uint idCloudFiche = 0;
    int lambdas = 0;
    // Sets date_modif back from the server's current time. The list runs from newest to oldest, so
    // a larger value puts the case further down.
    int minutesAgo = 0;
};

// Returns the new idFiche, or 0 when the insert fails, so callers compare with 0 before they use
// the id.
uint addCase(const Case& c)
{
    // date_creation is fixed because stateLook() rebuilds the same moment, 12:05 UTC, for its
    // expected text. The arg() calls run one after another on the growing string, so a name must
    // not hold a percent sign followed by a digit: a later call would take it for a place marker.
    const bool ok = TestDbServer::execLocal(
        QStringLiteral("INSERT INTO fiche (idUser, avancement, nom, prenom, send, idCloudUser1, idCloudUser2, "
                       "idCloudSociete, idCloudSociete2, nom_societe1, nom_societe2, idCloudFiche, "
                       "isIntensityLambdas, date_creation, date_modif) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, "
                       "%10, %11, %12, %13, '2021-03-31 12:05:00', UTC_TIMESTAMP() - INTERVAL %14 MINUTE)")
            .arg(c.idUser)
            .arg(c.avancement)
            .arg(quoted(c.nom), quoted(c.prenom))
            .arg(c.send)
            .arg(c.idCloudUser1)
            .arg(c.idCloudUser2)
            .arg(c.idCloudSociete)
            .arg(c.idCloudSociete2)
            .arg(quoted(c.societe1), quoted(c.societe2))
            .arg(c.idCloudFiche)
            .arg(c.lambdas)
            .arg(c.minutesAgo));
    // The highest id is the row just written, as long as ids grow and nothing else inserts between
    // the two statements.
    return ok ? value(QStringLiteral("SELECT MAX(idFiche) FROM fiche")).toUInt() : 0;
}

// count cases of user 1 in one state, patients "Serie<n>" changed n minutes ago.
bool addCases(int count, int avancement, int firstMinute = 1)
{
    // Zero needs its own branch: a MariaDB sequence whose end lies below its start counts down, so
    // seq_1_to_0 would insert two rows instead of none. With count 100 and firstMinute 151 the
    // table is seq_151_to_250, which gives the patients Serie151 to Serie250, each a minute older
    // than the one before.
    return count == 0
        || TestDbServer::execLocal(
            QStringLiteral("INSERT INTO fiche (idUser, avancement, nom, prenom, idCloudSociete, nom_societe1, "
                           "date_creation, date_modif) SELECT 1, %1, CONCAT('Serie', seq), 'S', %2, "
                           "'Cabinet Lenoir', UTC_TIMESTAMP(), UTC_TIMESTAMP() - INTERVAL seq MINUTE FROM "
                           "seq_%3_to_%4")
                .arg(avancement)
                .arg(OwnCloud)
                .arg(firstMinute)
                .arg(firstMinute + count - 1));
}

// Reads the chooser's entries in order; an empty list means that no page is offered.
QStringList pageItems(Orvel_Tane& window)
{
    auto* box = window.findChild<QComboBox*>(QStringLiteral("PageficheCours"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Keeps the order in which ficheButtons() returns the buttons; paging() compares that order with
// the database.
QList<uint> shownIds(Orvel_Tane& window)
{
    QList<uint> ids;
    for (FicheButton* b : ficheButtons(window))
        ids << b->id();
    return ids;
}

// Works out the expected order straight from the table, without the code under test. Cases changed
// at the same second are ordered by ascending id. A failed query gives an empty list, which then
// fails the comparison wherever buttons are expected.
QList<uint> idsInListOrder(const QString& where)
{
    // The query runs on the admin connection, so the table name carries the name of the local
    // database.
    QSqlQuery query(TestDbServer::adminDatabase());
    QList<uint> ids;
    if (!query.exec(QStringLiteral("SELECT idFiche FROM %1.fiche WHERE %2 ORDER BY date_modif DESC, idFiche ASC")
                        .arg(TestDbServer::localDatabaseName(), where)))
        return ids;
    while (query.next())
        ids << query.value(0).toUInt();
    return ids;
}

// The one label without text: the status icon.
QImage statusImage(FicheButton* button)
{
    // Tells the icon label from the others by its empty text, so a second label without text on
    // the button would make the choice depend on child order. Without such a label the result is a
    // null image.
    for (QLabel* label : button->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            return label->pixmap(Qt::ReturnByValue).toImage();
    }
    return QImage();
}

// QImage comparison covers size and pixels, so the icon has to be rendered at the same 20 by 20
// and in the same mode as on the button.
QImage iconImage(const QString& path)
{
    return QIcon(path).pixmap(20, 20, QIcon::Normal, QIcon::Off).toImage();
}
} // namespace

// Each test function, and each data row of it, starts from a database refilled by init() and
// without a window. Tests add their cases first and then call logIn(), because the list they check
// is the one built at login. buttonLook(), pageCount() and the date test call CaseList directly
// and need no window.
class TestCaseList : public QObject
{
    Q_OBJECT
private:
    // Empty until logIn() fills it; cleanup() destroys it, so no window lives on into the next
    // reset of the database.
    std::unique_ptr<Orvel_Tane> window;

    // The company on the cloud (as far as the list knows) and user 1 logged in.
    void logIn()
    {
        AddUserDialogs dialogs;
        DialogAnswers answers;
        window = startWindow();
        QVERIFY(window);
        QVERIFY(clickUser(*window, 1));
        QVERIFY(page(*window, "principalWidget")->isVisible());
        QVERIFY(answers.boxes.isEmpty());
    }

    // Does what a user does: picks the tab, fills the box and presses Return. Any box name other
    // than searchtermine selects the first tab.
    void search(const char* box, const QString& text)
    {
        auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(box));
        // The archive box sits on the second tab.
        window->findChild<QTabWidget*>(QStringLiteral("fichewidget"))
            ->setCurrentIndex(qstrcmp(box, "searchtermine") == 0 ? 1 : 0);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    // Runs once before all tests; Qt Test skips the test functions when it fails.
    void initTestCase() { QVERIFY(setUpServer()); }

    // Runs before every data row too. The company must exist before its cloud id can be set, and
    // the users are added in a fixed order because the tests rely on the ids 1 and 2.
    void init()
    {
        QVERIFY(resetServer());
        QVERIFY(addCompany(false));
        QVERIFY(TestDbServer::execLocal(QStringLiteral("UPDATE societe SET idCloud = %1").arg(OwnCloud)));
        // The returned id is checked because logIn(), addCases() and the Case defaults all have
        // user 1 written into them.
        QCOMPARE(addUser(QStringLiteral("Lenoir"), QStringLiteral("Jean"), QStringLiteral("Dr."), UserCloud), 1u);
        QCOMPARE(addUser(QStringLiteral("Autre"), QStringLiteral("Paul"), QString(), OtherUserCloud), 2u);
    }

    // Qt Test calls this after a failed test as well, so the window is gone in either case.
    void cleanup() { window.reset(); }

    void pageCount_data()
    {
        QTest::addColumn<uint>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << 0u << 0;
        QTest::newRow("one") << 1u << 1;
        QTest::newRow("200") << 200u << 1;
        QTest::newRow("201") << 201u << 2;
        QTest::newRow("400") << 400u << 2;
        QTest::newRow("401") << 401u << 3;
    }

    // Pages are rounded up: 200 rows fill one page and 201 need a second. No rows give 0 pages,
    // not one empty page.
    void pageCount()
    {
        QFETCH(uint, rows);
        QFETCH(int, pages);
        QCOMPARE(CaseList::pageCount(rows, 200), pages);
    }

    // buttonsPerPage has one entry for each page to visit. The row without cases still has the
    // entry 0, so the loop in paging() runs once and checks that the list is empty.
    void paging_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("archived");
        QTest::addColumn<int>("finished");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<int>>("buttonsPerPage");
        QTest::newRow("no case") << 0 << 0 << 0 << QStringList() << QList<int> { 0 };
        QTest::newRow("200") << 200 << 0 << 0 << QStringList { "Page1/1" } << QList<int> { 200 };
        QTest::newRow("201") << 201 << 0 << 0 << QStringList { "Page1/2", "Page2/2" } << QList<int> { 200, 1 };
        // Archived cases count for the pages they sit on, so all of them can be reached.
        QTest::newRow("150 open, 100 archived")
            << 150 << 100 << 0 << QStringList { "Page1/2", "Page2/2" } << QList<int> { 200, 50 };
        QTest::newRow("finished take no button") << 3 << 0 << 2 << QStringList { "Page1/1" } << QList<int> { 3 };
    }

    // Checks the chooser first and then walks through the pages, comparing each with the matching
    // slice of the order read from the database.
    void paging()
    {
        QFETCH(int, open);
        QFETCH(int, archived);
        QFETCH(int, finished);
        QFETCH(QStringList, items);
        QFETCH(QList<int>, buttonsPerPage);
        QVERIFY(addCases(open, 0));
        // Archived cases start one minute after the oldest open one. With 150 open and 100
        // archived, page 1 takes the 150 open and 50 archived, and page 2 the 50 archived that are
        // left.
        QVERIFY(addCases(archived, 4, open + 1));
        for (int i = 0; i < finished; ++i) {
            Case c;
            c.avancement = 3;
            c.idCloudUser1 = UserCloud;
            c.minutesAgo = i; // among the newest rows
            QVERIFY(addCase(c) != 0);
        }
        logIn();
        auto* chooser = window->findChild<QComboBox*>(QStringLiteral("PageficheCours"));
        QCOMPARE(pageItems(*window), items);
        QCOMPARE(chooser->isEnabled(), items.size() >= 2);
        // A combo box without entries has the index -1.
        QCOMPARE(chooser->currentIndex(), items.isEmpty() ? -1 : 0);

        // State 3 is left out on purpose: those rows are among the newest, so one that took a
        // button would shift the slices below.
        const QList<uint> order = idsInListOrder(QStringLiteral("avancement IN (0, 4)"));
        // Position in order of the first case on the current page. With 201 cases, page 1 is
        // compared with positions 0 to 199 and page 2 with position 200.
        int first = 0;
        for (int p = 0; p < buttonsPerPage.size(); ++p) {
            // Login has already built the first page, and choosing the current index again would
            // emit no change signal.
            if (p > 0)
                chooser->setCurrentIndex(p);
            const QList<uint> ids = shownIds(*window);
            QCOMPARE(ids.size(), buttonsPerPage.at(p));
            QCOMPARE(ids, order.mid(first, ids.size()));
            first += ids.size();
        }
        for (FicheButton* b : ficheButtons(*window))
            QCOMPARE(b->size(), QSize(250, 130));
        auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("scrollAreaFicheCours"));
        QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(window->findChild<QTabWidget*>(QStringLiteral("fichewidget"))->isEnabled());
    }

    // A list build counts the user's cases (in progress: states 0 to 2;
    // finished: 3 and 4) besides the pages of the list.
    void countsBeforeTheList()
    {
        // The counts can be checked by hand: 3 + 2 + 1 = 6 in progress, 2 + 4 = 6 finished, and 3
        // + 4 = 7 listed, which makes two pages of 5.
        QVERIFY(addCases(3, 0, 1));
        QVERIFY(addCases(2, 1, 10));
        QVERIFY(addCases(1, 2, 20));
        QVERIFY(addCases(2, 3, 30));
        QVERIFY(addCases(4, 4, 40));
        // Belongs to user 2; if it were counted, the cases in progress would be 7.
        Case others;
        others.idUser = 2;
        QVERIFY(addCase(others) != 0);

        // Comes before SQL_tools is constructed, since the local connection is expected to be open
        // right after that.
        TestDbServer::applySettings();
        SQL_tools sql;
        QVERIFY(sql.isLocalOpen());
        utilisateur user(&sql);
        user.idUtilisateur = 1;
        user.idCloud = UserCloud;
        // Listed: the 3 in preparation and the 4 archived, at 5 a page.
        QCOMPARE(CaseList::countListPages(&sql, &user, OwnCloud, QString(), 5), 2);
        // countListPages() writes both totals into the user object as a side effect, so they are
        // read only after the call.
        QCOMPARE(user.nbFichesEnCours, 6u);
        QCOMPARE(user.nbFichesTerminees, 6u);
    }

    // Pairs of cases differ only in the fields that decide who sees them. Three must show: the
    // user's own, the one the user sent, and the one received by the company that nobody has taken
    // yet.
    void onlyTheUsersCases()
    {
        Case own;
        own.nom = QStringLiteral("Mien");
        const uint mine = addCase(own);
        Case other = own;
        other.idUser = 2;
        other.nom = QStringLiteral("Autre");
        QVERIFY(addCase(other) != 0);
        Case sentByOther;
        sentByOther.idUser = 2;
        sentByOther.avancement = 1;
        sentByOther.send = 1;
        sentByOther.idCloudUser1 = OtherUserCloud;
        sentByOther.idCloudSociete2 = OtherCloud;
        QVERIFY(addCase(sentByOther) != 0);
        Case sentByMe = sentByOther;
        sentByMe.idUser = 1;
        sentByMe.idCloudUser1 = UserCloud;
        const uint sent = addCase(sentByMe);
        // Stored under user 2, yet expected in the list of user 1: the receiving company is
        // OwnCloud and idCloudUser2 is still 0. takenByOther changes only that last field and must
        // disappear.
        Case receivedUntaken;
        receivedUntaken.idUser = 2;
        receivedUntaken.avancement = 1;
        receivedUntaken.send = 1;
        receivedUntaken.idCloudSociete = OtherCloud;
        receivedUntaken.idCloudSociete2 = OwnCloud;
        const uint received = addCase(receivedUntaken);
        Case takenByOther = receivedUntaken;
        takenByOther.idCloudUser2 = OtherUserCloud;
        QVERIFY(addCase(takenByOther) != 0);

        logIn();
        QList<uint> ids = shownIds(*window);
        // All cases have the same minutesAgo, so their order depends on whether the inserts fell
        // within one second. Sorted by id they stand in the order of insertion.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<uint> { mine, sent, received }));
        QCOMPARE(pageItems(*window), QStringList { "Page1/1" });
    }

    void search_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("patients");
        QTest::newRow("name") << "searchCours"
                              << "dupo" << QStringList { "Dupont", "Dupond" };
        QTest::newRow("quote is data") << "searchCours"
                                       << "O'Br" << QStringList { "O'Brien" };
        // Spliced into the statement as SQL, this text could make the condition true for all rows;
        // as plain data it matches no patient.
        QTest::newRow("injection finds nothing") << "searchCours"
                                                 << "' OR '1'='1" << QStringList();
        // A percent sign stays a wildcard: Dupond has a d after Dup, Dupont has none.
        QTest::newRow("wildcard") << "searchCours"
                                  << "Dup%d" << QStringList { "Dupond" };
        QTest::newRow("first name") << "searchCours"
                                    << "Zoé" << QStringList { "Martin" };
        QTest::newRow("partner company") << "searchtermine"
                                         << "Labo Sud" << QStringList { "Martin" };
        QTest::newRow("empty shows all") << "searchtermine"
                                         << "" << QStringList { "Dupont", "Dupond", "O'Brien", "Martin" };
    }

    // Only Martin has a partner company and a first name of his own, so those two searches can
    // find no other case.
    void search()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QStringList, patients);
        for (const QString& nom : { "Dupont", "Dupond", "O'Brien" }) {
            Case c;
            c.nom = nom;
            QVERIFY(addCase(c) != 0);
        }
        Case martin;
        martin.nom = QStringLiteral("Martin");
        martin.prenom = QStringLiteral("Zoé");
        martin.societe2 = QStringLiteral("Labo Sud");
        QVERIFY(addCase(martin) != 0);
        logIn();

        // The temporary from toLatin1() lives until the end of this statement, so the pointer
        // stays valid throughout the call.
        search(box.toLatin1().constData(), text);
        QStringList shown;
        for (FicheButton* b : ficheButtons(*window)) {
            const QString nom
                = value(QStringLiteral("SELECT nom FROM fiche WHERE idFiche = %1").arg(b->id())).toString();
            shown << nom;
        }
        // Both sides are sorted because this test is about which cases are found, not their order.
        std::sort(shown.begin(), shown.end());
        std::sort(patients.begin(), patients.end());
        QCOMPARE(shown, patients);
        // Whichever box was used, both must end up with the same text.
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("searchCours"))->text(), text);
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("searchtermine"))->text(), text);
        // The pages count what the search finds.
        QCOMPARE(pageItems(*window), patients.isEmpty() ? QStringList() : QStringList { "Page1/1" });
        // The search only reads: all four cases are still in the table afterwards.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM fiche")).toInt(), 4);
    }

    // 250 cases match the search and one does not. Both 250 and 251 need two pages, so only the
    // second page tells them apart: 50 buttons with the filter, 51 if the page change lost it.
    void pageChangeKeepsTheSearch()
    {
        QVERIFY(addCases(250, 0));
        Case other;
        other.nom = QStringLiteral("Ailleurs");
        other.minutesAgo = 1000;
        QVERIFY(addCase(other) != 0);
        logIn();
        QCOMPARE(pageItems(*window), (QStringList { "Page1/2", "Page2/2" }));
        search("searchCours", QStringLiteral("Serie"));
        QCOMPARE(pageItems(*window), (QStringList { "Page1/2", "Page2/2" }));
        window->findChild<QComboBox*>(QStringLiteral("PageficheCours"))->setCurrentIndex(1);
        QCOMPARE(ficheButtons(*window).size(), 50);

        // An editor's contact change shows page 0 unfiltered and leaves the boxes alone.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "contactChanged"));
        // A full page of 200 can only be the first one, while the chooser checked below still
        // stands at index 1.
        QCOMPARE(ficheButtons(*window).size(), 200);
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("searchCours"))->text(), QStringLiteral("Serie"));
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("PageficheCours"))->currentIndex(), 1);
    }

    // The compare box follows the lambdas column in states 0, 2 and 4. In state 1 it ignores that
    // column and is off only for a locked case. In the same state the icon moves from IconCloud1
    // to IconCloud2 once fetched, and to IconCloud3 once another user has taken the case.
    void stateLook_data()
    {
        QTest::addColumn<int>("avancement");
        QTest::addColumn<int>("send");
        QTest::addColumn<bool>("received");
        QTest::addColumn<uint>("idCloudUser2");
        QTest::addColumn<uint>("idCloudFiche");
        QTest::addColumn<int>("lambdas");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("compare");
        QTest::newRow("0 in preparation") << 0 << 0 << false << 0u << 0u << 1 << "black" << CaseList::IconNull << true;
        QTest::newRow("0 kept out of the cloud")
            << 0 << 2 << false << 0u << 5u << 0 << "black" << CaseList::IconCadenas << false;
        QTest::newRow("1 not fetched") << 1 << 0 << false << 0u << 5u << 0 << "rgb(1,130,180)" << CaseList::IconCloud1
                                       << true;
        QTest::newRow("1 fetched, untaken")
            << 1 << 1 << false << 0u << 5u << 0 << "rgb(1,130,180)" << CaseList::IconCloud2 << true;
        QTest::newRow("1 taken") << 1 << 1 << false << LabUserCloud << 5u << 1 << "rgb(1,130,180)"
                                 << CaseList::IconCloud3 << true;
        // Locked means received, fetched and not taken. The compare box is off here although
        // lambdas is 1.
        QTest::newRow("1 received, locked")
            << 1 << 1 << true << 0u << 5u << 1 << "grey" << CaseList::IconCloud2 << false;
        QTest::newRow("2 shipped, taken")
            << 2 << 1 << false << LabUserCloud << 5u << 1 << "rgb(17,150,12)" << CaseList::IconCloud3 << true;
        QTest::newRow("2 shipped, not fetched")
            << 2 << 0 << false << 0u << 5u << 0 << "rgb(17,150,12)" << CaseList::IconCloud << false;
        QTest::newRow("4 archived, on the cloud")
            << 4 << 1 << false << 0u << 5u << 1 << "rgb(17,150,12)" << CaseList::IconCloud << true;
        QTest::newRow("4 archived, local")
            << 4 << 0 << false << 0u << 0u << 0 << "rgb(17,150,12)" << CaseList::IconNull << false;
    }

    void stateLook()
    {
        QFETCH(int, avancement);
        QFETCH(int, send);
        QFETCH(bool, received);
        QFETCH(uint, idCloudUser2);
        QFETCH(uint, idCloudFiche);
        QFETCH(int, lambdas);
        QFETCH(QString, colour);
        QFETCH(QString, icon);
        QFETCH(bool, compare);
        Case c;
        c.avancement = avancement;
        c.send = send;
        c.idCloudUser2 = idCloudUser2;
        c.idCloudFiche = idCloudFiche;
        c.lambdas = lambdas;
        c.nom = QStringLiteral("Durand");
        c.prenom = QStringLiteral("Léa");
        // Only these states get a partner. For a received case the two companies swap places, so
        // the partner's name comes from societe1 instead of societe2.
        if (avancement >= 1 && avancement <= 3) {
            if (received) {
                c.idCloudSociete = OtherCloud;
                c.idCloudSociete2 = OwnCloud;
                c.societe1 = QStringLiteral("Cabinet Blanc");
                c.societe2 = QStringLiteral("Cabinet Lenoir");
            } else {
                c.idCloudUser1 = UserCloud;
                c.idCloudSociete2 = OtherCloud;
                c.societe2 = QStringLiteral("Labo Sud");
            }
        }
        const uint id = addCase(c);
        logIn();
        const QList<FicheButton*> buttons = ficheButtons(*window);
        QCOMPARE(buttons.size(), 1);
        FicheButton* b = buttons.first();
        QCOMPARE(b->id(), id);
        QCOMPARE(b->accessibleName(), QString::number(id));
        QVERIFY2(b->styleSheet().contains(QStringLiteral("color: %1;").arg(colour)), qPrintable(b->styleSheet()));
        QCOMPARE(b->findChild<QCheckBox*>()->isEnabled(), compare);
        // No transfer is running, so the button must not carry a blur or any other effect.
        QVERIFY(!b->graphicsEffect());
        QCOMPARE(statusImage(b), iconImage(icon));

        QStringList texts;
        for (QLabel* label : b->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Fiche : %1").arg(id)));
        // States 0 and 4 show no partner line, even though the case has a name in societe1.
        const QString partner = c.avancement == 0 || c.avancement == 4 ? QString()
            : received                                                 ? QStringLiteral("Cabinet Blanc")
                                                                       : QStringLiteral("Labo Sud");
        // The same moment that addCase() stores as date_creation. It goes through creationText(),
        // so the expectation holds in any time zone.
        const QString created
            = CaseList::creationText(QDateTime(QDate(2021, 3, 31), QTime(12, 5), Qt::UTC), DateFormat);
        // The whole label must match, line breaks included. A received case gives the line "Avec :
        // Cabinet Blanc" between the patient and the date; without a partner that line is missing
        // altogether.
        const QString body = QStringLiteral("Patient : Durand Léa\n")
            + (partner.isEmpty() ? QString() : QStringLiteral("Avec : ") + partner + QLatin1Char('\n'))
            + QStringLiteral("Créée le : ") + created;
        QVERIFY2(texts.contains(body), qPrintable(texts.join(QStringLiteral(" | "))));
    }

    // The look of each row without the window: the icons by name.
    void buttonLook_data()
    {
        QTest::addColumn<int>("avancement");
        QTest::addColumn<int>("send");
        QTest::addColumn<uint>("idCloudSociete");
        QTest::addColumn<uint>("idCloudUser2");
        QTest::addColumn<uint>("idCloudFiche");
        QTest::addColumn<bool>("lambdas");
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("compare");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0 local") << 0 << 0 << OwnCloud << 0u << 0u << true << false << true << false << true
                                 << CaseList::IconNull;
        // A running transfer replaces the icon with IconUpload in states 2 and 4, but a case in
        // state 0 with send 2 keeps its own.
        QTest::newRow("0 transfer keeps its own icon")
            << 0 << 2 << OwnCloud << 0u << 3u << false << true << true << false << false << CaseList::IconCadenas;
        QTest::newRow("1 received, locked")
            << 1 << 1 << OtherCloud << 0u << 3u << true << false << true << true << false << CaseList::IconCloud2;
        QTest::newRow("1 received, taken") << 1 << 1 << OtherCloud << UserCloud << 3u << false << false << true << false
                                           << true << CaseList::IconCloud3;
        QTest::newRow("1 received, not fetched")
            << 1 << 0 << OtherCloud << 0u << 3u << false << false << true << false << true << CaseList::IconCloud1;
        QTest::newRow("2 under transfer")
            << 2 << 0 << OwnCloud << 0u << 3u << true << true << true << false << true << CaseList::IconUpload;
        // State 3 is not listed but still gets a complete look, so listed has to be checked apart
        // from the other fields.
        QTest::newRow("3 finished") << 3 << 1 << OwnCloud << 0u << 3u << true << false << false << false << true
                                    << CaseList::IconCloud;
        QTest::newRow("4 under transfer")
            << 4 << 0 << OwnCloud << 0u << 0u << false << true << true << false << false << CaseList::IconUpload;
        QTest::newRow("unknown state") << 7 << 0 << OwnCloud << 0u << 0u << false << false << false << false << false
                                       << CaseList::IconNull;
    }

    void buttonLook()
    {
        QFETCH(int, avancement);
        QFETCH(int, send);
        QFETCH(uint, idCloudSociete);
        QFETCH(uint, idCloudUser2);
        QFETCH(uint, idCloudFiche);
        QFETCH(bool, lambdas);
        QFETCH(bool, downloading);
        QFETCH(bool, listed);
        QFETCH(bool, locked);
        QFETCH(bool, compare);
        QFETCH(QString, icon);
        // The row is filled by hand, so combinations can be tried that no window would show, such
        // as state 7.
        FicheListRow row;
        row.idFiche = 42;
        row.avancement = avancement;
        row.send = send;
        row.idCloudSociete = idCloudSociete;
        row.idCloudUser2 = idCloudUser2;
        row.idCloudFiche = idCloudFiche;
        row.isIntensityLambdas = lambdas;
        row.nom = QStringLiteral("Durand");
        row.prenom = QStringLiteral("Léa");
        const FicheButtonLook look = CaseList::buttonLook(row, OwnCloud, downloading, DateFormat);
        QCOMPARE(look.listed, listed);
        QCOMPARE(look.locked, locked);
        QCOMPARE(look.compareEnabled, compare);
        QCOMPARE(look.statusIcon, icon);
        QCOMPARE(look.blurred, downloading);
        QCOMPARE(look.header, QStringLiteral("Fiche : 42"));
        QCOMPARE(look.accessibleName, QStringLiteral("42"));
        // No partner name: two lines.
        QCOMPARE(look.body.count(QLatin1Char('\n')), 1);
    }

    // The expected text is derived with toLocalTime(), so the test passes in any zone. At two
    // hours ahead of UTC, 14:05 becomes "31/03/2021 - 16:05".
    void creationDateInLocalTime()
    {
        const QDateTime utc(QDate(2021, 3, 31), QTime(14, 5), Qt::UTC);
        const QDateTime local = utc.toLocalTime();
        QCOMPARE(CaseList::creationText(utc, QStringLiteral("dd/MM/yyyy")),
            local.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") + local.toString("hh:mm"));
        // Both date formats are ten characters long, so left(10) cuts off the time.
        QCOMPARE(CaseList::creationText(utc, QStringLiteral("MM/dd/yyyy")).left(10),
            local.toString(QStringLiteral("MM/dd/yyyy")));
    }

    // A page asked for while a page is being built (events run during the
    // build) is built after it, not into it.
    void pageAskedForDuringABuildComesAfter()
    {
        QVERIFY(addCases(5, 0));
        Case other;
        other.nom = QStringLiteral("Ailleurs");
        other.minutesAgo = 1000;
        const uint ailleurs = addCase(other);
        logIn();
        Orvel_Tane* w = window.get();
        // The timer fires only when events are processed, which here happens inside the build
        // started on the next line. The window is the context object, so the call is dropped if
        // the window is gone.
        QTimer::singleShot(0, w, [w] { w->build_fiche_cours_list(QStringLiteral("Ailleurs"), 0); });
        w->build_fiche_list(QString());
        // No event loop runs between the build and this check, so the second page must be complete
        // when build_fiche_list() returns. One button is expected; building into the running page
        // would leave some of the other five cases beside it.
        QCOMPARE(shownIds(*window), QList<uint> { ailleurs });
        QVERIFY(window->findChild<QTabWidget*>(QStringLiteral("fichewidget"))->isEnabled());
    }

    // A rebuild started by a case button's own signal leaves that button alive
    // until the event loop has it, and off the list at once.
    void rebuildFromAButtonDefersItsDeletion()
    {
        QVERIFY(addCases(3, 0));
        logIn();
        // The click also opens the case, which has no capture: its error box is answered.
        DialogAnswers answers;
        // A QPointer turns null when its object is destroyed, which lets the checks below tell a
        // hidden button from a deleted one.
        QPointer<FicheButton> old = ficheButtons(*window).first();
        Orvel_Tane* w = window.get();
        // Sender and receiver share a thread, so the slot runs directly, while the button's own
        // mouse handling is still on the stack. Deleting the button at that point would leave that
        // code working on a destroyed object.
        connect(old.data(), &FicheButton::sendId, w, [w] { w->build_fiche_list(QString()); });
        QTest::mouseClick(old.data(), Qt::LeftButton);
        QVERIFY(old);
        QVERIFY(!old->isVisible());
        QVERIFY(!ficheButtons(*window).contains(old.data()));
        // The three cases have new buttons already, and the old one must not be counted as a
        // fourth.
        QCOMPARE(ficheButtons(*window).size(), 3);
        // Delivers the pending deletions only. An ordinary processEvents() call would not carry
        // them out at this loop level.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
    }
};

// Creates the QApplication that widgets need. The class with Q_OBJECT is declared in a .cpp file,
// so the generated moc code is included after it.
QTEST_MAIN(TestCaseList)
#include "tst_caselist.moc"
