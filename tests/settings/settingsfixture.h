#pragma once

#include "resources/resources.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "tests/store/peoplefixture.h"
#include "tests/store/storefixture.h"
#include "tests/support/testdbserver.h"

#include <QDebug>
#include <QScopedPointer>
#include <QString>

// A widget of a dialog by its object name (a warning when there is none).
template <typename T> T* child(QObject& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qWarning() << "no widget" << name;
    return widget;
}

// The practice of PeopleFixture on the cloud, and its local copy: the
// company row (cloud id 1), user Anne (local 1, cloud 11) and, when asked,
// user Paul (local 2, cloud 12). company and user are loaded as after a login.
struct SettingsRig {
    QScopedPointer<SQL_tools> sql;
    QScopedPointer<societe> company;
    QScopedPointer<utilisateur> user;

    bool setUp(bool withCloudId = true, bool secondUser = false)
    {
        user.reset();
        company.reset();
        if (!freshLocal(sql) || !PeopleFixture::setUpCloud(*sql))
            return false;
        const QString values[8] = { QStringLiteral("Cabinet Martin"), QStringLiteral("Drs Martin"),
            QStringLiteral("Cabinet de ville"), QStringLiteral("0401020304"), PeopleFixture::Credential,
            PeopleFixture::Login, QStringLiteral("0"), QStringLiteral("https://martin.example") };
        if (!sql->addSociete(values))
            return false;
        if (withCloudId && !TestDbServer::execLocal(QStringLiteral("UPDATE societe SET idCloud = 1")))
            return false;
        if (!TestDbServer::execLocal(QStringLiteral(
                "INSERT INTO utilisateur (idUtilisateur, nom, prenom, telephone, idSociete, idCloud) VALUES "
                "(1, 'Martin', 'Anne', 'Dr.', 1, 11)")))
            return false;
        if (secondUser
            && !TestDbServer::execLocal(
                QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, prenom, telephone, idSociete, idCloud) "
                               "VALUES (2, 'Martin', 'Paul', 'Pr.', 1, 12)")))
            return false;
        company.reset(new societe(sql.data()));
        user.reset(new utilisateur(sql.data()));
        return company->connectSociete() && user->load(1);
    }
};
