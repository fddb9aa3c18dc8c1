-- Database account of one company on the cloud server: the account name is
-- the company login, the password the one the program derives from the
-- company's credential. @LOGIN@, @PASSWORD@ and @CLOUD_DB@ are substituted by
-- whoever loads this file (each as the body of a quoted SQL string or name).
-- REPLACE INTO needs INSERT and DELETE.

CREATE USER IF NOT EXISTS '@LOGIN@'@'%' IDENTIFIED BY '@PASSWORD@';
GRANT SELECT, INSERT, UPDATE, DELETE ON `@CLOUD_DB@`.* TO '@LOGIN@'@'%';
