#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "editor/fichedocument.h"
#include "editor/ficheshow.h"
#include "editor/ui/patientnamedialog.h"
#include "store/sql_tools.h"
#include "widgets/mnemonic.h"

#include <QCalendarWidget>
#include <QSignalBlocker>
#include <QtConcurrent/QtConcurrentRun>

// A refused store puts the stored sex and age back into the editor and its fields.
void fiche::storeSexeAge(quint16 storedSexe, quint16 storedAge)
{
    FicheDocument& doc = *mDocument;
    if (!mSqlTools || mSqlTools->setFicheSexeAge(doc.idFiche, FicheShow::sexeAge(doc.sexe, doc.age)))
        return;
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
    if (!mSqlTools || mSqlTools->setFicheDateDeliver(doc.idFiche, deliverDate))
        return;
    doc.dateDeliver = stored;
    // The calendar of the send dialog shows the stored date again.
    if (auto* calendar = qobject_cast<QCalendarWidget*>(sender()); calendar && stored.isValid())
        calendar->setSelectedDate(stored.date());
    reportStore(false, tr("la date de livraison"));
}

void fiche::chanchePatientName()
{
    FicheDocument& doc = *mDocument;
    const uint id = doc.idFiche;
    emit setUiInactive();

    PatientNameDialog dialog(doc.prenom, doc.nom);
    // Closing the window counts as "Valider".
    dialog.exec();

    const QString prenom = dialog.prenom();
    const QString nom = dialog.nom();
    bool stored = true;
    if (dialog.changed() && mSqlTools) {
        // On a connection of the task's own; no event is processed meanwhile.
        SQL_tools* sql = mSqlTools;
        stored = QtConcurrent::run([sql, id, nom, prenom] { return sql->setFichePatient(id, nom, prenom); }).result();
    }
    // A refused store keeps the stored name.
    if (stored) {
        doc.prenom = prenom;
        doc.nom = nom;
    } else {
        reportStore(false, tr("le nom du patient"));
    }
    ui->butPatient->setText(escapeMnemonic(doc.prenom + QLatin1Char(' ') + doc.nom));

    emit ficheStringChanged(id);
    emit setUiActive();
}
