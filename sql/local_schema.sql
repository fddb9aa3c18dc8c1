-- Local database of one installation (schema "orvel_tane").
-- Whole rows of fiche, utilisateur and contact are read by column position:
-- never reorder their columns, only append.
-- Loaded into an empty, selected database; plain statements, each ending with
-- ";" at the end of a line (the test support library splits on that).

CREATE TABLE fiche (
    idFiche INT UNSIGNED NOT NULL AUTO_INCREMENT,
    idCloudFiche INT UNSIGNED NULL DEFAULT 0,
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
    typeMoignon VARCHAR(255) NULL,
    couleurMoignon VARCHAR(255) NULL,
    photo_dent MEDIUMBLOB NULL,
    photo_prothese MEDIUMBLOB NULL,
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
    PRIMARY KEY (idFiche),
    KEY idx_fiche_user (idUser),
    KEY idx_fiche_cloud (idCloudFiche),
    KEY idx_fiche_modif (date_modif),
    -- Case list: its order (newest change first, then id) followed by every column that
    -- decides whose list and whose counts a case is in, so that the list's pages and the
    -- counts are read from this index alone. Databases made before it get it on opening
    -- (SQL_tools::upgradeLocalSchema, same definition).
    KEY idx_fiche_list (date_modif DESC, idFiche ASC, avancement, idUser, idCloudUser1, idCloudUser2,
        idCloudSociete2, send),
    -- The sides a user shares.
    KEY idx_fiche_sender (idCloudUser1),
    KEY idx_fiche_receiver (idCloudUser2),
    KEY idx_fiche_lab (idCloudSociete2, idCloudUser2)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE societe (
    idSociete INT UNSIGNED NOT NULL AUTO_INCREMENT,
    nom VARCHAR(255) NULL,
    complement_nom VARCHAR(255) NULL,
    adresse TEXT NULL,
    code_postal VARCHAR(64) NULL,
    ville VARCHAR(255) NULL,
    date DATETIME NULL,
    nb_util INT UNSIGNED NULL DEFAULT 0,
    telephone VARCHAR(64) NULL,
    idCloud INT UNSIGNED NULL DEFAULT 0,
    cloudCredential TEXT NULL,
    derniere_modification DATETIME NULL,
    login VARCHAR(255) NULL,
    type VARCHAR(16) NULL,
    marketURL TEXT NULL,
    data_varChar1 VARCHAR(255) NULL,
    data_varChar2 VARCHAR(255) NULL,
    data_int INT NULL DEFAULT 0,
    description TEXT NULL,
    rawAdresseData MEDIUMTEXT NULL,
    pays VARCHAR(255) NULL,
    lat INT NULL DEFAULT 0,
    lon INT NULL DEFAULT 0,
    idPlace VARCHAR(1024) NULL,
    version DECIMAL(10,5) NULL,
    PRIMARY KEY (idSociete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE utilisateur (
    idUtilisateur INT UNSIGNED NOT NULL AUTO_INCREMENT,
    nom VARCHAR(255) NULL,
    prenom VARCHAR(255) NULL,
    date DATETIME NULL,
    telephone VARCHAR(64) NULL,
    idCloud INT UNSIGNED NULL DEFAULT 0,
    idSociete INT UNSIGNED NULL DEFAULT 0,
    derniere_modification DATETIME NULL,
    mail VARCHAR(255) NULL,
    mailMdp BLOB NULL,
    mailServer VARCHAR(255) NULL,
    mailType INT NULL DEFAULT 0,
    teintier VARCHAR(255) NULL,
    defShade INT UNSIGNED NULL DEFAULT 0,
    PRIMARY KEY (idUtilisateur)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE contact (
    IdContact INT UNSIGNED NOT NULL AUTO_INCREMENT,
    IdUser INT UNSIGNED NULL DEFAULT 0,
    contactIdCloud INT UNSIGNED NULL DEFAULT 0,
    contactName VARCHAR(255) NULL,
    contactCplName VARCHAR(255) NULL,
    contactZip VARCHAR(64) NULL,
    contactCity VARCHAR(255) NULL,
    contactPhone VARCHAR(64) NULL,
    email VARCHAR(255) NULL,
    contactDateLastUse DATETIME NULL,
    adresse TEXT NULL,
    PRIMARY KEY (IdContact),
    KEY idx_contact_user (IdUser)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE societeData (
    idSociete INT UNSIGNED NOT NULL,
    preferences TEXT NULL,
    PRIMARY KEY (idSociete)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
