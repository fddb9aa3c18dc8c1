// The preferences tab: the form shows a PreferencesRecord; the text is kept on
// this computer first, then sent to the cloud, at once or, when the cloud does
// not take it, at the next check that answers.

#include "settings/ui/parametresdialog.h"
#include "ui_parametresdialog.h"

#include "settings/preferencesrecord.h"
#include "store/societe.h"
#include "store/sql_tools.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace
{
using Level = PreferencesRecord::Level;

Level levelOf(const QRadioButton* recommended, const QRadioButton* needed)
{
    if (recommended->isChecked())
        return Level::Recommended;
    if (needed->isChecked())
        return Level::Needed;
    return Level::Useless;
}

void showLevel(Level level, QRadioButton* useless, QRadioButton* recommended, QRadioButton* needed)
{
    (level == Level::Recommended ? recommended : level == Level::Needed ? needed : useless)->setChecked(true);
}

void showChoice(bool needed, QRadioButton* uselessButton, QRadioButton* neededButton)
{
    (needed ? neededButton : uselessButton)->setChecked(true);
}
} // namespace

PreferencesRecord ParametresDialog::preferencesFromForm() const
{
    PreferencesRecord prefs;
    prefs.age = levelOf(ui->rbRecommendedAge, ui->rbNeededAge);
    prefs.genre = levelOf(ui->rbRecommendedGenre, ui->rbNeededGenre);
    prefs.pictures = levelOf(ui->rbRecommendedPictures, ui->rbNeededPictures);
    prefs.commandKV = ui->rbCommandKVNeeded->isChecked();
    prefs.mailAlert = ui->rbMailAlertNeeded->isChecked();
    prefs.autoAccept = ui->rbAutoAcceptNeeded->isChecked();
    prefs.ficheAuto = ui->rbFicheAutoNeeded->isChecked();
    prefs.ficheAutoName = ui->rbFicheAutoNameNeeded->isChecked();
    prefs.teethChartUS = ui->qrbTeethChartUS->isChecked();
    prefs.unitInch = ui->qrbUnitInch->isChecked();
    prefs.folder = ui->leFicheAutoFolder->text();
    return prefs;
}

void ParametresDialog::showPreferences(const PreferencesRecord& prefs)
{
    showLevel(prefs.age, ui->rbUselessAge, ui->rbRecommendedAge, ui->rbNeededAge);
    showLevel(prefs.genre, ui->rbUselessGenre, ui->rbRecommendedGenre, ui->rbNeededGenre);
    showLevel(prefs.pictures, ui->rbUselessPictures, ui->rbRecommendedPictures, ui->rbNeededPictures);
    showChoice(prefs.commandKV, ui->rbCommandKVUseless, ui->rbCommandKVNeeded);
    showChoice(prefs.mailAlert, ui->rbMailAlertUseless, ui->rbMailAlertNeeded);
    showChoice(prefs.autoAccept, ui->rbAutoAcceptUseless, ui->rbAutoAcceptNeeded);
    showChoice(prefs.ficheAuto, ui->rbFicheAutoUseless, ui->rbFicheAutoNeeded);
    // The option block follows the toggled connection; shown outright too, as
    // a button already checked toggles nothing.
    ui->widOptionsFicheAuto->setVisible(prefs.ficheAuto);
    showChoice(prefs.ficheAutoName, ui->rbFicheAutoNameUseless, ui->rbFicheAutoNameNeeded);
    showChoice(prefs.teethChartUS, ui->qrbTeethChartClassic, ui->qrbTeethChartUS);
    showChoice(prefs.unitInch, ui->qrbUnitMilimeter, ui->qrbUnitInch);
    ui->leFicheAutoFolder->setText(prefs.folder);
}

void ParametresDialog::resetProsthesistPreferences()
{
    PreferencesRecord prefs = preferencesFromForm();
    prefs.reset();
    showPreferences(prefs);
}

bool ParametresDialog::loadProsthesistPreferences()
{
    const uint idCloud = mSociete->idCloud;
    const QString local = mSqlTools->getLocalPreferences(idCloud);
    // The local copy wins; the cloud is read only without one, on the
    // network pool while the window answers.
    QString cloud = QStringLiteral("error");
    preferencesReadOutcome = CloudRoad::Outcome::Done;
    if (local.isEmpty()) {
        SQL_tools* tools = mSqlTools;
        CloudRoad::Options options;
        options.barText = tr("Lecture des préférences sur le cloud…");
        options.deadlineMs = OpenDeadlineMs;
        const auto read = CloudRoad::run(
            tools, OpenRoad, [tools, idCloud] { return tools->getCloudPreferences(idCloud); }, options);
        preferencesReadOutcome = read.outcome;
        if (read.done())
            cloud = read.value;
    }
    preferencesRead = !local.isEmpty() || cloud != QStringLiteral("error");
    for (QWidget* part : { ui->qwMeasureUnit, ui->qwTeethNumberChart, ui->qwProsthesistParameters,
             static_cast<QWidget*>(ui->pbDefaultProsthesistPreferences) })
        part->setEnabled(preferencesRead);
    preferencesUnread->setText(preferencesRead
            ? QString()
            : toldText(preferencesReadOutcome,
                tr("les préférences, enregistrées sur le cloud seulement, n'ont pas pu être lues ; celles affichées "
                   "sont celles par défaut et ne seront pas enregistrées"),
                tr("Elles seront de nouveau lues à la prochaine ouverture des paramètres.")));
    preferencesUnread->setVisible(!preferencesRead);
    const QString text = PreferencesRecord::chooseStoredText(local, cloud);
    resetProsthesistPreferences();
    if (text.isEmpty())
        return false;
    PreferencesRecord prefs = preferencesFromForm();
    prefs.applyText(text);
    showPreferences(prefs);
    return true;
}

bool ParametresDialog::saveProsthesistPreferences()
{
    PreferencesRecord prefs = preferencesFromForm();
    // The field keeps what was typed; only the stored folder is replaced.
    prefs.folder = PreferencesRecord::folderToStore(prefs.folder);
    const QString text = prefs.toText();
    // Keyed by the company's cloud id: without one there is nowhere to keep them.
    const uint idCloud = mSociete->idCloud;
    if (idCloud == 0 || !mSqlTools->setLocalPreferences(idCloud, text))
        return false;
    // Marked until the cloud has them; this save sends them itself (a check
    // meanwhile leaves them), and a cut send leaves them to the next check.
    if (!cloudWork.preferences)
        SQL_tools::holdPendingPreferences(true);
    SQL_tools::markPreferencesPending(idCloud);
    cloudWork.preferences = true;
    if (!gathering)
        sendToCloud();
    return true;
}
