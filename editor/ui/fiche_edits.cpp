#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "editor/fichedocument.h"
#include "editor/ficheshow.h"
#include "editor/ui/patientnamedialog.h"
#include "store/sql_tools.h"

#include <QtConcurrent/QtConcurrentRun>

void fiche::changeSexe()
{
    FicheDocument& doc = *mDocument;
    doc.sexe = quint16(qMax(ui->comboSexe->currentIndex(), 0));
    if (mSqlTools)
        mSqlTools->setFicheSexeAge(doc.idFiche, FicheShow::sexeAge(doc.sexe, doc.age));
}

void fiche::changeAge()
{
    FicheDocument& doc = *mDocument;
    doc.age = FicheShow::ageFromText(ui->comboAge->text());
    if (mSqlTools)
        mSqlTools->setFicheSexeAge(doc.idFiche, FicheShow::sexeAge(doc.sexe, doc.age));
}

void fiche::changeDateDeliver(QDate deliverDate)
{
    FicheDocument& doc = *mDocument;
    if (doc.dateDeliver.isValid())
        doc.dateDeliver.setDate(deliverDate);
    else
        doc.dateDeliver = QDateTime(deliverDate, QTime(0, 0), Qt::UTC);
    if (mSqlTools)
        mSqlTools->setFicheDateDeliver(doc.idFiche, deliverDate);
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
    if (dialog.changed() && mSqlTools) {
        // On a connection of the task's own; no event is processed meanwhile.
        SQL_tools* sql = mSqlTools;
        QtConcurrent::run([sql, id, nom, prenom] { return sql->setFichePatient(id, nom, prenom); }).waitForFinished();
    }
    doc.prenom = prenom;
    doc.nom = nom;
    ui->butPatient->setText(doc.prenom + QLatin1Char(' ') + doc.nom);

    emit ficheStringChanged(id);
    emit setUiActive();
}
