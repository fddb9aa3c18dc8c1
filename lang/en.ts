<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fr">
<context>
    <name>FicheButton</name>
    <message>
        <source>Comparer</source>
        <translation>Compare</translation>
    </message>
</context>
<context>
    <name>Orvel_Tane</name>
    <message>
        <source>Ajouter un utilisateur</source>
        <translation>Add a user</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Fiche : </source>
        <translation>Case: </translation>
    </message>
    <message>
        <source>Patient : </source>
        <translation>Patient: </translation>
    </message>
    <message>
        <source>Avec : </source>
        <translation>With: </translation>
    </message>
    <message>
        <source>Créée le : </source>
        <translation>Created on: </translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Le nombre maximum d&apos;utilisateurs autorisé est atteint.</source>
        <translation>The maximum number of users allowed has been reached.</translation>
    </message>
    <message>
        <source>Erreur de connexion</source>
        <translation>Connection error</translation>
    </message>
    <message>
        <source>Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement de votre connexion internet.</source>
        <translation>Cannot connect to the cloud service. Please check that your internet connection works.</translation>
    </message>
</context>
<context>
    <name>qDialogAddUser</name>
    <message>
        <source>Nouvel utilisateur</source>
        <translation>New user</translation>
    </message>
    <message>
        <source>Nom</source>
        <translation>Last name</translation>
    </message>
    <message>
        <source>Prénom</source>
        <translation>First name</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Validate</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Erreur de saisie</source>
        <translation>Input error</translation>
    </message>
    <message>
        <source>Nom et prénom sont des champs obligatoires</source>
        <translation>Last name and first name are required</translation>
    </message>
</context>
<context>
    <name>snakeBuilder</name>
    <message>
        <source>Retouche contour</source>
        <translation>Contour retouch</translation>
    </message>
    <message>
        <source>Contour
automatique</source>
        <translation>Automatic
contour</translation>
    </message>
    <message>
        <source>Contour
manuel</source>
        <translation>Manual
contour</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Validate</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Le contour n&apos;est pas valide.</source>
        <translation>The contour is not valid.</translation>
    </message>
    <message>
        <source>Veuillez définir un contour correct ou fermer la fenêtre sans valider.</source>
        <translation>Please define a correct contour or close the window without validating.</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>societe</name>
    <message>
        <source>Attention</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>L&apos;enregistrement de la société sur le cloud a échoué.
Veuillez réessayer plus tard.</source>
        <translation>Registering the company on the cloud failed.
Please try again later.</translation>
    </message>
</context>
<context>
    <name>SQL_tools</name>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Cette fiche a déjà été exportée il y a moins d&apos;une minute. Veuillez attendre une minute pour l&apos;exporter à nouveau ou changer de dossier d&apos;export.</source>
        <translation>This case was already exported less than a minute ago. Please wait a minute before exporting it again, or choose another export folder.</translation>
    </message>
    <message>
        <source>Import impossible</source>
        <translation>Import not possible</translation>
    </message>
    <message>
        <source>Le fichier n&apos;a pas pu être lu ou n&apos;est pas un fichier de fiche. Import impossible.</source>
        <translation>The file could not be read or is not a case file. Import not possible.</translation>
    </message>
    <message>
        <source>Le fichier est endommagé ou a été créé avec une autre clé. Import impossible.</source>
        <translation>The file is damaged or was written with another key. Import not possible.</translation>
    </message>
    <message>
        <source>Le fichier ne contient aucune fiche. Import impossible.</source>
        <translation>The file holds no case. Import not possible.</translation>
    </message>
    <message>
        <source>Le fichier contient plusieurs fiches. Import impossible.</source>
        <translation>The file holds several cases. Import not possible.</translation>
    </message>
    <message>
        <source>La fiche est corrompue. Import impossible.</source>
        <translation>The case is corrupted. Import not possible.</translation>
    </message>
    <message>
        <source>Impossible d&apos;importer la fiche car sa version (%1) est supérieure à celle du logiciel (%2). Veuillez mettre à jour votre logiciel.</source>
        <translation>The case cannot be imported because its version (%1) is higher than the software&apos;s (%2). Please update your software.</translation>
    </message>
    <message>
        <source>Patient inconnu</source>
        <translation>Unknown patient</translation>
    </message>
    <message>
        <source>Restauration impossible</source>
        <translation>Restore not possible</translation>
    </message>
    <message>
        <source>Impossible de restaurer la sauvegarde. Il se peut que la sauvegarde ait été effectuée avec une version du logiciel supérieure à la votre. Mettre à jour le logiciel pourrait résoudre ce problème.</source>
        <translation>The backup cannot be restored. It may have been made with a newer version of the software than yours. Updating the software could solve this problem.</translation>
    </message>
    <message>
        <source>Utilisateur inconnu</source>
        <translation>Unknown user</translation>
    </message>
</context>
<context>
    <name>textEdit</name>
    <message>
        <source>Annuler</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Rétablir</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Couper</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Copier</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Coller</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Tout sélectionner</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>updateDialog</name>
    <message>
        <source>Mise à jour</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Avancement : </source>
        <translation>Progress: </translation>
    </message>
    <message>
        <source>Téléchargement du fichier : </source>
        <translation>Downloading file: </translation>
    </message>
</context>
</TS>
