#pragma once

// The set-up the case editor's tests share: the database server on loopback,
// the program's pictures and fonts, the first-run shade guides in a temporary
// folder, the synthetic tooth capture, and a connection with the company and
// the user working on it.

#include "editorfixture.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "core/config.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class EditorRig
{
public:
    QTemporaryDir guides;
    synth::Capture capture;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<societe> company;
    std::unique_ptr<utilisateur> user;

    // Once per test class: starts the server, registers the pictures and
    // fonts, writes the first-run guides and, with withCapture, makes the
    // tooth capture. False when the server or the guides fail.
    bool start(bool withCapture = true)
    {
        if (!TestDbServer::start())
            return false;
        EditorFixture::initResources();
        if (!synth::writeFirstRunGuides(guides.path()))
            return false;
        if (withCapture)
            capture = synth::makeToothCapture();
        return true;
    }

    // A connection with the company of cloud id companyCloud and login, and
    // the user of cloud id userCloud (no user when it is 0).
    void signIn(uint companyCloud, const QString& login, uint userCloud = 0)
    {
        sql = std::make_unique<SQL_tools>();
        company = std::make_unique<societe>(sql.get());
        company->idCloud = companyCloud;
        company->login = login;
        if (userCloud) {
            user = std::make_unique<utilisateur>(sql.get());
            user->idCloud = userCloud;
        }
    }

    // Before each test: an empty local database and the guide folder of the
    // settings on the written guides.
    bool reset()
    {
        if (!TestDbServer::resetLocal())
            return false;
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        return true;
    }

    // Drops the user, the company and the connection, in that order.
    void stop()
    {
        user.reset();
        company.reset();
        sql.reset();
    }
};
