-- Shared cloud database (schema "orvel_tane" in production; the name is a setting).
-- Whole rows of societe, utilisateur and fiche are read by column position
-- (company restore, received cases): never reorder their columns, only append.
-- Loaded into an empty, selected database; plain statements, each ending with
-- ";" at the end of a line (the test support library splits on that).
-- Each company login is a database account with the rights of
-- sql/cloud_account.sql.

CREATE TABLE societe (
    idSocieteCloud INT UNSIGNED NOT NULL AUTO_INCREMENT,
    nom VARCHAR(255) NULL,
    complement_nom VARCHAR(255) NULL,
    adresse TEXT NULL,
    code_postal VARCHAR(64) NULL,
    ville VARCHAR(255) NULL,
    date_inscription DATETIME NULL,
    nb_util INT UNSIGNED NULL DEFAULT 0,
    telephone VARCHAR(64) NULL,
    derniere_connection DATETIME NULL,
    derniere_modification DATETIME NULL,
    login VARCHAR(128) NOT NULL,
    type VARCHAR(16) NULL,
    marketURL TEXT NULL,
    mail VARCHAR(255) NULL DEFAULT '',
    description TEXT NULL,
    rawAdresseData MEDIUMTEXT NULL,
    pays VARCHAR(255) NULL,
    lat INT NULL DEFAULT 0,
    lon INT NULL DEFAULT 0,
    idPlace VARCHAR(1024) NULL,
    version DECIMAL(10,5) NULL,
    `rank` INT NULL DEFAULT 0,
    PRIMARY KEY (idSocieteCloud),
    UNIQUE KEY uq_societe_login (login),
    KEY idx_societe_type (type),
    KEY idx_societe_lat_lon (lat, lon),
    KEY idx_societe_rank (`rank`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE utilisateur (
    idUtilisateurCloud INT UNSIGNED NOT NULL AUTO_INCREMENT,
    nom VARCHAR(255) NULL,
    prenom VARCHAR(255) NULL,
    date_inscription DATETIME NULL,
    telephone VARCHAR(64) NULL,
    idSocieteCloud INT UNSIGNED NULL DEFAULT 0,
    derniere_connection DATETIME NULL,
    derniere_modification DATETIME NULL,
    mail VARCHAR(255) NULL,
    mailServer VARCHAR(255) NULL,
    mailType INT NULL DEFAULT 0,
    PRIMARY KEY (idUtilisateurCloud),
    KEY idx_utilisateur_societe (idSocieteCloud)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Same layout as the local fiche table up to version; the pictures travel as
-- cloud-storage objects, so their columns stay empty.
CREATE TABLE fiche (
    idFicheCloud INT UNSIGNED NOT NULL AUTO_INCREMENT,
    idFiche INT UNSIGNED NULL DEFAULT 0,
    send INT UNSIGNED NULL DEFAULT 0,
    idUser INT UNSIGNED NULL DEFAULT 0,
    idCloudUser2 INT UNSIGNED NULL DEFAULT 0,
    idCloudUser1 INT UNSIGNED NULL DEFAULT 0,
    nom_societe1 VARCHAR(255) NULL,
    nom_societe2 VARCHAR(255) NULL,
    idCloudSociete INT UNSIGNED NULL DEFAULT 0,
    idCloudSociete2 INT UNSIGNED NULL DEFAULT 0,
    date_creation DATETIME NULL,
    date_modif DATETIME NULL,
    dateDeliver DATETIME NULL,
    nom VARCHAR(255) NULL,
    prenom VARCHAR(255) NULL,
    avancement INT UNSIGNED NULL DEFAULT 0,
    id_dent INT UNSIGNED NULL DEFAULT 0,
    exigence INT UNSIGNED NULL DEFAULT 0,
    exigenceTrans INT NULL DEFAULT 0,
    note_commande TEXT NULL,
    note_realisation TEXT NULL,
    sexe_age INT UNSIGNED NULL DEFAULT 0,
    listeDents MEDIUMBLOB NULL,
    typeContour MEDIUMBLOB NULL,
    TypeMoignon VARCHAR(255) NULL,
    couleurMoignon VARCHAR(255) NULL,
    photo_dent MEDIUMBLOB NULL,
    carte_dent MEDIUMBLOB NULL,
    matrice_calibration MEDIUMBLOB NULL,
    contexte1 MEDIUMBLOB NULL,
    contexte2 MEDIUMBLOB NULL,
    contexte3 MEDIUMBLOB NULL,
    contexte4 MEDIUMBLOB NULL,
    typeCommande MEDIUMBLOB NULL,
    version DECIMAL(10,5) NULL,
    VARCHAR1 TEXT NULL,
    isIntensityLambdas INT NULL DEFAULT 0,
    PRIMARY KEY (idFicheCloud),
    KEY idx_fiche_user1 (idCloudUser1),
    KEY idx_fiche_user2 (idCloudUser2),
    KEY idx_fiche_societe (idCloudSociete),
    KEY idx_fiche_societe2 (idCloudSociete2)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Inserted positionally: (NULL, sender login, receiver login, order date,
-- dateRealisation, etat, idCloudFiche).
CREATE TABLE commandes (
    idCommande INT UNSIGNED NOT NULL AUTO_INCREMENT,
    loginEmetteur VARCHAR(128) NULL,
    loginRecepteur VARCHAR(128) NULL,
    dateCommande DATETIME NULL,
    dateRealisation DATETIME NULL,
    etat INT NULL DEFAULT 0,
    idCloudFiche INT UNSIGNED NULL DEFAULT 0,
    PRIMARY KEY (idCommande),
    KEY idx_commandes_fiche (idCloudFiche)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE collaboration (
    loginPraticien VARCHAR(128) NOT NULL,
    loginProthesiste VARCHAR(128) NOT NULL,
    PRIMARY KEY (loginPraticien, loginProthesiste)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE societeData (
    idSociete INT UNSIGNED NOT NULL,
    preferences TEXT NULL,
    PRIMARY KEY (idSociete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE shadeGuides (
    idShadeGuide INT NOT NULL AUTO_INCREMENT,
    version INT NULL DEFAULT 0,
    nom VARCHAR(255) NULL,
    date DATE NULL,
    data MEDIUMBLOB NULL,
    PRIMARY KEY (idShadeGuide)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE Logiciel_version (
    idVersion INT NOT NULL AUTO_INCREMENT,
    numero_version DECIMAL(10,5) NULL,
    critical INT NULL DEFAULT 0,
    url_site_aide TEXT NULL,
    nom_fichier VARCHAR(255) NULL,
    PRIMARY KEY (idVersion)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE changelog (
    idChangelog INT NOT NULL AUTO_INCREMENT,
    content MEDIUMTEXT NULL,
    version DECIMAL(10,5) NULL,
    dateCreation DATETIME NULL,
    lang VARCHAR(8) NULL,
    PRIMARY KEY (idChangelog)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE notification (
    idNotification INT NOT NULL AUTO_INCREMENT,
    type VARCHAR(64) NULL,
    creationDate DATETIME NULL,
    message TEXT NULL,
    url TEXT NULL,
    lang VARCHAR(8) NULL,
    PRIMARY KEY (idNotification)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE log (
    idLog INT UNSIGNED NOT NULL AUTO_INCREMENT,
    errorNumber INT NULL DEFAULT 0,
    type VARCHAR(64) NULL,
    description TEXT NULL,
    data MEDIUMBLOB NULL,
    PRIMARY KEY (idLog)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE installLog (
    idInstallLog INT UNSIGNED NOT NULL AUTO_INCREMENT,
    login VARCHAR(128) NULL,
    installType VARCHAR(32) NULL,
    installDatetime DATETIME NULL,
    compileTime VARCHAR(64) NULL,
    commercialVersion DECIMAL(10,5) NULL,
    internalVersion VARCHAR(64) NULL,
    aditionalInformation TEXT NULL,
    PRIMARY KEY (idInstallLog)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE kelvoranteToLogin (
    id INT UNSIGNED NOT NULL AUTO_INCREMENT,
    login VARCHAR(128) NULL,
    kvSerialNumber VARCHAR(255) NULL,
    kvEmbeddedVersion VARCHAR(255) NULL,
    PRIMARY KEY (id),
    KEY idx_kvtologin_login (login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
