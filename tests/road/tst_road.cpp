// The road of a case through the real program, on one machine: a practice and
// a laboratory, each with its own home, data folder and database server, the
// cloud (MariaDB and the object store), the mail server and the simulated
// cameras, all on 127.0.0.1. The practice runs in this process; the
// laboratory is this program run again with "--road-lab" in a home of its
// own, driven line by line through its standard input.
//
// KV_ROAD_GRABS=<folder> saves grabs of the practice's case list after each
// state change and of the laboratory's window after the case came in.

#include "tests/road/roaddriver.h"
#include "tests/road/roadtools.h"

#include "cloudstorage/cloud_object_name.h"
#include "compare/ui/comparatordialog.h"
#include "core/config.h"
#include "core/constants.h"
#include "devices/simcamera.h"
#include "devices/ui/memoryviewer.h"
#include "devices/ui/viewer_device.h"
#include "devices/usb_clock.h"
#include "directory/ui/contacts.h"
#include "directory/ui/market.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "editor/ui/patientnamedialog.h"
#include "order/ui/conjointe.h"
#include "order/ui/toothselectionwidget.h"
#include "resources/resources.h"
#include "settings/ui/parametresdialog.h"
#include "tests/app/apptestutil.h"
#include "tests/cloud/cloudrig.h"
#include "tests/devices/usbfixture.h"
#include "tests/directory/mapsfixtures.h"
#include "tests/dispatch/mimeparts.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/loopbackports.h"
#include "tests/support/programend.h"
#include "tests/support/standinmaps.h"
#include "tests/support/testcerts.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhome.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testsmtpserver.h"
#include "tools/synthetic/synthetic.h"
#include "widgets/dialogseams.h"
#include "widgets/qcalendarnorva.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDirIterator>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <csignal>
#include <unistd.h>

namespace
{

// Runs one patient case end to end and checks the traces it leaves on both sides. The test slots
// run in the order they are declared and build on each other: firstRun creates the window and
// starts the laboratory process, captures fills m_cases, openCase leaves the first case open,
// sendThroughCloud sends it and sets m_cloudCase, and the later slots use what is left. Dialogs
// are answered by handlers or queued answers set up before the click that opens them. Results are
// read from the two local databases, the cloud database, the object store, the PDFs and the
// received mail, as well as from the windows.
const Road::Company Practice { QStringLiteral("Cabinet Rivoli"), QStringLiteral("0CAB-RV-20260001"),
    QStringLiteral("PRACTICE0PASSWORD001"), QStringLiteral("0140000001"), QStringLiteral("Lenoir"),
    QStringLiteral("Jean") };
const Road::Company Laboratory { QStringLiteral("Labo Céramique"), QStringLiteral("1LAB-CR-20260002"),
    QStringLiteral("LABORATORY0PASSWORD2"), QStringLiteral("0140000002"), QStringLiteral("Artisan"),
    QStringLiteral("Paul") };
const char* const LabSwitch = "--road-lab";

using Road::folderValue;
using Road::openCase;
using Road::pdfsUnder;
using Road::pdfText;
using Road::quoted;
using Road::refresh;
using Road::settle;

QVariant cloudValue(const QString& sql)
{
    return CloudFixture::cloudRead(sql);
}

// A point of the tooth picker that reads tooth.
QPoint toothPoint(const ToothSelectionWidget& picker, int tooth)
{
    // Samples the picker at steps of two pixels, row by row from the top, so the first hit is the
    // topmost sampled point of the tooth and the leftmost one in that row.
    for (int y = 0; y < picker.height(); y += 2)
        for (int x = 0; x < picker.width(); x += 2)
            if (picker.toothAt(QPointF(x, y)) == tooth) {
                // A few pixels in, off the tooth's edge.
                const QPoint inside(x + 3, y + 3);
                // The first hit lies on the outline, so a point further in is tried. A hit at (40,
                // 12) gives (43, 15); if that reads another tooth or none, (40, 12) itself is
                // returned, which has just been read as the right one.
                return picker.toothAt(inside) == tooth ? inside : QPoint(x, y);
            }
    // The value for "not found". fillOrder checks for a negative x before it clicks.
    return QPoint(-1, -1);
}

void chooseInList(QWidget* form, const char* name, int index)
{
    auto* combo = Road::child<QComboBox>(form, name);
    // A missing list is passed over here; fillOrder asks requiredFieldsFilled() after its choices
    // are made.
    if (!combo)
        return;
    combo->setCurrentIndex(index);
    // QComboBox sends activated() for a choice made by the user, not for setCurrentIndex(). It is
    // emitted by hand so that code connected to it runs as it would after a real choice.
    emit combo->activated(index);
}

// ---- The laboratory's side: the program driven through its standard input ----

class LabDriver : public QObject
{
public:
    // Commands are taken in once the event loop runs, since the notifier reports through it. The
    // application object must therefore exist before the driver is built.
    LabDriver()
    {
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

private:
    // Writes one line such as "ROAD|ok|12,15". The prefix lets the reader tell answers from other
    // output on the same stream. The payload must hold no line break, because the reader takes the
    // answer to end there; a '|' inside it does no harm.
    void reply(bool ok, const QString& payload)
    {
        const QByteArray line = "ROAD|" + QByteArray(ok ? "ok" : "fail") + '|' + payload.toUtf8() + '\n';
        fwrite(line.constData(), 1, size_t(line.size()), stdout);
        // Standard output is a pipe here and would be held back in a buffer. Without the flush the
        // practice would wait for an answer that has not left this process.
        fflush(stdout);
    }

    // One read may bring part of a line or several lines at once. The bytes are gathered in
    // m_pending and cut at line breaks, so "refresh\ngrab a.png\n" runs two commands, while "refr"
    // waits for the rest.
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means the other end closed the pipe, a negative value a failed read; both end the
        // laboratory. The notifier is switched off first, because a closed pipe stays readable and
        // would call this again while quit() lets events run.
        if (n <= 0) {
            // The test is gone: close as a user would, the server with it.
            m_input->setEnabled(false);
            quit();
            return;
        }
        m_pending.append(buffer, int(n));
        // Commands such as ship wait in event loops of their own. With the notifier still on, a
        // new line could start a second command in the middle of the first. Bytes that arrive
        // meanwhile stay in the pipe and are reported once the notifier is on again.
        m_input->setEnabled(false);
        while (m_pending.contains('\n')) {
            const int end = m_pending.indexOf('\n');
            const QStringList words = QString::fromUtf8(m_pending.left(end)).split(QLatin1Char(' '));
            // The line leaves the buffer before it is run, so the buffer holds just the commands
            // still to come while this one works.
            m_pending.remove(0, end + 1);
            run(words);
        }
        m_input->setEnabled(true);
    }

    // Each branch must lead to exactly one reply, since lab() in the test waits for one answer per
    // line; a second reply would be taken as the answer to the next command. A missing word reads
    // as an empty string, so "accept" alone asks for case 0. Words are cut at spaces, so a grab's
    // file name can hold none.
    void run(const QStringList& words)
    {
        const QString command = words.value(0);
        if (command == QLatin1String("start")) {
            m_window = Road::firstRunAndLogin(Laboratory);
            // Success is judged by the main page being visible, not merely by a window having been
            // made.
            const bool in = m_window && m_window->findChild<QWidget*>(QStringLiteral("principalWidget"))->isVisible();
            reply(in, in ? QStringLiteral("logged in") : QStringLiteral("no main page"));
        } else if (!m_window) {
            reply(false, QStringLiteral("not started"));
        } else if (command == QLatin1String("refresh")) {
            refresh(*m_window);
            QStringList ids;
            for (FicheButton* b : Road::caseButtons(*m_window))
                ids << QString::number(b->id());
            // The payload lists the laboratory's local case ids, for example "12,15", and is empty
            // when no case is shown. The end of laboratoryAndBack relies on that empty answer.
            reply(true, ids.join(QLatin1Char(',')));
        } else if (command == QLatin1String("grab")) {
            Road::saveGrab(m_window.get(), words.value(1));
            reply(true, QString());
        } else if (command == QLatin1String("accept")) {
            accept(words.value(1).toUInt());
        } else if (command == QLatin1String("ship")) {
            ship(words.value(1).toUInt());
        } else if (command == QLatin1String("quit")) {
            // Answered before closing, because the window and the process wind down afterwards.
            // The test then waits separately for the process to end.
            reply(true, QString());
            quit();
        } else {
            reply(false, QStringLiteral("unknown command ") + command);
        }
    }

    // Opens the received case: the order box "Nouvelle commande" comes
    // first, "Accepter la commande" takes the case and opens it. Answers the
    // box's text, its lines joined by " / ".
    void accept(uint idFiche)
    {
        // Boxes and answers left from earlier commands are dropped, so the text found below
        // belongs to this case. The answer is queued before the button is activated, because the
        // order box comes up during that step.
        m_answers.boxAnswers.clear();
        m_answers.boxes.clear();
        m_answers.queueBox(QStringLiteral("Accepter la commande"));
        FicheButton* button = Road::caseButton(*m_window, idFiche);
        if (!button) {
            reply(false, QStringLiteral("no button for case %1").arg(idFiche));
            return;
        }
        button->signalActivator();
        settle(*m_window);
        QString text;
        // simplified() turns line breaks and runs of blanks into single spaces, which keeps the
        // reply on one line. If several boxes carry the title, the last one counts.
        for (const DialogAnswers::Box& box : m_answers.boxes)
            if (box.title == QLatin1String("Nouvelle commande"))
                text = box.text.simplified();
        if (text.isEmpty()) {
            reply(false, QStringLiteral("no order box"));
            return;
        }
        // The box alone is not enough: ship looks the case up in openedFiches, so accepting must
        // have left it there.
        if (!m_window->openedFiches.contains(idFiche)) {
            reply(false, QStringLiteral("the order box did not open the case: ") + text);
            return;
        }
        reply(true, text);
    }

    // Needs an earlier accept for the same case, as it works on the editor that is already open.
    void ship(uint idFiche)
    {
        fiche* editor = m_window->openedFiches.value(idFiche);
        if (!editor) {
            reply(false, QStringLiteral("case %1 is not open").arg(idFiche));
            return;
        }
        // Set up before the click on butVal, which brings the date dialog up. The chosen day is
        // three days ahead, so on the 10th it is the 13th.
        auto date = Road::whenShownOf<ShipDateDialog>([](ShipDateDialog* d) {
            d->boxDate->setChecked(true);
            d->calendar->setSelectedDate(QDate::currentDate().addDays(3));
            d->accept();
        });
        Road::child<QAbstractButton>(editor, "butVal")->click();
        settle(*m_window);
        // Shipping counts as finished when the case's button has left the list, with up to 30
        // seconds allowed. The test later finds the laboratory's case table empty.
        const bool gone = QTest::qWaitFor([&] { return Road::caseButton(*m_window, idFiche) == nullptr; }, 30000);
        // Both halves are reported as 1 or 0, so "dialog 1, button gone 0" says that the date was
        // given but the case stayed in the list.
        reply(date->done() && gone, QStringLiteral("dialog %1, button gone %2").arg(date->done()).arg(gone));
    }

    // Settles before closing so that work under way can end, and destroys the window while the
    // application object still exists. Works without a window too, as when the input ends before
    // "start". exit() takes effect once control is back in the event loop.
    void quit()
    {
        if (m_window) {
            settle(*m_window);
            m_window->close();
            m_window.reset();
        }
        QCoreApplication::exit(0);
    }

    QSocketNotifier* m_input = nullptr;
    // Bytes read from the input that have not yet been cut into commands; between reads it holds
    // at most an unfinished line.
    QByteArray m_pending;
    // Empty until "start" has run; run() turns the other commands away until then.
    std::unique_ptr<Orvel_Tane> m_window;
    DialogAnswers m_answers;
};

// The driver is declared after the application and so is destroyed before it, as its notifier
// needs. The value passed to exit() in quit() becomes the exit code of the process.
int runLaboratory(int argc, char** argv)
{
    QApplication app(argc, argv);
    // As the program's own start: a dialog closing is no reason to quit.
    app.setQuitOnLastWindowClosed(false);
    kvInitResources();
    LabDriver driver;
    return app.exec();
}

} // namespace

// ---- The practice's side: the test -------------------------------------------

class tst_Road : public QObject
{
    Q_OBJECT

private:
    CloudRig m_rig;
    TestHttpServer m_web { TestHttpServer::Answer };
    TestSmtpServer m_smtp;
    QTemporaryDir m_work;
    // The simulated cameras are pointers because they are built in initTestCase, the Wi-Fi one
    // from ports that are not known before, and because cleanupTestCase takes them down in a set
    // order.
    QScopedPointer<SimCamera> m_usbCamera;
    QScopedPointer<ScopedD2xxBackend> m_usbBackend;
    QScopedPointer<FakeWifiCamera> m_wifiCamera;
    std::unique_ptr<Orvel_Tane> m_window;
    QScopedPointer<DialogAnswers> m_answers;
    // Set by prepareLabHome; starting the laboratory, reading its database and stopping its
    // servers all go by this path.
    QString m_labHome;
    QProcess m_lab;
    // The position matters: 0 is Durand, which goes through the cloud, 1 is Martin, which is
    // compared and then mailed, and 2 is Petit, which takes part in the comparison.
    QList<uint> m_cases; // the practice's cases: two from USB, one from Wi-Fi
    // The cloud's id of the sent case, distinct from both local ids. It stays 0 until
    // sendThroughCloud has read it, and laboratoryAndBack stops on 0.
    uint m_cloudCase = 0;
    QElapsedTimer m_clock;

    QString practiceArchives() const { return m_work.filePath(QStringLiteral("practice-archives")); }
    QString labArchives() const { return m_work.filePath(QStringLiteral("lab-archives")); }

    QVariant practiceValue(const QString& sql) { return folderValue(DocumentsBaseDir() + QStringLiteral("BDD"), sql); }
    QVariant labValue(const QString& sql)
    {
        // Reads the laboratory's data from its folder rather than asking over the pipe, so a check
        // does not depend on what the laboratory says about itself.
        return folderValue(m_labHome + QStringLiteral("/Documents/KELVORANTE/BDD"), sql);
    }

    void mark(const char* step) { qInfo("road: %s at %.1f s", step, m_clock.elapsed() / 1000.0); }

    // Sends one line to the laboratory and waits for its answer.
    QString lab(const QString& command, bool* ok = nullptr, int timeoutMs = 180000)
    {
        // One command is under way at a time: the next line is written after the answer to the
        // last one was read or the wait gave up.
        m_lab.write((command + QLatin1Char('\n')).toUtf8());
        QString answer;
        bool good = false;
        // The wait keeps this process's event loop turning, which QProcess needs to take in the
        // laboratory's output.
        bool got = QTest::qWaitFor(
            [&] {
                while (m_lab.canReadLine()) {
                    const QByteArray line = m_lab.readLine().trimmed();
                    // Other text on the laboratory's standard output is skipped until a line with
                    // the prefix comes.
                    if (!line.startsWith("ROAD|"))
                        continue;
                    const QList<QByteArray> parts = line.split('|');
                    good = parts.value(1) == "ok";
                    // The payload is cut by position, so a '|' inside it survives. In
                    // "ROAD|ok|12,15" it starts at 5 + 2 + 1 = 8 and reads "12,15"; after "fail"
                    // it starts at 10.
                    answer = QString::fromUtf8(line.mid(5 + parts.value(1).size() + 1));
                    return true;
                }
                // A laboratory that has ended stops the wait at once instead of using up the
                // timeout. Since no answer set good, the call still counts as failed. Output
                // already there is read before this test, so a last answer is not lost.
                return m_lab.state() == QProcess::NotRunning;
            },
            timeoutMs);
        if (!got || !good)
            qWarning().noquote() << "road: laboratory" << command << "->"
                                 << (got ? answer : QStringLiteral("no answer")) << "\n"
                                 << labLogTail();
        // Callers that pass no pointer, such as those asking for grabs, get a warning in the log
        // on failure but do not fail the test by it.
        if (ok)
            *ok = got && good;
        return answer;
    }

    // The last 3000 bytes are enough to show the end of a failed run. A log that cannot be opened
    // gives an empty string, so the messages that include it still work.
    QString labLogTail() const
    {
        QFile f(m_work.filePath(QStringLiteral("lab.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
    }

    // A home folder for the laboratory, with the settings of this one but
    // ports and archive folder of its own.
    void prepareLabHome()
    {
        m_labHome = m_work.filePath(QStringLiteral("lab-home"));
        QVERIFY(Road::prepareHome(m_labHome, labArchives()));
    }

    void startLab()
    {
        // The switch sends the started program into runLaboratory through main(). The home must
        // have been made by prepareLabHome before.
        QVERIFY2(Road::startInHome(m_lab, m_labHome, m_work.filePath(QStringLiteral("lab.log")),
                     { QString::fromLatin1(LabSwitch) }),
            qPrintable(m_lab.errorString()));
    }

    // Fills the fixed-prosthesis order of the open case and addresses it: a
    // laboratory of the cloud directory found by name, or a laboratory typed
    // by hand with its mail address.
    void fillOrder(fiche* editor, bool cloudLaboratory)
    {
        // Choosing this kind of order comes first, because the form filled below, mConjointe, is
        // expected to exist by then.
        Road::child<QAbstractButton>(editor, "rbConjointe")->click();
        for (auto [picker, tooth] :
            { std::pair { editor->referenceToothPicker, 11 }, std::pair { editor->productionToothPicker, 11 } }) {
            QVERIFY(picker);
            // The tooth is chosen by a real mouse click at a point the picker itself reads as 11,
            // so its own hit test takes part in the check.
            const QPoint p = toothPoint(*picker, tooth);
            QVERIFY2(p.x() >= 0, "no point of the tooth picker reads 11");
            QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, p);
        }
        QVERIFY(editor->mConjointe);
        // Index 1 is the second entry in these lists. The check after them confirms that the
        // choices, together with the rest of the form, satisfy the order.
        chooseInList(editor->mConjointe, "comboTypeProt", 1);
        chooseInList(editor->mConjointe, "comboAlliage", 1);
        chooseInList(editor->mConjointe, "comboMoignon", 1);
        QVERIFY(editor->mConjointe->requiredFieldsFilled());

        bool picked = false;
        // Held outside the two branches so that the handler prepared in either one still exists at
        // the click on butCollaborateur further down, when its dialog appears.
        std::unique_ptr<Road::WhenShown> finder;
        std::unique_ptr<Road::WhenShown> manual;
        if (cloudLaboratory) {
            finder = Road::whenShownOf<market>([](market* m) {
                auto* name = Road::child<QLineEdit>(m, "editText");
                name->setText(QStringLiteral("Céramique"));
                Road::child<QAbstractButton>(m, "butText")->click();
                auto* list = Road::child<QListWidget>(m, "mlistRes");
                // The search text is a part of the laboratory's name, and the results are given up
                // to 10 seconds. If none come the dialog is closed, so that the test goes on to
                // fail on picked instead of hanging in an open dialog.
                if (!QTest::qWaitFor([list] { return list->count() > 0; }, 10000)) {
                    qWarning("road: the directory found no laboratory");
                    m->close();
                    return;
                }
                Road::saveGrab(m, QStringLiteral("practice-directory.png"));
                list->setCurrentRow(0);
                // The signal is sent directly in place of a mouse double click, with the row
                // selected first as a real click would do.
                emit list->itemDoubleClicked(list->item(0));
            });
        } else {
            manual = Road::whenShown(QStringLiteral("manualContactForm"), [](QWidget* form) {
                Road::child<QLineEdit>(form, "contactName")->setText(QStringLiteral("Labo Courrier"));
                Road::child<QLineEdit>(form, "contactCity")->setText(QStringLiteral("Paris"));
                Road::child<QLineEdit>(form, "email")->setText(QStringLiteral("commandes@labo-courrier.example"));
                Road::child<QAbstractButton>(form, "validate")->click();
            });
        }
        // Serves twice: to find the entry in the contacts and, at the end, as the exact text the
        // editor's button must show.
        const QString wanted = cloudLaboratory ? Laboratory.name : QStringLiteral("Labo Courrier");
        // The click on the add button brings up the directory or the manual form, which finder or
        // manual answers. The list is read as soon as that click returns, so this counts on the
        // inner dialog having ended and its entry being listed by then. The captures by reference
        // hold because the handler is used before fillOrder returns.
        auto contacts = Road::whenShown(QStringLiteral("Contacts"), [&](QWidget* d) {
            Road::child<QAbstractButton>(d, cloudLaboratory ? "ajoutCloud" : "ajoutManuel")->click();
            auto* list = Road::child<QListWidget>(d, "listContact");
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->text().contains(wanted)) {
                    picked = true;
                    emit list->itemClicked(list->item(i));
                    return;
                }
            }
            // Reached when no entry matches. Closing the dialog lets the click on butCollaborateur
            // return, and the check on picked reports the failure.
            qobject_cast<QDialog*>(d)->reject();
        });
        Road::child<QAbstractButton>(editor, "butCollaborateur")->click();
        QVERIFY(contacts->done());
        QVERIFY2(picked, "the laboratory was not in the contacts");
        QCOMPARE(Road::child<QAbstractButton>(editor, "butCollaborateur")->text(), wanted);
    }

    // The practice refreshes: its row of the sent case and the button that
    // shows it, in the state's colour, as the laboratory left them.
    void practiceShows(int avancement, const QString& grab)
    {
        // Always looks at the first case, the one sent through the cloud. A failed check in here
        // leaves this helper, not the slot that called it, though the slot is still counted as
        // failed.
        refresh(*m_window);
        const uint id = m_cases.at(0);
        const QString row = QStringLiteral(" FROM fiche WHERE idFiche = %1").arg(id);
        // Written before the comparison so that a failing run shows the values found. send and
        // idCloudUser2 are logged here but not compared.
        qInfo().noquote() << "road: practice row after refresh: avancement"
                          << practiceValue(QStringLiteral("SELECT avancement") + row).toInt() << "send"
                          << practiceValue(QStringLiteral("SELECT send") + row).toInt() << "idCloudUser2"
                          << practiceValue(QStringLiteral("SELECT idCloudUser2") + row).toUInt();
        QCOMPARE(practiceValue(QStringLiteral("SELECT avancement") + row).toInt(), avancement);
        FicheButton* button = Road::caseButton(*m_window, id);
        QVERIFY(button);
        // The list shows the state by colour alone here, so the button's style sheet is searched
        // for the colour the program gives to this state.
        QVERIFY2(button->styleSheet().contains(FicheButton::stateColour(avancement, false)),
            qPrintable(button->styleSheet()));
        Road::saveGrab(m_window.get(), grab);
    }

private slots:
    void initTestCase()
    {
        // Started first, because mark() reads it for its times.
        m_clock.start();
        kvInitResources();
        QVERIFY(m_work.isValid());
        QVERIFY(TestDbServer::start());
        // Both accounts must exist on the cloud database before either program goes through its
        // first run with them.
        QVERIFY(TestDbServer::addCloudAccount(Practice.login, Practice.password));
        QVERIFY(TestDbServer::addCloudAccount(Laboratory.login, Laboratory.password));

        QVERIFY(m_rig.start());
        m_rig.applyStorageSettings();
        QVERIFY(m_web.listen());
        StandInMaps::serveOn(m_web);
        // These two replies feed the address step of the first run: the first names the country,
        // the second places the test address and gives its coordinates.
        m_web.addRoute(QStringLiteral("/maps/api/place/autocomplete/xml"), 200,
            MapsFixtures::autocompleteReply({ MapsFixtures::prediction("France", { "country", "political" }) }),
            "application/xml");
        m_web.addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            MapsFixtures::geocodeReply(
                { MapsFixtures::result(Road::Address, MapsFixtures::rivoli(), "48.8606", "2.33764", "rivoli-id") }),
            "application/xml");
        QVERIFY2(m_smtp.start(), qPrintable(m_smtp.errorString()));

        using KvConfig::Key;
        KvConfig::set(Key::ConnectivityTestUrl, m_web.url().toString());
        KvConfig::set(Key::SmtpCaFile, m_smtp.caFile());
        KvConfig::set(Key::SmtpPort, m_smtp.tlsPort());
        KvConfig::set(Key::NotificationMailServer, QStringLiteral("127.0.0.1"));
        KvConfig::set(Key::NotificationMailAddress, TestSmtpServer::User);
        KvConfig::set(Key::NotificationMailPassword, TestSmtpServer::Password);
        KvConfig::set(Key::ArchivePath, practiceArchives());
        const QString guides = m_work.filePath(QStringLiteral("guides"));
        QVERIFY(synth::writeFirstRunGuides(guides));
        KvConfig::set(Key::ShadeGuideBaseDir, guides);
        // The archive folders chosen in the settings exist, as the settings dialog makes sure.
        QVERIFY(QDir().mkpath(practiceArchives()) && QDir().mkpath(labArchives()));

        // The cameras: the USB one behind the simulated link, the Wi-Fi one on loopback.
        const FakeWifiCamera::Ports ports = FakeWifiCamera::useLoopbackSettings();
        FakeMobileApp::useLoopbackPort();
        m_usbCamera.reset(new SimCamera);
        m_usbCamera->label = QByteArrayLiteral("Fauteuil USB");
        // The three captures lie a minute apart in the past, so their order in time is clear. With
        // the test started at 10:00 they are dated 09:00, 09:01 and 09:02.
        const QDateTime taken = QDateTime::currentDateTimeUtc().addSecs(-3600);
        m_usbCamera->setSlot(1, usbfix::shadeSlot(QStringLiteral("Durand"), QStringLiteral("1Jean"), taken));
        m_usbCamera->setSlot(
            2, usbfix::shadeSlot(QStringLiteral("Martin"), QStringLiteral("1Jean"), taken.addSecs(60)));
        // The backend works on the camera through a plain pointer, so the camera has to outlive
        // it; cleanupTestCase resets them in that order.
        m_usbBackend.reset(new ScopedD2xxBackend(m_usbCamera.data()));
        m_wifiCamera.reset(new FakeWifiCamera(ports.command, ports.reply, ports.data));
        QVERIFY(m_wifiCamera->isListening());
        const synth::Capture& capture = usbfix::source().capture;
        const QDateTime wifiTaken = taken.addSecs(120);
        m_wifiCamera->setSlot(0,
            FakeWifiCamera::Slot::shade(QStringLiteral("Petit"), QStringLiteral("1Jean"), wifiTaken,
                FakeWifiCamera::caseBlock(capture.photo_dent, capture.carte_dent, capture.matrice_calibration,
                    capture.isIntensityLambdas, QStringLiteral("Petit"), QStringLiteral("21"), wifiTaken),
                capture.isIntensityLambdas ? 1 : 0));
        m_wifiCamera->setUserNames({ QStringLiteral("Jean"), QString(), QString(), QString() });

        // Comes after the settings above, since the laboratory's home takes them over. A setting
        // changed later in this process would not be in that copy.
        prepareLabHome();
        m_answers.reset(new DialogAnswers);
        mark("servers up");
    }

    // Qt Test runs this even when an earlier slot failed, initTestCase included, so the process
    // state and the window are looked at before they are used.
    void cleanupTestCase()
    {
        if (m_lab.state() != QProcess::NotRunning) {
            // The laboratory gets a minute to answer and another to end by itself, so that it can
            // close its own database server. After that it is killed.
            lab(QStringLiteral("quit"), nullptr, 60000);
            if (!m_lab.waitForFinished(60000))
                ProgramEnd::kill(m_lab, m_labHome);
        }
        mark("laboratory closed");
        if (m_window) {
            settle(*m_window);
            m_window->close();
            m_window.reset();
            // No event loop is sure to run here any more, so objects left for deferred deletion
            // are deleted by hand before the servers go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        mark("practice closed");
        m_answers.reset();
        // Whatever happened above, no server of either folder outlives the test.
        ProgramEnd::stopServersUnder(TestHome::path());
        ProgramEnd::stopServersUnder(m_labHome);
        m_wifiCamera.reset();
        m_usbBackend.reset();
        m_usbCamera.reset();
        m_smtp.stop();
        mark("end");
    }

    // 1. The first run of both: company, address and user through the
    // first-run dialogs, then the login.
    void firstRun()
    {
        // The window is kept in the member for all the slots that follow. Their checks for a null
        // window or a missing case stop them when this one did not get that far.
        m_window = Road::firstRunAndLogin(Practice);
        QVERIFY(m_window);
        QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("principalWidget"))->isVisible());
        // Exactly one database server must run from this home. More than one would mean that the
        // first run left another behind.
        QVERIFY(ProgramEnd::serversUnder(TestHome::path()).size() == 1);
        QCOMPARE(practiceValue(QStringLiteral("SELECT nom FROM societe")).toString(), Practice.name);
        // The local row holds the company's cloud id, and the cloud row is looked up by it. This
        // shows that the two records belong together, which comparing names on both sides would
        // not.
        const uint company = practiceValue(QStringLiteral("SELECT idCloud FROM societe")).toUInt();
        QVERIFY(company != 0);
        QCOMPARE(
            cloudValue(QStringLiteral("SELECT login FROM societe WHERE idSocieteCloud = %1").arg(company)).toString(),
            Practice.login);
        QCOMPARE(
            cloudValue(QStringLiteral("SELECT ville FROM societe WHERE idSocieteCloud = %1").arg(company)).toString(),
            QStringLiteral("Paris"));
        const uint user = practiceValue(QStringLiteral("SELECT idCloud FROM utilisateur")).toUInt();
        QVERIFY(user != 0);
        QCOMPARE(cloudValue(QStringLiteral("SELECT nom FROM utilisateur WHERE idUtilisateurCloud = %1").arg(user))
                     .toString(),
            Practice.userNom);
        mark("practice first run");

        // Started once the practice is logged in, so the two first runs do not overlap and a
        // failure can be told apart by side.
        startLab();
        bool ok = false;
        lab(QStringLiteral("start"), &ok);
        QVERIFY2(ok, "the laboratory's first run did not end logged in");
        QVERIFY(ProgramEnd::serversUnder(m_labHome).size() == 1);
        QCOMPARE(labValue(QStringLiteral("SELECT nom FROM societe")).toString(), Laboratory.name);
        QCOMPARE(cloudValue(QStringLiteral("SELECT type FROM societe WHERE login = %1").arg(quoted(Laboratory.login)))
                     .toString(),
            QStringLiteral("1"));
        mark("laboratory first run");
    }

    // 2. Two captures from the camera over USB and one over Wi-Fi.
    void captures()
    {
        QVERIFY(m_window);
        auto* add = Road::child<QAbstractButton>(m_window.get(), "butAjoutFiche");
        // Imports everything one camera holds. expectedCases is the running total in the list, not
        // the number added: 2 after the USB camera, 3 after the Wi-Fi one. Both handlers are set
        // up before the click, as the memory window follows from the camera chosen in the first
        // dialog.
        const auto importFrom = [&](const QString& cameraText, int expectedCases) {
            auto picker = Road::whenShownOf<viewer_device>([cameraText](viewer_device* d) {
                QToolButton* camera = nullptr;
                // The camera buttons come as the cameras answer; none after the wait is reported below.
                (void)QTest::qWaitFor(
                    [&] {
                        // The buttons are asked for again at each turn of the wait, because a
                        // camera may answer after the dialog has opened.
                        for (QToolButton* b : d->buttons())
                            if (b->text() == cameraText)
                                camera = b;
                        return camera != nullptr;
                    },
                    15000);
                if (!camera) {
                    qWarning().noquote() << "road: no camera" << cameraText;
                    // Closing the dialog ends the import, so the checks after the click fail
                    // instead of the test hanging.
                    d->reject();
                    return;
                }
                camera->click();
            });
            auto memory = Road::whenShownOf<memoryViewer>([](memoryViewer* d) {
                Road::saveGrab(d, QStringLiteral("practice-camera-memory.png"));
                Road::child<QAbstractButton>(d, "acceptToutBut")->click();
            });
            add->click();
            QVERIFY(picker->done());
            QVERIFY(memory->done());
            QVERIFY(settle(*m_window));
            QTRY_COMPARE_WITH_TIMEOUT(Road::caseButtons(*m_window).size(), expectedCases, 30000);
        };
        {
            // The virtual clock lives for this block, so the USB import runs under it and the
            // Wi-Fi import after it does not.
            VirtualDeviceClock clock;
            importFrom(QStringLiteral("Fauteuil USB"), 2);
        }
        QVERIFY(m_usbCamera->countWrites(0) >= 0);
        importFrom(QStringLiteral("Cam1"), 3);
        // Counts the cases that have both stored images, so an import that made rows without
        // pictures fails here.
        QCOMPARE(practiceValue(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE LENGTH(photo_dent) > 0 AND "
                                              "LENGTH(carte_dent) > 0"))
                     .toInt(),
            3);
        // The ids are collected by patient name rather than by import order, which fixes the
        // positions in m_cases that the later slots rely on.
        for (const QString& nom : { QStringLiteral("Durand"), QStringLiteral("Martin"), QStringLiteral("Petit") }) {
            const uint id
                = practiceValue(QStringLiteral("SELECT idFiche FROM fiche WHERE nom = %1").arg(quoted(nom))).toUInt();
            QVERIFY2(id != 0, qPrintable(nom));
            m_cases << id;
        }
        // Shows that the third case really was asked for over the Wi-Fi link.
        QVERIFY(!m_wifiCamera->commands().filter(QStringLiteral("GetFiche")).isEmpty());
        Road::saveGrab(m_window.get(), QStringLiteral("practice-1-imported.png"));
        mark("captures imported");
    }

    // 3. The first case opened: contour, zones, shade map and translucency;
    // the patient's name edited and stored.
    void openCase()
    {
        QVERIFY(m_cases.size() == 3);
        // The leading "::" is needed: inside this class the plain name means this slot, not the
        // helper taken from Road.
        fiche* editor = ::openCase(*m_window, m_cases.at(0));
        QVERIFY(editor);
        // A reference, so the checks below see what each click changes in the open document.
        const FicheDocument& doc = editor->document();
        // The contour must be there as soon as the case is open, before a tool is used.
        QVERIFY(doc.mResultSnake.count > 0);
        QVERIFY(!doc.photoDentCCM.isNull());
        Road::child<QAbstractButton>(editor, "but3zones")->click();
        QVERIFY(!doc.zoneMapImage.isNull());
        Road::saveGrab(editor, QStringLiteral("practice-case-zones.png"));
        Road::child<QAbstractButton>(editor, "butTranslu")->click();
        QVERIFY(!doc.transluDent.isNull());
        Road::saveGrab(editor, QStringLiteral("practice-case-translucency.png"));

        auto name = Road::whenShownOf<PatientNameDialog>([](PatientNameDialog* d) {
            d->prenomEdit()->setText(QStringLiteral("Camille"));
            Road::child<QAbstractButton>(d, "validerButton")->click();
        });
        Road::child<QAbstractButton>(editor, "butPatient")->click();
        QVERIFY(name->done());
        // Read straight after the dialog with no wait, so the name has to be stored by the time
        // the click returns. The case stays open for sendThroughCloud.
        QCOMPARE(
            practiceValue(QStringLiteral("SELECT prenom FROM fiche WHERE idFiche = %1").arg(m_cases.at(0))).toString(),
            QStringLiteral("Camille"));
        mark("case opened");
    }

    // 4. The order filled, the laboratory chosen from the directory, the
    // order PDF written, the case sent through the cloud.
    void sendThroughCloud()
    {
        // Takes the editor that openCase left open rather than opening the case again.
        fiche* editor = m_window->openedFiches.value(m_cases.at(0));
        QVERIFY(editor);
        fillOrder(editor, true);
        // The order is checked by the laboratory's cloud id, here in the practice's row and
        // further down in the cloud's row, so choosing another company of a similar name would
        // show.
        const uint labCompany = cloudValue(
            QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = %1").arg(quoted(Laboratory.login)))
                                    .toUInt();
        QCOMPARE(
            practiceValue(QStringLiteral("SELECT idCloudSociete2 FROM fiche WHERE idFiche = %1").arg(m_cases.at(0)))
                .toUInt(),
            labCompany);

        const QString pdf = m_work.filePath(QStringLiteral("commande Durand.pdf"));
        // The file name is queued first, because the question for it comes up while the PDF action
        // runs.
        m_answers->queueFile(pdf);
        editor->actionPdfDetaille->trigger();
        QVERIFY(QFileInfo(pdf).size() > 0);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Durand")), qPrintable(text.left(500)));
        QVERIFY2(text.contains(Laboratory.name), qPrintable(text.left(500)));

        auto send = Road::whenShownOf<SendFicheDialog>([](SendFicheDialog* d) {
            Road::saveGrab(d, QStringLiteral("practice-send-dialog.png"));
            Road::child<QAbstractButton>(d, "butCloudCommande")->click();
            Road::child<QAbstractButton>(d, "butValid")->click();
        });
        Road::child<QAbstractButton>(editor, "butVal")->click();
        QVERIFY(send->done());
        QVERIFY(settle(*m_window));
        // The cloud id appears in the local row when the sending has got through, which may be
        // after the dialog has closed; hence the wait before it is kept in m_cloudCase.
        QTRY_VERIFY_WITH_TIMEOUT(
            practiceValue(QStringLiteral("SELECT idCloudFiche FROM fiche WHERE idFiche = %1").arg(m_cases.at(0)))
                    .toUInt()
                != 0,
            30000);
        m_cloudCase
            = practiceValue(QStringLiteral("SELECT idCloudFiche FROM fiche WHERE idFiche = %1").arg(m_cases.at(0)))
                  .toUInt();
        QCOMPARE(
            practiceValue(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = %1").arg(m_cases.at(0))).toInt(),
            1);
        QCOMPARE(
            cloudValue(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = %1").arg(m_cloudCase)).toInt(),
            1);
        QCOMPARE(
            cloudValue(QStringLiteral("SELECT idCloudSociete2 FROM fiche WHERE idFicheCloud = %1").arg(m_cloudCase))
                .toUInt(),
            labCompany);
        // The object store must hold both the picture and the spectral block of the case, apart
        // from its database row.
        QCOMPARE(
            m_rig.objectsOf(m_cloudCase, { CloudObjectName::BayerPicture, CloudObjectName::SpectralBlock }).size(), 2);
        practiceShows(1, QStringLiteral("practice-2-sent.png"));
        mark("sent through the cloud");
    }

    // 5 and 6. The laboratory takes the case in, accepts and ships it; the
    // practice's refresh shows each state; the practice finishes and archives it.
    void laboratoryAndBack()
    {
        QVERIFY(m_cloudCase != 0);
        // Starts at FROM so that each query puts its own "SELECT column " in front.
        const QString cloudRow = QStringLiteral("FROM fiche WHERE idFicheCloud = %1").arg(m_cloudCase);
        bool ok = false;
        const QString received = lab(QStringLiteral("refresh"), &ok);
        QVERIFY(ok);
        // The laboratory numbers the case by itself. Its local id is found through the cloud id,
        // and that local id is what the accept and ship commands take.
        const uint labCase
            = labValue(QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudFiche = %1").arg(m_cloudCase)).toUInt();
        // The list is split before the search so that whole ids are compared: case 1 is not found
        // in "12,15".
        QVERIFY2(
            labCase != 0 && received.split(QLatin1Char(',')).contains(QString::number(labCase)), qPrintable(received));
        QCOMPARE(labValue(QStringLiteral("SELECT nom FROM fiche WHERE idFiche = %1").arg(labCase)).toString(),
            QStringLiteral("Durand"));
        QCOMPARE(cloudValue(QStringLiteral("SELECT send ") + cloudRow).toInt(), 1);
        lab(QStringLiteral("grab lab-1-received.png"));
        practiceShows(1, QStringLiteral("practice-3-received-by-lab.png"));
        mark("received by the laboratory");

        // Found through the company's login, as the user's cloud id is not known to this process.
        // It is compared with the user recorded on the case once it is accepted.
        const uint labUser = cloudValue(QStringLiteral("SELECT u.idUtilisateurCloud FROM utilisateur u JOIN societe s "
                                                       "ON s.idSocieteCloud = u.idSocieteCloud WHERE s.login = %1")
                                            .arg(quoted(Laboratory.login)))
                                 .toUInt();
        QVERIFY(labUser != 0);
        const QString box = lab(QStringLiteral("accept %1").arg(labCase), &ok);
        QVERIFY(ok);
        QVERIFY2(box.contains(QStringLiteral("Société : ") + Practice.name), qPrintable(box));
        QVERIFY2(
            box.contains(QStringLiteral("Praticien : ") + Practice.userNom + QLatin1Char(' ') + Practice.userPrenom),
            qPrintable(box));
        // Accepting must leave the laboratory's user on the case both in the cloud and in the
        // laboratory's own row.
        QCOMPARE(cloudValue(QStringLiteral("SELECT idCloudUser2 ") + cloudRow).toUInt(), labUser);
        QCOMPARE(labValue(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = %1").arg(labCase)).toUInt(),
            labUser);
        lab(QStringLiteral("grab lab-2-accepted.png"));
        // Still state 1: accepting records who took the case but does not move avancement.
        // Shipping does that, from 1 to 2.
        practiceShows(1, QStringLiteral("practice-4-accepted.png"));
        mark("accepted");

        lab(QStringLiteral("ship %1").arg(labCase), &ok);
        QVERIFY(ok);
        QCOMPARE(cloudValue(QStringLiteral("SELECT avancement ") + cloudRow).toInt(), 2);
        QVERIFY(cloudValue(QStringLiteral("SELECT dateDeliver ") + cloudRow).toDateTime().isValid());
        QCOMPARE(
            cloudValue(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = %1").arg(m_cloudCase)).toInt(),
            2);
        // A shipped case leaves the laboratory's table, and what stays there is the archived PDF
        // looked for next.
        QCOMPARE(labValue(QStringLiteral("SELECT COUNT(*) FROM fiche")).toInt(), 0);
        // Written as a wait with QFAIL so that the log's tail is read after the wait has failed,
        // when it shows the latest lines.
        if (!QTest::qWaitFor([this] { return !pdfsUnder(labArchives()).isEmpty(); }, 30000))
            QFAIL(qPrintable(QStringLiteral("no archive PDF in the laboratory's folder\n") + labLogTail()));
        QVERIFY(!pdfText(pdfsUnder(labArchives()).first()).isEmpty());
        practiceShows(2, QStringLiteral("practice-5-shipped.png"));
        mark("shipped");

        // The practice finishes the shipped case: archived with its PDF, gone everywhere.
        fiche* editor = ::openCase(*m_window, m_cases.at(0));
        QVERIFY(editor);
        // Queued before the click, because finishing the case brings up a box that has to be
        // answered.
        m_answers->queueBox(QMessageBox::Ok);
        Road::child<QAbstractButton>(editor, "butVal")->click();
        QVERIFY(settle(*m_window));
        QTRY_COMPARE_WITH_TIMEOUT(
            practiceValue(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = %1").arg(m_cases.at(0))).toInt(),
            0, 30000);
        // The cloud's case row and its stored objects are gone, but the row in commandes stays and
        // moves on to 3.
        QCOMPARE(cloudValue(QStringLiteral("SELECT COUNT(*) ") + cloudRow).toInt(), 0);
        QCOMPARE(
            cloudValue(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = %1").arg(m_cloudCase)).toInt(),
            3);
        QVERIFY(m_rig.objectsOf(m_cloudCase, CloudObjectName::allSuffixes()).isEmpty());
        // Given its own wait, since the PDF may be written after the row has been removed.
        QTRY_VERIFY_WITH_TIMEOUT(!pdfsUnder(practiceArchives()).isEmpty(), 30000);
        const QString archived = pdfText(pdfsUnder(practiceArchives()).first());
        QVERIFY2(archived.contains(QStringLiteral("Durand")), qPrintable(archived.left(500)));
        QVERIFY(Road::caseButton(*m_window, m_cases.at(0)) == nullptr);
        Road::saveGrab(m_window.get(), QStringLiteral("practice-6-finished.png"));
        // After the practice finished the case a further refresh must not bring it back to the
        // laboratory, so the list of ids has to be empty. ok is checked first, because a failed
        // call without an answer gives an empty text as well.
        const QString labAfter = lab(QStringLiteral("refresh"), &ok);
        QVERIFY(ok);
        QVERIFY2(labAfter.isEmpty(), qPrintable(labAfter));
        mark("finished and archived");
    }

    // 6. A comparison of the two remaining cases with its PDF report.
    void comparison()
    {
        // The first case was finished and removed in the slot before, so the two that remain are
        // compared.
        for (uint id : { m_cases.at(1), m_cases.at(2) }) {
            FicheButton* button = Road::caseButton(*m_window, id);
            QVERIFY(button);
            button->setCompareChecked(true);
        }
        Road::child<QAbstractButton>(m_window.get(), "qpbCompareFiles")->click();
        ComparatorDialog* dialog = nullptr;
        // Searched for among the top-level windows, as the click does not hand the dialog back.
        // The assignment inside the condition keeps the pointer for the steps below.
        QVERIFY(QTest::qWaitFor([&] { return (dialog = Road::topLevelOf<ComparatorDialog>()) != nullptr; }, 60000));
        // A missing selector or menu skips the choice of a shade guide without failing; the report
        // is then made with whatever guide is set.
        if (auto* guides = Road::child<QToolButton>(dialog, "qtbShadeGuideSelector"); guides && guides->menu())
            for (QAction* action : guides->menu()->actions())
                if (action->objectName() == QLatin1String("selectTeintier_0"))
                    action->trigger();
        Road::child<QAbstractButton>(dialog, "qtbThreeZonesTool")->click();
        QTest::qWait(200);
        Road::saveGrab(dialog, QStringLiteral("practice-comparison.png"));
        const QString pdf = m_work.filePath(QStringLiteral("comparaison.pdf"));
        // Emptied so that the count after the click shows that the report asked for text exactly
        // once.
        m_answers->textRequests.clear();
        m_answers->queueText(QStringLiteral("Martin et Petit"));
        m_answers->queueFile(pdf);
        Road::child<QAbstractButton>(dialog, "qtbPrintReport")->click();
        QCOMPARE(m_answers->textRequests.size(), 1);
        QVERIFY(QFileInfo(pdf).size() > 0);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Martin et Petit")), qPrintable(text.left(500)));
        dialog->close();
        // If closing leaves the dialog for deferred deletion, it is deleted now, so the next slot
        // does not start with it still around.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mark("comparison");
    }

    // 7. The same order sent by mail instead: the mail account tested and
    // stored in the settings, the order mail received with its attachments.
    void sendByMail()
    {
        m_smtp.clear();
        auto settings = Road::whenShownOf<ParametresDialog>([this](ParametresDialog* d) {
            Road::child<QLineEdit>(d, "leMail")->setText(TestSmtpServer::User);
            Road::child<QLineEdit>(d, "leMailMdp")->setText(TestSmtpServer::Password);
            Road::child<QLineEdit>(d, "leServMail")->setText(QStringLiteral("127.0.0.1"));
            Road::child<QComboBox>(d, "comboMail")->setCurrentIndex(1);
            // The result of the mail test is shown in a box, so its answer is queued before the
            // button is clicked.
            m_answers->queueBox(QMessageBox::Ok);
            Road::child<QAbstractButton>(d, "butTestMail")->click();
            d->reject();
        });
        Road::child<QAbstractButton>(m_window.get(), "parametreBut")->click();
        QVERIFY(settings->done());
        QCOMPARE(m_smtp.messages().size(), 1);
        // Emptied again after the test message was counted, so that the first message found below
        // is the order.
        m_smtp.clear();

        fiche* editor = ::openCase(*m_window, m_cases.at(1));
        QVERIFY(editor);
        fillOrder(editor, false);
        auto send = Road::whenShownOf<SendFicheDialog>([](SendFicheDialog* d) {
            auto* mail = Road::child<QAbstractButton>(d, "butMailCommande");
            // When the mail choice is disabled the dialog is closed, so the test runs on and fails
            // at the wait for a message instead of hanging.
            if (!mail->isEnabled()) {
                qWarning("road: mail sending is not offered");
                d->reject();
                return;
            }
            mail->click();
            Road::child<QAbstractButton>(d, "butValid")->click();
        });
        Road::child<QAbstractButton>(editor, "butVal")->click();
        QVERIFY(send->done());
        QTRY_VERIFY_WITH_TIMEOUT(!m_smtp.messages().isEmpty(), 60000);
        QVERIFY(settle(*m_window));
        const TestSmtpServer::Message mail = m_smtp.messages().first();
        // Compares the envelope's recipients, which decide where the mail goes, with the address
        // typed in fillOrder; an extra recipient would fail too.
        QCOMPARE(mail.rcptTos, QStringList { QStringLiteral("commandes@labo-courrier.example") });
        const ParsedMail parsed = parseMail(mail.raw);
        // The subject is decoded first, because mail headers may carry text in an encoded form.
        QVERIFY(decodeHeader(parsed.headers.value("subject")).startsWith(QStringLiteral("Commande KELVORANTE - ")));
        QByteArray orderPdf;
        // Finds the order by its attachment name. With no such part orderPdf stays empty, and the
        // check for "%PDF" below fails.
        for (const MimePart& part : parsed.parts)
            if (part.headers.value("content-disposition").contains("filename=Commande.pdf"))
                orderPdf = part.decoded();
        QVERIFY2(orderPdf.startsWith("%PDF"), "the order mail carries no order PDF");
        // Saved to disk because pdfText reads from a file path.
        const QString attached = m_work.filePath(QStringLiteral("attached.pdf"));
        QVERIFY(testcerts::writeFile(attached, orderPdf));
        const QString attachedText = pdfText(attached);
        QVERIFY2(attachedText.contains(QStringLiteral("Martin")), qPrintable(attachedText.left(500)));
        // A mailed case goes to state 4, not to 1 as one sent through the cloud does. The change
        // may come after the server has the message, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(
            practiceValue(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = %1").arg(m_cases.at(1))).toInt(),
            4, 30000);
        refresh(*m_window);
        Road::saveGrab(m_window.get(), QStringLiteral("practice-7-mailed.png"));
        mark("sent by mail");
    }
};

// The switch is looked for before an application object is made, since a process can hold one
// QApplication and runLaboratory makes its own. In the test's process the result of qExec becomes
// the exit code, which is 0 when nothing failed.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], LabSwitch) == 0)
            return runLaboratory(argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    tst_Road test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_road.moc"
