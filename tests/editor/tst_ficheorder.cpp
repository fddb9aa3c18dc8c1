// The order tab of the case editor on a stored synthetic case: what the
// pickers, the kind buttons, the note, the requirement and translucency
// buttons and the shade-guide menu store, and the preview they show.
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "analysis/image.h"
#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/ficheorder.h"
#include "editor/ui/fiche.h"
#include "order/commanderecord.h"
#include "order/toothorder.h"
#include "order/ui/adjointe.h"
#include "order/ui/conjointe.h"
#include "order/ui/toothselectionwidget.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"

#include "ui_fiche.h"

#include <QMenu>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
constexpr uint OwnCompany = 700;

// A point of the picker that reads `tooth`.
QPoint pointOf(const ToothSelectionWidget& picker, int tooth)
{
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < picker.height(); ++y)
        for (int x = 0; x < picker.width(); ++x)
            if (picker.toothAt(QPointF(x, y)) == tooth) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0)
        return QPoint(-1, -1);
    // The column centre on the row band's middle stays on the tooth.
    QPoint p(int(sx / n), int(sy / n));
    if (picker.toothAt(p) != tooth)
        for (int y = 0; y < picker.height(); ++y)
            if (picker.toothAt(QPointF(p.x(), y)) == tooth)
                return QPoint(p.x(), y);
    return p;
}

void click(ToothSelectionWidget* picker, int tooth)
{
    const QPoint p = pointOf(*picker, tooth);
    QVERIFY2(p.x() >= 0, qPrintable(QStringLiteral("no point for tooth %1").arg(tooth)));
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, p);
}
} // namespace

class TestFicheOrder : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;

    uint storeCase(const QString& set = QString())
    {
        const QVector<int> ints = { 0, 0, 0, 3, int(OwnCompany), 0, 0, 0, 57, 1 };
        const QStringList strings
            = { QStringLiteral("Cabinet"), QStringLiteral("Durand"), QString(), QString(), QString(), QString() };
        const uint id
            = m_rig.sql->addFiche(ints, strings, { m_rig.capture.storedPhotoDent(), m_rig.capture.storedCarteDent() },
                QDateTime(), synth::identityAlphaMatrix() + synth::defaultCalibrationBlock());
        if (id && !set.isEmpty())
            TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET %1 WHERE idFiche = %2").arg(set).arg(id));
        return id;
    }

    static QVariant column(uint id, const QString& name)
    {
        QSqlQuery query(TestDbServer::adminDatabase());
        query.exec(QStringLiteral("SELECT %1 FROM %2.fiche WHERE idFiche = %3")
                       .arg(name, TestDbServer::localDatabaseName())
                       .arg(id));
        return query.next() ? query.value(0) : QVariant();
    }

    std::unique_ptr<fiche> openCase(uint id)
    {
        auto editor = std::make_unique<fiche>(m_rig.sql.get(), m_rig.user.get(), m_rig.company.get(), nullptr, nullptr);
        if (!EditorFixture::openForTest(*editor, id))
            return nullptr;
        editor->showFiche();
        return editor;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_rig.start());
        // A second guide for the menu.
        QVERIFY(synth::generalGuide().write(m_rig.guides.path() + QStringLiteral("/shade_data/general.shade_NORVA")));
        m_rig.signIn(OwnCompany, QStringLiteral("0cabinet"), 57);
    }

    void init() { QVERIFY(m_rig.reset()); }

    void cleanupTestCase() { m_rig.stop(); }

    void teethRows_data()
    {
        QTest::addColumn<QList<int>>("reference");
        QTest::addColumn<QList<int>>("production");
        QTest::addColumn<int>("idDent");
        QTest::addColumn<QByteArray>("listeDents");
        QTest::newRow("11 and 21") << QList<int> { 11 } << QList<int> { 21 } << 2111
                                   << QByteArray::fromHex("0000000100000015");
        QTest::newRow("only 21") << QList<int>() << QList<int> { 21 } << 2100
                                 << QByteArray::fromHex("0000000100000015");
        QTest::newRow("only 11") << QList<int> { 11 } << QList<int>() << 11 << QByteArray(4, '\0');
        QTest::newRow("21 then 22") << QList<int>() << QList<int> { 21, 22 } << 2100
                                    << QByteArray::fromHex("000000020000001500000016");
    }

    void teethRows()
    {
        QFETCH(QList<int>, reference);
        QFETCH(QList<int>, production);
        QFETCH(int, idDent);
        QFETCH(QByteArray, listeDents);
        const uint id = storeCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        for (int tooth : reference)
            click(editor->referenceToothPicker, tooth);
        for (int tooth : production)
            click(editor->productionToothPicker, tooth);
        QCOMPARE(column(id, QStringLiteral("id_dent")).toInt(), idDent);
        QCOMPARE(column(id, QStringLiteral("listeDents")).toByteArray(), listeDents);
        QCOMPARE(editor->document().productionTeeth, production);
    }

    void mainToothClickEmptiesTeeth()
    {
        const uint id = storeCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        click(editor->referenceToothPicker, 11);
        for (int tooth : { 21, 22, 23 })
            click(editor->productionToothPicker, tooth);
        QCOMPARE(column(id, QStringLiteral("listeDents")).toByteArray().size(), 16);
        click(editor->productionToothPicker, 21);
        QCOMPARE(column(id, QStringLiteral("listeDents")).toByteArray(), QByteArray(4, '\0'));
        QCOMPARE(column(id, QStringLiteral("id_dent")).toInt(), 11);
        QVERIFY(!editor->ui->labelCommande->pixmap() || editor->ui->labelCommande->pixmap()->isNull());
    }

    void furtherToothKeepsThePreview()
    {
        const uint id = storeCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        click(editor->referenceToothPicker, 11);
        click(editor->productionToothPicker, 21);
        const qint64 first = editor->document().commandePreview.cacheKey();
        QVERIFY(!editor->document().commandePreview.isNull());
        click(editor->productionToothPicker, 22);
        QCOMPARE(editor->document().commandePreview.cacheKey(), first);
        QCOMPARE(
            column(id, QStringLiteral("listeDents")).toByteArray(), QByteArray::fromHex("000000020000001500000016"));
    }

    void productionBeforeReferencePrompts()
    {
        const uint id = storeCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        const qint64 before = editor->document().commandePreview.cacheKey();
        click(editor->productionToothPicker, 21);
        QCOMPARE(editor->ui->labelCommande->text(),
            QStringLiteral("Veuillez sélectionner une dent de référence dans l'onglet d'analyse."));
        QCOMPARE(editor->document().commandePreview.cacheKey(), before);
    }

    void switchingKindStoresTheShownForm()
    {
        const uint id = storeCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        // Showing a case without an order stores nothing.
        QCOMPARE(column(id, QStringLiteral("typeCommande")).toByteArray().size(), 0);

        editor->ui->rbAdjointe->click();
        const QByteArray removable = column(id, QStringLiteral("typeCommande")).toByteArray();
        QCOMPARE(CommandeRecord::fromBytes(removable).items().value(0), QStringLiteral("22"));
        QCOMPARE(editor->document().orderKind, 1);
        QVERIFY(editor->mAdjointe->isVisibleTo(editor->ui->frameTypeCommande));

        editor->ui->rbConjointe->click();
        const QByteArray fixed = column(id, QStringLiteral("typeCommande")).toByteArray();
        QCOMPARE(CommandeRecord::fromBytes(fixed).items().value(0), QStringLiteral("11"));
        QCOMPARE(editor->ui->frameTypeCommande->layout()->count(), 1);

        editor->ui->rbAdjointe->click();
        QCOMPARE(column(id, QStringLiteral("typeCommande")).toByteArray(), removable);
    }

    void storedRemovableOrderIsRestored()
    {
        // A removable order in its minimum version, as the form writes it.
        adjointe form(nullptr);
        QByteArray bytes;
        connect(&form, &adjointe::sendCommandeChange, [&bytes](QByteArray b) { bytes = b; });
        form.commandeChange();
        const uint id = storeCase(QStringLiteral("typeCommande = X'%1'").arg(QString::fromLatin1(bytes.toHex())));
        auto editor = openCase(id);
        QVERIFY(editor);
        QVERIFY(editor->ui->rbAdjointe->isChecked());
        QCOMPARE(editor->document().orderKind, 1);
        QCOMPARE(editor->ui->frameTypeCommande->layout()->indexOf(editor->mAdjointe), 0);
        QCOMPARE(column(id, QStringLiteral("typeCommande")).toByteArray(), bytes);
    }

    void unknownKindShowsTheEmptyForm()
    {
        const QByteArray bytes = CommandeRecord(QStringList { QStringLiteral("7"), QStringLiteral("x") }).toBytes();
        const uint id = storeCase(QStringLiteral("typeCommande = X'%1'").arg(QString::fromLatin1(bytes.toHex())));
        auto editor = openCase(id);
        QVERIFY(editor);
        QVERIFY(editor->ui->rbConjointe->isChecked());
        QVERIFY(editor->mConjointe->isMinimum());
        QCOMPARE(column(id, QStringLiteral("typeCommande")).toByteArray(), bytes);
    }

    void note_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString full(200, QLatin1Char('a'));
        QTest::newRow("200 characters") << full << full;
        QTest::newRow("201st character") << full + QLatin1Char('b') << QStringLiteral("avant");
        QTest::newRow("line feed at the end") << QStringLiteral("ligne\n") << QStringLiteral("avant");
        QTest::newRow("tab at the end") << QStringLiteral("ligne\t") << QStringLiteral("avant");
        QTest::newRow("line feed inside") << QStringLiteral("a\nb") << QStringLiteral("a\nb");
    }

    void note()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const uint id = storeCase(QStringLiteral("note_commande = 'avant'"));
        auto editor = openCase(id);
        QVERIFY(editor);
        QTextEdit* edit = editor->ui->noteCommande;
        QSignalSpy changes(edit, &QTextEdit::textChanged);
        edit->setPlainText(typed);
        QCOMPARE(column(id, QStringLiteral("note_commande")).toString(), stored);
        QCOMPARE(edit->toPlainText(), stored);
        QCOMPARE(editor->document().note_commande, stored);
        if (stored != typed)
            QCOMPARE(edit->textCursor().position(), stored.size());
        // The handler stays attached once: one more edit stores once.
        QCOMPARE(changes.count(), 1);
        edit->setPlainText(QStringLiteral("ensuite"));
        QCOMPARE(column(id, QStringLiteral("note_commande")).toString(), QStringLiteral("ensuite"));
    }

    void translucency_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("plus at 30") << 30 << "plus" << 30 << "+3";
        QTest::newRow("minus at -30") << -30 << "minus" << -30 << "-3";
        QTest::newRow("plus from 0") << 0 << "plus" << 10 << "+1";
        QTest::newRow("minus from 0") << 0 << "minus" << -10 << "-1";
        QTest::newRow("default from 20") << 20 << "default" << 0 << "+0";
        QTest::newRow("tick at 20") << 20 << "tick" << 21 << "";
        QTest::newRow("clear at 21") << 21 << "clear" << 20 << "+2";
        QTest::newRow("tick at -20") << -20 << "tick" << -21 << "";
        QTest::newRow("clear at -21") << -21 << "clear" << -20 << "-2";
    }

    void translucency()
    {
        QFETCH(int, start);
        QFETCH(QString, action);
        QFETCH(int, stored);
        QFETCH(QString, text);
        const uint id = storeCase(
            QStringLiteral("id_dent = 2111, listeDents = X'0000000100000015', exigenceTrans = %1").arg(start));
        auto editor = openCase(id);
        QVERIFY(editor);
        Ui::fiche* ui = editor->ui;
        if (action == QLatin1String("plus"))
            ui->butTransPlus->click();
        else if (action == QLatin1String("minus"))
            ui->butTransMoins->click();
        else if (action == QLatin1String("default"))
            ui->butTransText->click();
        else
            ui->cbTranslu->click();
        QCOMPARE(column(id, QStringLiteral("exigenceTrans")).toInt(), stored);
        QCOMPARE(int(editor->document().exigenceTrans), stored);
        QCOMPARE(ui->butTransText->text(), text);
        QCOMPARE(ui->cbTranslu->isChecked(), stored % 10 != 0);
        QCOMPARE(ui->butTransPlus->isEnabled(), stored % 10 == 0);
    }

    void tickedTranslucencyIsRestored()
    {
        const uint id
            = storeCase(QStringLiteral("id_dent = 2111, listeDents = X'0000000100000015', exigenceTrans = -11"));
        auto editor = openCase(id);
        QVERIFY(editor);
        Ui::fiche* ui = editor->ui;
        QVERIFY(ui->cbTranslu->isChecked());
        QVERIFY(!ui->butTransMoins->isEnabled());
        QVERIFY(!ui->butTransPlus->isEnabled());
        QVERIFY(!ui->butTransText->isEnabled());
        QCOMPARE(ui->butTransText->text(), QString());
        QCOMPARE(editor->document().transluPreviewImage, FicheOrder::toothTemplate(21));
        QCOMPARE(column(id, QStringLiteral("exigenceTrans")).toInt(), -11);
    }

    void tickWithoutProductionTooth()
    {
        const uint id = storeCase(QStringLiteral("id_dent = 11, exigenceTrans = 20"));
        auto editor = openCase(id);
        QVERIFY(editor);
        editor->ui->cbTranslu->click();
        QVERIFY(!editor->ui->cbTranslu->isChecked());
        QCOMPARE(column(id, QStringLiteral("exigenceTrans")).toInt(), 20);
    }

    void missingTeethPrompts_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("no reference") << "id_dent = 2100, listeDents = X'0000000100000015'"
                                      << "Veuillez sélectionner une dent de référence dans l'onglet d'analyse.";
        QTest::newRow("no production") << "id_dent = 11"
                                       << "Veuillez sélectionner la ou les dent(s) de production";
        QTest::newRow("neither") << "id_dent = 0"
                                 << "Veuillez sélectionner la dent de référence (onglet Analyse) ainsi que la(les) "
                                    "dent(s) de production (onglet Production)";
    }

    void missingTeethPrompts()
    {
        QFETCH(QString, set);
        QFETCH(QString, prompt);
        const uint id = storeCase(set + QStringLiteral(", exigence = 2, exigenceTrans = 10"));
        auto editor = openCase(id);
        QVERIFY(editor);
        Ui::fiche* ui = editor->ui;
        for (QAbstractButton* button : { static_cast<QAbstractButton*>(ui->ButqualtieB),
                 static_cast<QAbstractButton*>(ui->butTransPlus), static_cast<QAbstractButton*>(ui->butTransText) }) {
            button->setEnabled(true);
            button->click();
            QCOMPARE(ui->labelCommande->text(), prompt);
            QVERIFY(!ui->ButqualtieA->isChecked() && !ui->ButqualtieB->isChecked() && !ui->ButqualtieC->isChecked());
        }
        QCOMPARE(column(id, QStringLiteral("exigence")).toInt(), 2);
        QCOMPARE(column(id, QStringLiteral("exigenceTrans")).toInt(), 10);
    }

    void requirementPreviewIsTheAnalysisPicture()
    {
        const uint id = storeCase(QStringLiteral("id_dent = 2111, listeDents = X'0000000100000015'"));
        auto editor = openCase(id);
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        editor->ui->ButqualtieB->setEnabled(true);
        editor->ui->ButqualtieB->click();
        QCOMPARE(column(id, QStringLiteral("exigence")).toInt(), 1);
        QVERIFY(editor->ui->ButqualtieB->isChecked());
        QVERIFY(!editor->ui->ButqualtieA->isChecked());

        // The same inputs drawn by the analysis, mirrored.
        const QImage expected = FicheOrder::previewPicture(doc, doc.transluPreviewImage);
        QCOMPARE(doc.commandePreview, expected);
        const QPixmap* shown = editor->ui->labelCommande->pixmap();
        QVERIFY(shown && !shown->isNull());
        QCOMPARE(shown->toImage(),
            QPixmap::fromImage(expected).scaled(400, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
    }

    void changingGuideStoresTheUsersGuide()
    {
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, teintier) VALUES (5, 'Martin', '')")));
        m_rig.user->idUtilisateur = 5;
        const uint id = storeCase(QStringLiteral("id_dent = 2111, listeDents = X'0000000100000015', exigence = 2"));
        auto editor = openCase(id);
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        QVERIFY(doc.mImage->shadeGuides.size() >= 2);
        QMenu* menu = editor->ui->tbSelectTeintier->menu();
        QVERIFY(menu);
        QAction* second = menu->findChild<QAction*>(QStringLiteral("selectTeintier_1"));
        QVERIFY(second);
        second->setEnabled(true);
        second->trigger();
        const shade_guide& guide = doc.mImage->shadeGuides.at(1);
        QCOMPARE(doc.teintierIndex, 1);
        QCOMPARE(editor->ui->gbTeintier->title(), guide.nom);
        QCOMPARE(m_rig.user->teintier, guide.nom + guide.libelle);
        QSqlQuery stored(TestDbServer::adminDatabase());
        QVERIFY(stored.exec(QStringLiteral("SELECT teintier FROM %1.utilisateur WHERE idUtilisateur = 5")
                                .arg(TestDbServer::localDatabaseName())));
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toString(), guide.nom + guide.libelle);
        // The preview at the stored level C.
        QVERIFY(editor->ui->ButqualtieC->isChecked());
        QVERIFY(!doc.commandePreview.isNull());
        m_rig.user->idUtilisateur = utilisateur::NoUser;
    }

    void grabOrderTab()
    {
        const uint id = storeCase(QStringLiteral(
            "id_dent = 2111, listeDents = X'000000020000001500000016', exigence = 1, exigenceTrans = 10"));
        auto editor = openCase(id);
        QVERIFY(editor);
        editor->ui->rbAdjointe->click();
        editor->ui->ButqualtieB->setEnabled(true);
        editor->ui->ButqualtieB->click();
        editor->ui->toolBox->setCurrentIndex(1);
        editor->resize(1600, 900);
        editor->show();
        QTest::qWait(50);
        const QString dir = QDir::temp().filePath(QStringLiteral("kv_editor_grabs"));
        QDir().mkpath(dir);
        QVERIFY(editor->grab().save(QDir(dir).filePath(QStringLiteral("order_tab.png"))));
        QVERIFY(editor->referenceToothPicker->grab().save(QDir(dir).filePath(QStringLiteral("order_reference.png"))));
    }
};

QTEST_MAIN(TestFicheOrder)
#include "tst_ficheorder.moc"
