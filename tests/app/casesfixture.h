#pragma once

// Cases of the real main window's list: rows written as the administrator
// (with a synthetic capture when they are to be opened), the company on a
// cloud id of its own, user 1 logged in.

#include "app/orvel_tane.h"
#include "core/config.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/support/retryingexec.h"
#include "tools/synthetic/synthetic.h"
#include "widgets/dialogseams.h"

#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariantMap>

namespace CasesFixture
{

constexpr uint UserCloud = 900; // the logged-in user's cloud id

// A capture shared by the tests of one program (made once).
inline const synth::Capture& capture()
{
    static const synth::Capture made = synth::makeToothCapture();
    return made;
}

// A case of user 1 in preparation; columns override the defaults. With
// withCapture the row holds the synthetic capture and can be opened.
inline uint addCase(const QVariantMap& columns = {}, bool withCapture = false)
{
    QVariantMap values = {
        { "idUser", 1u },
        { "avancement", 0 },
        { "nom", QStringLiteral("Durand") },
        { "prenom", QStringLiteral("Léa") },
        { "send", 0 },
        { "idCloudSociete", MainWindowFixture::companyCloudId() },
        { "nom_societe1", MainWindowFixture::CompanyName },
        { "nom_societe2", QString() },
        { "date_creation", QStringLiteral("2021-03-31 12:05:00") },
        { "date_modif", QStringLiteral("2021-03-31 12:05:00") },
        { "isIntensityLambdas", 1 },
        { "version", 1.201 },
        { "id_dent", 2311u },
    };
    if (withCapture) {
        const synth::Capture& c = capture();
        values.insert("photo_dent", c.storedPhotoDent());
        values.insert("carte_dent", c.storedCarteDent());
        values.insert("matrice_calibration", c.matrice_calibration);
        values.insert("isIntensityLambdas", c.isIntensityLambdas ? 1 : 0);
    }
    for (auto it = columns.begin(); it != columns.end(); ++it)
        values[it.key()] = it.value();

    QStringList names;
    QStringList marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << it.key();
        marks << QLatin1Char(':') + it.key();
    }
    QSqlQuery query(TestDbServer::adminDatabase());
    query.exec(QStringLiteral("USE ") + TestDbServer::localDatabaseName());
    query.prepare(QStringLiteral("INSERT INTO fiche (%1) VALUES (%2)").arg(names.join(','), marks.join(',')));
    for (auto it = values.begin(); it != values.end(); ++it)
        query.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!RetryingExec::exec(query)) {
        qWarning() << query.lastError().text();
        return 0;
    }
    return query.lastInsertId().toUInt();
}

// The company (with or without its cloud row) and user 1 with a cloud id.
inline bool setUpCompany(bool cloud)
{
    if (!MainWindowFixture::resetServer() || !MainWindowFixture::addCompany(cloud))
        return false;
    if (!cloud && !TestDbServer::execLocal(QStringLiteral("UPDATE societe SET idCloud = 500")))
        return false;
    return MainWindowFixture::addUser(
               QStringLiteral("Lenoir"), QStringLiteral("Jean"), QStringLiteral("Dr."), UserCloud)
        == 1u;
}

// The window with user 1 logged in; null on failure.
inline std::unique_ptr<Orvel_Tane> logIn()
{
    MainWindowFixture::AddUserDialogs dialogs;
    auto window = MainWindowFixture::startWindow();
    if (!window || !MainWindowFixture::clickUser(*window, 1))
        return nullptr;
    return window;
}

// The window goes, and with it what it left for deletion.
inline void closeWindow(std::unique_ptr<Orvel_Tane>& window)
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The picture a case button shows as its status icon (its one label without text).
inline QImage statusImage(FicheButton* button)
{
    for (QLabel* label : button->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            return label->pixmap(Qt::ReturnByValue).toImage();
    }
    return QImage();
}

inline QImage iconImage(const QString& path)
{
    return QIcon(path).pixmap(20, 20, QIcon::Normal, QIcon::Off).toImage();
}

inline FicheButton* buttonOf(Orvel_Tane& window, uint id)
{
    for (FicheButton* b : MainWindowFixture::ficheButtons(window))
        if (b->id() == id)
            return b;
    return nullptr;
}

} // namespace CasesFixture
