/*
 * Runs the capture pipeline on the open document and, when the outcome asks for it, queues the
 * guide name to the editor's own thread, which stores it in memory and then in the database.
 */
#include "editor/ui/fiche.h"

#include "editor/fichedocument.h"
#include "editor/fichepipeline.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"

#include <QMetaObject>

void fiche::processCapture()
{
    const FichePipeline::Outcome outcome = FichePipeline::run(*mDocument, mUserGuideName);
    if (!outcome.storeGuideName)
        return;
    // The user record and the database connection belong to the GUI thread.
    const QString name = outcome.guideName;
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            mUserGuideName = name;
            if (!mUtilisateur)
                return;
            // The record in memory takes the name even without a database connection.
            mUtilisateur->teintier = name;
            if (mSqlTools)
                mSqlTools->setUtilisateurTeintier(mUtilisateur->idUtilisateur, name);
        },
        Qt::QueuedConnection);
}
