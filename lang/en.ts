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
