-- Account of the program on its local server. @LOCAL_DB@ is the schema name
-- ("orvel_tane") and @LOCAL_PASSWORD@ the local account password (setting
-- "Database/localPassword", default in core/config.cpp); whoever loads this
-- file substitutes both, the password as the body of a quoted SQL string.
-- FILE is needed by the export files and backups (SELECT ... INTO OUTFILE,
-- LOAD DATA INFILE).

CREATE USER IF NOT EXISTS 'OrvelTane'@'127.0.0.1' IDENTIFIED BY '@LOCAL_PASSWORD@';
CREATE USER IF NOT EXISTS 'OrvelTane'@'localhost' IDENTIFIED BY '@LOCAL_PASSWORD@';
GRANT ALL PRIVILEGES ON `@LOCAL_DB@`.* TO 'OrvelTane'@'127.0.0.1';
GRANT ALL PRIVILEGES ON `@LOCAL_DB@`.* TO 'OrvelTane'@'localhost';
GRANT FILE ON *.* TO 'OrvelTane'@'127.0.0.1';
GRANT FILE ON *.* TO 'OrvelTane'@'localhost';
