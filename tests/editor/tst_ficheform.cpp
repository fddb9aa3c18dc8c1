// The case editor's form: every object the editor and its later parts name,
// with its class; the texts, items, tabs and states a new editor starts with;
// every picture the form and the editor name.
#include "editorfixture.h"

#include "editor/ui/fiche.h"
#include "ui_fiche.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPen>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

// Compares a newly built case editor with fixed expectations. One editor is built before the first
// test and shared by the rest, which reach its objects either through the ui pointers or by
// looking up their names. Functions ending in _data supply rows, and Qt Test runs the matching
// test once per row. The tests only read the editor, so they can run singly or in any order; a
// test that changed a widget would pass that change on to the ones after it. The picture tests
// work without the editor: they scan the form's source for resource paths and load each one.
class TestFicheForm : public QObject
{
    Q_OBJECT

private:
    // Owned here and shared by the tests. It is null until initTestCase has run, so nothing may
    // use it earlier; data functions that need only names do not touch it.
    std::unique_ptr<fiche> m_editor;

private slots:
    // Qt Test calls this once, before the first test. The resources come first because the form
    // names its pictures by resource path, and the icon checks below read what the editor loaded
    // while it was being built.
    void initTestCase()
    {
        EditorFixture::initResources();
        m_editor = EditorFixture::makeEditor();
    }
    // Runs once after the last test, so the widgets are destroyed at a known point while the
    // application object still exists.
    void cleanupTestCase() { m_editor.reset(); }

    // Each row pairs an object name with its exact class. The names are looked up as strings, so
    // renaming an object in the form breaks a row here at run time rather than at compile time.
    void objectExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        // Names do not always match classes: comboAge must be a QLineEdit, and noteCommande the
        // custom class textEdit. The last rows are layouts, which are not widgets; this is why the
        // lookup below asks for a QObject.
        const struct {
            const char* name;
            const char* className;
        } objects[] = {
            { "mainwidget", "QWidget" },
            { "patientWidget", "QWidget" },
            { "widgetDateNum", "QWidget" },
            { "label_4", "QLabel" },
            { "label_7", "QLabel" },
            { "labNumFiche", "QLabel" },
            { "labDate", "QLabel" },
            { "widget", "QWidget" },
            { "labelPatient", "QLabel" },
            { "labelLabo", "QLabel" },
            { "butPatient", "QPushButton" },
            { "butCollaborateur", "QPushButton" },
            { "widgetAgeSexe", "QWidget" },
            { "labelAge", "QLabel" },
            { "labelSexe", "QLabel" },
            { "comboAge", "QLineEdit" },
            { "comboSexe", "QComboBox" },
            { "tbShowShadeComment", "QToolButton" },
            { "widget_17", "QWidget" },
            { "labNumBonCommande", "QLabel" },
            { "numBonCommande", "QLabel" },
            { "labelDateLivrTitre", "QLabel" },
            { "labelDatelivraison", "QLabel" },
            { "toolBox", "QTabWidget" },
            { "tabWidgetPage1", "QWidget" },
            { "tab1frame", "QFrame" },
            { "widImgTools", "QWidget" },
            { "widStratification", "QWidget" },
            { "butImage", "QToolButton" },
            { "but1zone", "QToolButton" },
            { "but3zones", "QToolButton" },
            { "but9zones", "QToolButton" },
            { "butMultizone", "QToolButton" },
            { "tbSelectTeintier", "QToolButton" },
            { "dialAvgMultizone", "QDial" },
            { "labAvgMultizone", "QLabel" },
            { "widTools", "QWidget" },
            { "butContour", "QToolButton" },
            { "butTranslu", "QToolButton" },
            { "butAnalyseBlWh", "QToolButton" },
            { "butMeasuring", "QToolButton" },
            { "butEcartsTeinte", "QToolButton" },
            { "tbDummy", "QToolButton" },
            { "imageCommande", "QGraphicsView" },
            { "widget_3", "QWidget" },
            { "gbTeintier", "QGroupBox" },
            { "labMultiZoneShadeClicked", "QLabel" },
            { "labelEchelle", "QLabel" },
            { "widget_5", "QWidget" },
            { "swColorTools", "QStackedWidget" },
            { "pageToolClassic", "QWidget" },
            { "pageToolEcartTeinte", "QWidget" },
            { "label_3", "QLabel" },
            { "line_7", "QFrame" },
            { "widget_10", "QWidget" },
            { "tbEcartTeinteInfo", "QToolButton" },
            { "widget_2", "QWidget" },
            { "widget_12", "QWidget" },
            { "rbToolLab", "QRadioButton" },
            { "rbToolLch", "QRadioButton" },
            { "labToolShade", "QLabel" },
            { "labToolDeltaE", "QLabel" },
            { "labCIELL", "QLabel" },
            { "qlCIELLValue", "QLabel" },
            { "labL", "QLabel" },
            { "labEcartTeinteLMin", "QLabel" },
            { "labLSlider", "QLabel" },
            { "labEcartTeinteLMax", "QLabel" },
            { "labCIEAC", "QLabel" },
            { "qlCIEACValue", "QLabel" },
            { "labAC", "QLabel" },
            { "labEcartTeinteAMin", "QLabel" },
            { "labASlider", "QLabel" },
            { "labEcartTeinteAMax", "QLabel" },
            { "labCIEBH", "QLabel" },
            { "qlCIEBHValue", "QLabel" },
            { "labBH", "QLabel" },
            { "labEcartTeinteBMin", "QLabel" },
            { "labBSlider", "QLabel" },
            { "labEcartTeinteBMax", "QLabel" },
            { "labDeltaESlider", "QLabel" },
            { "pageToolAnalyseBlWh", "QWidget" },
            { "label_5", "QLabel" },
            { "line_4", "QFrame" },
            { "widget_8", "QWidget" },
            { "label_2", "QLabel" },
            { "hsLuminosite", "QSlider" },
            { "sbLuminosite", "QSpinBox" },
            { "label_9", "QLabel" },
            { "hsContraste", "QSlider" },
            { "sbContraste", "QSpinBox" },
            { "pageToolMeasuring", "QWidget" },
            { "label_6", "QLabel" },
            { "line_6", "QFrame" },
            { "widget_9", "QWidget" },
            { "qlDistanceLabel", "QLabel" },
            { "lcdMeasuredDistance", "QLCDNumber" },
            { "line_2", "QFrame" },
            { "widAnalyseRight", "QWidget" },
            { "widReferenceToothSelect", "QWidget" },
            { "widgContextPictures", "QWidget" },
            { "widget2", "QWidget" },
            { "labelZonage_2", "QLabel" },
            { "butDeleteContext", "QToolButton" },
            { "butAddContext", "QToolButton" },
            { "ContextBut_visage", "QToolButton" },
            { "contexteBut_sourire", "QToolButton" },
            { "contexteBut_ecart1", "QToolButton" },
            { "contexteBut_ecart2", "QToolButton" },
            { "pbContextQuota", "QProgressBar" },
            { "tabWidgetPage2", "QWidget" },
            { "frame_3", "QFrame" },
            { "widgetpage2Bis", "QWidget" },
            { "widget_4", "QWidget" },
            { "labelCommande", "QLabel" },
            { "line_18", "QFrame" },
            { "scrollArea_2", "QScrollArea" },
            { "frame_5", "QFrame" },
            { "labcommandeTeinte", "QLabel" },
            { "ButqualtieA", "QToolButton" },
            { "ButqualtieB", "QToolButton" },
            { "ButqualtieC", "QToolButton" },
            { "labcommandeTrans", "QLabel" },
            { "butTransMoins", "QToolButton" },
            { "butTransText", "QPushButton" },
            { "butTransPlus", "QToolButton" },
            { "cbTranslu", "QToolButton" },
            { "labcommandeTrans_2", "QLabel" },
            { "noteCommande", "textEdit" },
            { "frame_6", "QFrame" },
            { "line_5", "QFrame" },
            { "widget_15", "QWidget" },
            { "widProductionToothSelect", "QWidget" },
            { "widTypeCommande", "QWidget" },
            { "rbAdjointe", "QRadioButton" },
            { "rbConjointe", "QRadioButton" },
            { "scrollArea", "QScrollArea" },
            { "frameTypeCommande", "QFrame" },
            { "widget1", "QWidget" },
            { "butSaveFiche", "QToolButton" },
            { "butVal", "QToolButton" },
            { "labelLogo", "QLabel" },
            { "horizontalLayout_3", "QHBoxLayout" },
            { "gridLayout_8", "QGridLayout" },
            { "gridLayout_12", "QGridLayout" },
            { "gridLayout_2", "QGridLayout" },
            { "gridLayout_19", "QGridLayout" },
            { "verticalLayout_3", "QVBoxLayout" },
        };
        // The object name also serves as the row name, so a failure report says directly which
        // object is missing or has the wrong class.
        for (const auto& object : objects)
            QTest::newRow(object.name) << QString::fromLatin1(object.name) << QString::fromLatin1(object.className);
    }

    // The lookup searches the whole tree below the editor and gives null when no object has the
    // name. The null check leaves the test before the class is read, and its message carries the
    // name.
    void objectExists()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QObject* object = m_editor->findChild<QObject*>(name);
        QVERIFY2(object, qPrintable(name));
        // The meta-object gives the most derived class that declares Q_OBJECT. An exact match is
        // required: a QToolButton does not pass for a QPushButton, and neither does a subclass
        // with its own meta-object.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    }

    // Being a window and being hidden are separate facts: an editor without a parent is a
    // top-level window even before it is shown. The minimum of 1175 x 720 holds here because the
    // form sits directly in the editor, not on a scrolled page.
    void editorIsTheFormsTopLevel()
    {
        QCOMPARE(m_editor->objectName(), QStringLiteral("fiche"));
        QVERIFY(m_editor->isWindow());
        QVERIFY(m_editor->isHidden());
        QCOMPARE(m_editor->minimumSize(), QSize(1175, 720));
        QCOMPARE(m_editor->windowTitle(), QStringLiteral("Form"));
        QVERIFY(!m_editor->windowIcon().isNull());
    }

    // The texts are checked position by position, so swapping Feminin (1) and Masculin (2) fails
    // even though both are still present. Index 0 is an empty entry and is the one selected at the
    // start, so a new case shows no choice.
    void sexItemsFollowTheStoredCode()
    {
        const QComboBox* combo = m_editor->ui->comboSexe;
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QString());
        QCOMPARE(combo->itemText(1), QStringLiteral("Feminin"));
        QCOMPARE(combo->itemText(2), QStringLiteral("Masculin"));
        QCOMPARE(combo->currentIndex(), 0);
    }

    // Order matters as well as content: Analyse must be tab 0 and the current one, Production tab
    // 1, and both need an icon.
    void tabsAndPages()
    {
        const QTabWidget* tabs = m_editor->ui->toolBox;
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Analyse"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Production"));
        QVERIFY(!tabs->tabIcon(0).isNull());
        QVERIFY(!tabs->tabIcon(1).isNull());
        QCOMPARE(tabs->currentIndex(), 0);
        // The accessible name differs from the object name toolBox, so code or style rules that go
        // by one will not find the other.
        QCOMPARE(tabs->accessibleName(), QStringLiteral("teinteWidget"));
        // The form leaves the colour page current; the editor goes back to the classic one.
        QCOMPARE(m_editor->ui->swColorTools->count(), 4);
        // Compares the page itself instead of its index, so the four pages may be reordered as
        // long as the classic one is shown.
        QCOMPARE(m_editor->ui->swColorTools->currentWidget(), m_editor->ui->pageToolClassic);
    }

    // Rows give a button and whether it starts checked. butImage and tbDummy are both expected to
    // be checked although each is auto-exclusive; Qt applies that exclusion only among buttons
    // with the same parent.
    void initialStates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("checked");
        QTest::newRow("butImage") << "butImage" << true;
        QTest::newRow("tbDummy") << "tbDummy" << true;
        QTest::newRow("rbToolLab") << "rbToolLab" << true;
        // These all start unchecked. That includes the three quality buttons and both order types,
        // so a new case has no quality or type selected until the user picks one.
        for (const char* name : { "but1zone", "but3zones", "but9zones", "butMultizone", "butTranslu", "butAnalyseBlWh",
                 "butMeasuring", "butEcartsTeinte", "rbToolLch", "cbTranslu", "ButqualtieA", "ButqualtieB",
                 "ButqualtieC", "rbAdjointe", "rbConjointe" })
            QTest::newRow(name) << name << false;
    }

    // Works for tool buttons and radio buttons alike, since both derive from QAbstractButton.
    void initialStates()
    {
        QFETCH(QString, name);
        QFETCH(bool, checked);
        // A typed lookup also gives null when the name exists but belongs to something other than
        // a button, so the next check covers both cases.
        auto* button = m_editor->findChild<QAbstractButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->isChecked(), checked);
    }

    // Covers the settings that make the tools behave as a choice, then the starting values of
    // their controls.
    void analysisToolsAreExclusive()
    {
        auto* ui = m_editor->ui;
        for (QToolButton* tool : { ui->butImage, ui->but1zone, ui->but3zones, ui->but9zones, ui->butMultizone,
                 ui->butTranslu, ui->butAnalyseBlWh, ui->butMeasuring, ui->butEcartsTeinte, ui->tbDummy }) {
            // Both flags are needed: a button that is not checkable cannot stay pressed, and
            // without auto-exclusion two tools could be active together.
            QVERIFY2(tool->isCheckable() && tool->autoExclusive(), qPrintable(tool->objectName()));
            // tbDummy is excused from having an icon because it is hidden from the start, as
            // hiddenAtConstruction checks. The other tools must have one.
            QVERIFY(tool == ui->tbDummy || !tool->icon().isNull());
        }
        // butContour is the exception among the tools: it only reports clicks, so pressing it
        // leaves the checked tool as it was.
        QVERIFY(!ui->butContour->isCheckable());
        // The dial starts at 2 and stops at 8. The two checks after it expect 50 from one slider
        // and one spin box, taking one control from each of the two settings.
        QCOMPARE(ui->dialAvgMultizone->value(), 2);
        QCOMPARE(ui->dialAvgMultizone->maximum(), 8);
        QCOMPARE(ui->hsLuminosite->value(), 50);
        QCOMPARE(ui->sbContraste->value(), 50);
    }

    void hiddenAtConstruction()
    {
        // Checked on the form's own visibility flags: the editor itself is not shown.
        auto* ui = m_editor->ui;
        // isHidden() is used because isVisible() would be false for every child of an editor that
        // has not been shown, and so would prove nothing. The casts give the list a single element
        // type.
        for (QWidget* widget : { static_cast<QWidget*>(ui->tbDummy), static_cast<QWidget*>(ui->dialAvgMultizone),
                 static_cast<QWidget*>(ui->labAvgMultizone) })
            QVERIFY2(widget->isHidden(), qPrintable(widget->objectName()));
        // The counterpart of the checks above: a widget that nobody hid reports false here even
        // though its window is not on screen.
        QVERIFY(!ui->mainwidget->isHidden());
        QVERIFY(m_editor->mLoadingBar->isHidden());
        // The label keeps its place in the layout while hidden, so hiding or showing it does not
        // shift its neighbours.
        QVERIFY(ui->labDeltaESlider->sizePolicy().retainSizeWhenHidden());
    }

    // Lists the labels and buttons whose text is filled in while the editor is in use. Sample text
    // left in the form would otherwise appear in a new case.
    void runtimeLabelsStartEmpty_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "butPatient", "butCollaborateur", "labNumFiche", "labDate", "numBonCommande",
                 "labelDatelivraison", "labMultiZoneShadeClicked", "labToolShade", "labToolDeltaE", "labAvgMultizone" })
            QTest::newRow(name) << name;
    }

    void runtimeLabelsStartEmpty()
    {
        QFETCH(QString, name);
        QObject* object = m_editor->findChild<QObject*>(name);
        QVERIFY(object);
        // Reading the text as a named property lets one test serve labels and push buttons, which
        // share no base class that has text().
        QCOMPARE(object->property("text").toString(), QString());
        // A group box keeps its caption in title, not text, so it cannot be a row above. It is
        // checked again with every row, which is harmless.
        QCOMPARE(m_editor->ui->gbTeintier->title(), QString());
    }

    // Each row names an object, one of its properties and the expected value, so texts and
    // tooltips share one test. Qt Test converts the literals to QString as UTF-8, which is why
    // accented values such as "Numéro de cas" compare correctly when the source is saved in that
    // encoding.
    void textsAndTooltips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("value");
        QTest::newRow("label_4") << "label_4"
                                 << "text"
                                 << "N° Cas";
        QTest::newRow("labNumFiche") << "labNumFiche"
                                     << "toolTip"
                                     << "Numéro de cas";
        QTest::newRow("labelLabo") << "labelLabo"
                                   << "text"
                                   << "Laboratoire";
        QTest::newRow("labelSexe") << "labelSexe"
                                   << "text"
                                   << "Genre";
        QTest::newRow("labNumBonCommande") << "labNumBonCommande"
                                           << "text"
                                           << "N° Bon commande";
        QTest::newRow("butSaveFiche") << "butSaveFiche"
                                      << "toolTip"
                                      << "Exporter fiche";
        QTest::newRow("butVal") << "butVal"
                                << "toolTip"
                                << "Valider";
        QTest::newRow("butEcartsTeinte") << "butEcartsTeinte"
                                         << "toolTip"
                                         << "Ajustement couleur";
        QTest::newRow("butAnalyseBlWh") << "butAnalyseBlWh"
                                        << "toolTip"
                                        << "Luminosité / Contraste";
        QTest::newRow("qlDistanceLabel") << "qlDistanceLabel"
                                         << "text"
                                         << "Distance (mm)";
        QTest::newRow("contexteBut_ecart1") << "contexteBut_ecart1"
                                            << "text"
                                            << "Écarteur 1";
        QTest::newRow("butAddContext") << "butAddContext"
                                       << "toolTip"
                                       << "Import photos patient";
        QTest::newRow("ButqualtieB") << "ButqualtieB"
                                     << "text"
                                     << "Standard";
        // The starting value carries its sign: "+0", not "0". Code that rewrites this text has to
        // keep the same format for zero.
        QTest::newRow("butTransText") << "butTransText"
                                      << "text"
                                      << "+0";
        QTest::newRow("labcommandeTrans_2") << "labcommandeTrans_2"
                                            << "text"
                                            << "Observations";
        QTest::newRow("widProductionToothSelect") << "widProductionToothSelect"
                                                  << "toolTip"
                                                  << "Veuillez sélectionner la ou les dent(s) de production";
    }

    void textsAndTooltips()
    {
        QFETCH(QString, name);
        QFETCH(QString, property);
        QFETCH(QString, value);
        QObject* object = m_editor->findChild<QObject*>(name);
        QVERIFY(object);
        // property() takes a plain C string, hence qPrintable; its temporary buffer lives until
        // the end of the statement. An unknown property gives an empty string, which fails because
        // each expected value has text.
        QCOMPARE(object->property(qPrintable(property)).toString(), value);
    }

    // Checks the menu behind the export button, including who owns it and the order of its
    // entries.
    void exportMenu()
    {
        QToolButton* button = m_editor->ui->butSaveFiche;
        QCOMPARE(button->menu(), m_editor->exportMenu);
        // With InstantPopup a press opens the menu at once, so the button has no export action of
        // its own to trigger.
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        // QToolButton::setMenu() does not take ownership, so the parent has to be set separately
        // for the menu to be destroyed with the button.
        QCOMPARE(m_editor->exportMenu->parent(), button);
        const QList<QAction*> actions = m_editor->exportMenu->actions();
        // The count is checked before the entries are read, because at() with an index out of
        // range stops the whole program.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("PDF simple"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("PDF détaillé"));
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Exporter la fiche"));
        // Compares the pointer, not just the text: the third entry must be the very action the
        // editor keeps in its member, or whatever is connected to that member would not react to
        // the menu.
        QCOMPARE(actions.at(2), m_editor->actionExporterFiche);
    }

    // The view must show the editor's own scene, and the two overlay items must exist with their
    // drawing styles but stay invisible until needed.
    void sceneAndItems()
    {
        QCOMPARE(m_editor->ui->imageCommande->scene(), m_editor->scene);
        // Without mouse tracking the view receives move events only while a button is held down,
        // so anything that follows the pointer freely would stop working.
        QVERIFY(m_editor->ui->imageCommande->hasMouseTracking());
        QCOMPARE(m_editor->measureLine->pen().color(), QColor(112, 179, 211));
        QCOMPARE(m_editor->measureLine->pen().widthF(), 2.0);
        QCOMPARE(m_editor->ecartSquare->pen().color(), QColor(Qt::green));
        // The square has an outline and no fill, so the picture under it stays visible.
        QCOMPARE(m_editor->ecartSquare->brush().style(), Qt::NoBrush);
        // Unlike a widget, a graphics item reports visibility from its own flag, whether or not a
        // view is on screen, so isVisible() is meaningful here.
        QVERIFY(!m_editor->measureLine->isVisible());
        QVERIFY(!m_editor->ecartSquare->isVisible());
    }

    // Two limits work together: the length stops a third character and the validator refuses
    // anything that is not a number.
    void ageTakesTwoDigits()
    {
        QLineEdit* age = m_editor->ui->comboAge;
        QCOMPARE(age->maxLength(), 2);
        QVERIFY(age->validator());
        // validate() takes both arguments by non-const reference and may change them, so it needs
        // named variables rather than literals.
        QString text = QStringLiteral("4a");
        int pos = 0;
        // Invalid is stricter than Intermediate: QLineEdit rejects the keystroke outright, so
        // typing "a" after "4" leaves "4" in the field.
        QCOMPARE(age->validator()->validate(text, pos), QValidator::Invalid);
        text = QStringLiteral("42");
        QCOMPARE(age->validator()->validate(text, pos), QValidator::Acceptable);
    }

    // Builds the list of pictures from the form's source, so a picture added to the form is tested
    // without editing this file. KV_SOURCE_DIR must point at the source tree; if the file cannot
    // be opened, the function returns before adding a row.
    void picture_data()
    {
        QTest::addColumn<QString>("path");
        QFile form(qEnvironmentVariable("KV_SOURCE_DIR") + QStringLiteral("/editor/ui/fiche.ui"));
        QVERIFY(form.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(form.readAll());
        // Matches a resource path up to .png and stops at characters that end one in XML or a
        // style sheet. From url(:/Icon/icon/dent.png); it takes :/Icon/icon/dent.png, without the
        // parentheses.
        const QRegularExpression named(QStringLiteral(":/[^<\"();]+\\.png"));
        // A form may name the same picture many times. The set keeps one row per path, so row
        // names stay distinct.
        QSet<QString> seen;
        for (auto it = named.globalMatch(text); it.hasNext();) {
            const QString path = it.next().captured(0);
            if (!seen.contains(path)) {
                seen.insert(path);
                QTest::newRow(qPrintable(path)) << path;
            }
        }
        // A floor on the number of different paths. If the pattern or the form's format changed so
        // that few paths matched, the test would otherwise pass while checking almost nothing.
        QVERIFY(seen.size() >= 35);
        // Named by the editor's code rather than by its form.
        for (const char* path : { ":/Icon/icon/image_erreur.png", ":/Icon/icon/dent.png", ":/Icon/icon/oeil.png",
                 ":/Icon/icon/annuler.png", ":/BackGround/images/Background/ecart_teinte_info.png",
                 ":/BackGround/images/Background/color_space.png" })
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    // A pixmap is null when the path is not in the resources or the data cannot be decoded, so the
    // first check covers both.
    void picture()
    {
        QFETCH(QString, path);
        const QPixmap pixmap(path);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        // null.png must load like the others but is excused from the content check below.
        if (path.endsWith(QLatin1String("/null.png")))
            return;
        // Something shows: not every pixel is the same.
        const QImage picture = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Each pixel is compared with the top left one, and both loops stop at the first
        // difference. A picture in a single colour, or fully transparent with one pixel value
        // throughout, leaves this false and fails.
        bool varied = false;
        for (int y = 0; y < picture.height() && !varied; ++y)
            for (int x = 0; x < picture.width() && !varied; ++x)
                varied = picture.pixel(x, y) != picture.pixel(0, 0);
        QVERIFY2(varied, qPrintable(path));
    }

    // A replacement picture with other dimensions would still load and pass picture(), so the
    // exact pixel sizes are held here: 399 x 199 and 400 x 400.
    void pictureSizesTheEditorRelies()
    {
        QCOMPARE(
            QPixmap(QStringLiteral(":/BackGround/images/Background/ecart_teinte_info.png")).size(), QSize(399, 199));
        QCOMPARE(QPixmap(QStringLiteral(":/BackGround/images/Background/color_space.png")).size(), QSize(400, 400));
    }
};

// Supplies main() with a QApplication, which widgets and pixmaps need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestFicheForm)
#include "tst_ficheform.moc"
