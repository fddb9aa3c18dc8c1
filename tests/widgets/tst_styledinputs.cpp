/*
 * Checks the look and behaviour of the program's message box, line edit, combo box, calendar and
 * text edit menu by building real widgets and reading back their style sheets, palettes, signals
 * and painted pixels. Qt Test runs the private slots in the order of declaration, after
 * initTestCase. A slot ending in _data fills a table, and the slot of the same name without that
 * ending runs once per row, reading its values with QFETCH. A failed check returns from its slot
 * at once, so anything set on the whole application has to be undone by a guard rather than by a
 * last line.
 */
#include "resources/resources.h"
#include "tests/support/placeholderink.h"
#include "tests/support/shownastyped.h"
#include "widgets/darkstyle.h"
#include "widgets/lineedit_kv.h"
#include "widgets/qcalendarnorva.h"
#include "widgets/qcomboboxnorva.h"
#include "widgets/qmessageboxx.h"
#include "widgets/textedit.h"

#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

// Reaches the protected painting of the calendar.
class PaintableCalendar : public qCalendarNorva
{
public:
    using qCalendarNorva::paintCell;
};

class TestStyledInputs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so what it sets up holds for the widgets
    // built in the slots below.
    void initTestCase() { kvInitResources(); }

    void messageBoxLook()
    {
        qmessageboxx box;
        QCOMPARE(box.parent(), nullptr);
        // A QPixmap that cannot load its path becomes null without reporting an error, so a wrong
        // path shows up only through a check like this one.
        QVERIFY(!QPixmap(QString::fromLatin1(qmessageboxx::IconPath)).isNull());
        QVERIFY(!box.windowIcon().pixmap(16, 16).isNull());
        const Qt::WindowFlags flags = box.windowFlags();
        // The window type is a field of several bits: Qt::Dialog contains the Qt::Window bit, so
        // testFlag(Qt::Window) would pass for a dialog too. Masking first makes the comparison
        // exact.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!(box.windowFlags() & Qt::WindowContextHelpButtonHint));
        // The comparison is exact, spaces included. The adjacent literals join into one string
        // without line breaks.
        QCOMPARE(box.styleSheet(),
            QStringLiteral("QWidget {background: rgb(93,93,93);color: white;}QLineEdit, QTextEdit, QComboBox "
                           "{background: white;color: black;}QPushButton:!hover{ border:none; }QPushButton "
                           "{padding-top: 5px; padding-bottom: 5px; padding-left: 10px; padding-right: 10px;}"
                           "QPushButton:hover{padding:2px 2px 2px 2px;}"));
    }

    // Every box of the program shows names, folders and comments as typed,
    // even at the start of its text; its line breaks stay.
    void messageBoxShowsNamesAsTyped_data() { markupNameRows(); }
    void messageBoxShowsNamesAsTyped()
    {
        QFETCH(QString, name);
        qmessageboxx box;
        // The name stands at the very start and again after a line break. A label in Qt::AutoText
        // mode guesses its format from something like a tag before the first line break, so the
        // leading copy is the one that could turn the text rich.
        const QString text = name + QStringLiteral(" : fiche exportée.\nDossier : ") + name;
        box.setText(text);
        // QMessageBox itself gives this object name to its internal text label; the label has no
        // public accessor.
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QVERIFY(shownAsTyped(label->textFormat(), label->text()));
    }

    // In every look of the program a placeholder is drawn fainter than typed
    // text, so an empty field never looks filled.
    void placeholdersLookEmpty_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("fieldStyle");
        QTest::addColumn<bool>("programEdit");
        QTest::addColumn<bool>("applicationStyle");
        const QString blackOnWhite = QStringLiteral("color: black; background: white;");
        // Two passes over six looks give twelve rows. The suffix from app keeps the row names
        // distinct, and the values must be streamed in the order of the addColumn calls above.
        for (const bool application : { false, true }) {
            const char* app = application ? "with the program's own style" : "alone";
            QTest::addRow("no style sheet, %s", app) << QString() << QString() << false << application;
            QTest::addRow("dark dialog, %s", app) << darkDialogStyle() << QString() << false << application;
            QTest::addRow("dark panel, %s", app) << darkPanelStyle() << QString() << false << application;
            QTest::addRow("message box, %s", app)
                << qmessageboxx::styleSheet() << QString() << false << application;
            QTest::addRow("the program's line edit, %s", app)
                << darkPanelStyle() << QString() << true << application;
            // The only row with a sheet on the field itself; the form's dark sheet is still set
            // around it.
            QTest::addRow("the field's own sheet, %s", app)
                << darkPanelStyle() << blackOnWhite << false << application;
        }
    }
    void placeholdersLookEmpty()
    {
        QFETCH(QString, style);
        QFETCH(QString, fieldStyle);
        QFETCH(bool, programEdit);
        QFETCH(bool, applicationStyle);
        if (applicationStyle)
            qApp->setStyleSheet(darkMenuStyle());
        // The application's style sheet outlives this slot and would colour the tests after it.
        // The guard clears it on every way out, including the early return of a failed check.
        const auto back = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        QLineEdit* edit = programEdit ? new lineEdit_KV(&form) : new QLineEdit(&form);
        edit->setObjectName(QStringLiteral("field"));
        edit->setPlaceholderText(QStringLiteral("www.monlaboratoire.fr"));
        layout->addWidget(edit);
        if (!fieldStyle.isEmpty())
            edit->setStyleSheet(fieldStyle);
        form.setStyleSheet(style);
        form.resize(300, 60);
        form.show();
        // The colours are examined only once the window is exposed, when the style sheets have
        // been applied to the field.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QStringList problems = PlaceholderInk::problems(&form);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // A look set later is followed too.
        form.setStyleSheet(style + QStringLiteral("QLineEdit {color: rgb(0,0,120);}"));
        // The added rule reaches the field through its parent. In the row where the field has its
        // own sheet, that sheet wins over inherited rules, so the text stays black there.
        const QStringList later = PlaceholderInk::problems(&form);
        QVERIFY2(later.isEmpty(), qPrintable(later.join(QLatin1Char('\n'))));
    }

    void lineEditFocusSignals()
    {
        lineEdit_KV edit(nullptr);
        QSignalSpy focussed(&edit, &lineEdit_KV::focussed);
        QSignalSpy on(&edit, &lineEdit_KV::focussOn);
        QSignalSpy off(&edit, &lineEdit_KV::focussOff);

        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // Sending the event directly runs the handler before the next line and needs no active
        // window, so the result does not depend on who holds the real focus.
        QCoreApplication::sendEvent(&edit, &out);
        QCOMPARE(focussed.size(), 1);
        QCOMPARE(focussed.first().first().toBool(), false);
        QCOMPARE(off.size(), 1);
        QCOMPARE(off.first().first().toBool(), false);
        QCOMPARE(on.size(), 0);

        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&edit, &in);
        // The spies keep counting over both events: focussed goes from 1 to 2, while focussOff
        // must stay at the 1 left by the first event.
        QCOMPARE(focussed.size(), 2);
        QCOMPARE(focussed.last().first().toBool(), true);
        QCOMPARE(on.size(), 1);
        QCOMPARE(on.first().first().toBool(), true);
        QCOMPARE(off.size(), 1);
        // Only the start is compared, so further rules may follow this one.
        QVERIFY(edit.styleSheet().startsWith(QStringLiteral("QLineEdit{background: white; color: black;}")));
    }

    void comboStaysDarkWhenDisabled_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::newRow("not editable") << false;
        QTest::newRow("editable") << true;
    }

    void comboStaysDarkWhenDisabled()
    {
        QFETCH(bool, editable);
        QComboBoxNorva combo(nullptr);
        combo.setStyleSheet(QString()); // a caller's own style is replaced by making it editable
        combo.setEditable(editable);
        QCOMPARE(combo.isEditable(), editable);
        // Making the combo editable must put the disabled rule in place of the sheet cleared
        // above. With false, that sheet must stay empty.
        QCOMPARE(combo.styleSheet(),
            editable ? QStringLiteral("QComboBox:disabled {background-color: rgb(93,93,93);}") : QString());
        // An untouched combo shows that construction alone already sets the rule.
        QComboBoxNorva fresh(nullptr);
        QCOMPARE(fresh.styleSheet(), QStringLiteral("QComboBox:disabled {background-color: rgb(93,93,93);}"));
    }

    void calendarGreysDaysOutsideRange()
    {
        PaintableCalendar cal;
        // A fixed date keeps the test independent of the clock. The allowed range becomes 18 March
        // to 17 April 2026, and the day before it is the one painted as out of range.
        const QDate today(2026, 3, 18);
        cal.setMinimumDate(today);
        cal.setMaximumDate(today.addDays(30));

        QImage img(40, 30, QImage::Format_ARGB32);
        // Black is neither of the expected colours, so a pixel left unpainted fails the checks.
        img.fill(Qt::black);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&img);
            cal.paintCell(&p, QRect(0, 0, 40, 30), today.addDays(-1));
        }
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white)); // outline
        QCOMPARE(img.pixelColor(2, 2), QColor(Qt::lightGray)); // fill
        // Two pixels in from the right and bottom edges of the 40 x 30 cell, so the fill is proved
        // near both opposite corners.
        QCOMPARE(img.pixelColor(37, 27), QColor(Qt::lightGray));

        // Inside the range the calendar paints the day itself.
        img.fill(Qt::black);
        {
            QPainter p(&img);
            cal.paintCell(&p, QRect(0, 0, 40, 30), today);
        }
        QVERIFY(img.pixelColor(2, 2) != QColor(Qt::lightGray));

        // The navigation bar is blue, its month button wide enough for every month.
        cal.show();
        auto* nav = cal.findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
        QVERIFY(nav);
        // Reading through the bar's own background role makes the check hold whichever palette
        // role it paints with.
        QCOMPARE(nav->palette().color(nav->backgroundRole()), QColor(112, 179, 211));
        auto* month = cal.findChild<QWidget*>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QVERIFY(month->minimumWidth() >= 150);

        // QCalendarWidget shows weekend days in red by default; here both must match a working
        // day.
        QCOMPARE(cal.weekdayTextFormat(Qt::Saturday).foreground(), cal.weekdayTextFormat(Qt::Monday).foreground());
        QCOMPARE(cal.weekdayTextFormat(Qt::Sunday).foreground(), cal.weekdayTextFormat(Qt::Monday).foreground());
    }

    void menuText_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("french");
        QTest::newRow("undo") << "&Undo\tCtrl+Z"
                              << "&Annuler\tCtrl+Z";
        QTest::newRow("redo") << "&Redo\tCtrl+Y"
                              << "&Rétablir\tCtrl+Y";
        // The mark sits inside the English word, so "Cut" does not occur in the text as one piece.
        // The French text has no mark.
        QTest::newRow("cut with its mark") << "Cu&t\tCtrl+X"
                                           << "Couper\tCtrl+X";
        QTest::newRow("copy keeps mark") << "&Copy\tCtrl+C"
                                         << "&Copier\tCtrl+C";
        QTest::newRow("paste") << "&Paste\tCtrl+V"
                               << "&Coller\tCtrl+V";
        QTest::newRow("delete") << "Delete"
                                << "Supprimer";
        QTest::newRow("select all") << "Select All\tCtrl+A"
                                    << "Tout sélectionner\tCtrl+A";
        QTest::newRow("already French") << "Copier"
                                        << "Copier";
        // One table entry is replaced per text, and it is chosen by the order of the table, not by
        // position: Undo is translated although Copy comes first.
        QTest::newRow("two words: first of the table only") << "Copy and Undo"
                                                            << "Copy and Annuler";
        QTest::newRow("case-sensitive") << "copy"
                                        << "copy";
    }

    void menuText()
    {
        QFETCH(QString, english);
        QFETCH(QString, french);
        QCOMPARE(textEdit::translatedActionText(english), french);
    }

    void standardMenuTranslated()
    {
        textEdit edit(nullptr);
        edit.setPlainText(QStringLiteral("du texte"));
        edit.selectAll();
        // The caller owns the standard menu, so the scoped pointer deletes it, and does so before
        // edit is destroyed.
        QScopedPointer<QMenu> menu(edit.createStandardContextMenu());
        textEdit::translateMenu(menu.data());
        QStringList texts;
        const QList<QAction*> actions = menu->actions();
        for (QAction* a : actions)
            texts.append(a->text());
        // Qt appends the shortcut after a tab, so the translated text must keep that part. On
        // failure the message lists every entry found.
        QVERIFY2(texts.contains(QStringLiteral("&Copier\tCtrl+C")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("Tout sélectionner\tCtrl+A")), qPrintable(texts.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestStyledInputs)
#include "tst_styledinputs.moc"
