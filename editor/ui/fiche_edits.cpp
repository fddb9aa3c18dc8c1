#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "core/threadpool.h"
#include "editor/fichedocument.h"
#include "editor/ficheshow.h"
#include "editor/ui/patientnamedialog.h"
#include "store/sql_tools.h"
#include "widgets/messenger.h"
#include "widgets/mnemonic.h"

#include <QCalendarWidget>
#include <QDebug>
#include <QSignalBlocker>

// The editor covers the main window: what it could not store is told on its
// own banner, one notice per change, withdrawn once that change is stored.
void fiche::reportStore(bool stored, const QString& what)
{
    const QString message = tr("La modification (%1) n'a pas pu être enregistrée.").arg(what);
    if (stored) {
        ui->ficheMessenger->deleteMessage(message);
        return;
    }
    qWarning().noquote() << "fiche : could not store" << what << "of case" << mDocument->idFiche;
    ui->ficheMessenger->addMessageWarning(message, messenger::MajMessages);
}

// A refused store puts the stored sex and age back into the editor and its fields.
void fiche::storeSexeAge(quint16 storedSexe, quint16 storedAge)
{
    FicheDocument& doc = *mDocument;
    if (!mSqlTools)
        return;
    if (mSqlTools->setFicheSexeAge(doc.idFiche, FicheShow::sexeAge(doc.sexe, doc.age))) {
        reportStore(true, tr("le sexe et l'âge du patient"));
        return;
    }
    doc.sexe = storedSexe;
    doc.age = storedAge;
    {
        const QSignalBlocker quietSexe(ui->comboSexe);
        const QSignalBlocker quietAge(ui->comboAge);
        ui->comboSexe->setCurrentIndex(doc.sexe < ui->comboSexe->count() ? int(doc.sexe) : -1);
        ui->comboAge->setText(doc.age == 0 ? QString() : QString::number(doc.age));
    }
    reportStore(false, tr("le sexe et l'âge du patient"));
}

void fiche::changeSexe()
{
    FicheDocument& doc = *mDocument;
    const quint16 stored = doc.sexe;
    doc.sexe = quint16(qMax(ui->comboSexe->currentIndex(), 0));
    storeSexeAge(stored, doc.age);
}

void fiche::changeAge()
{
    FicheDocument& doc = *mDocument;
    const quint16 stored = doc.age;
    doc.age = FicheShow::ageFromText(ui->comboAge->text());
    storeSexeAge(doc.sexe, stored);
}

void fiche::changeDateDeliver(QDate deliverDate)
{
    FicheDocument& doc = *mDocument;
    const QDateTime stored = doc.dateDeliver;
    if (doc.dateDeliver.isValid())
        doc.dateDeliver.setDate(deliverDate);
    else
        doc.dateDeliver = QDateTime(deliverDate, QTime(0, 0), Qt::UTC);
    if (!mSqlTools)
        return;
    if (mSqlTools->setFicheDateDeliver(doc.idFiche, deliverDate)) {
        reportStore(true, tr("la date de livraison"));
        return;
    }
    doc.dateDeliver = stored;
    // The calendar of the send dialog shows the stored date again.
    if (auto* calendar = qobject_cast<QCalendarWidget*>(sender()); calendar && stored.isValid())
        calendar->setSelectedDate(stored.date());
    reportStore(false, tr("la date de livraison"));
}

void fiche::chanchePatientName()
{
    const OpenFrames::Scope frame(mFrames);
    FicheDocument& doc = *mDocument;
    const uint id = doc.idFiche;
    emit setUiInactive();

    PatientNameDialog dialog(doc.prenom, doc.nom);
    // The person's own close counts as "Valider"; the program's keeps the name.
    dialog.exec();

    const QString prenom = dialog.prenom();
    const QString nom = dialog.nom();
    bool stored = true;
    if (dialog.changed() && mSqlTools) {
        // On a connection of the task's own; no event is processed meanwhile.
        SQL_tools* sql = mSqlTools;
        stored = kvPoolRun("the patient's name store", [sql, id, nom, prenom] { return sql->setFichePatient(id, nom, prenom); }).result();
    }
    // A refused store keeps the stored name.
    if (stored) {
        doc.prenom = prenom;
        doc.nom = nom;
    }
    if (dialog.changed())
        reportStore(stored, tr("le nom du patient"));
    ui->butPatient->setText(escapeMnemonic(doc.prenom + QLatin1Char(' ') + doc.nom));

    emit ficheStringChanged(id);
    emit setUiActive();
}
