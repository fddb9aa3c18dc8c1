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
    <message>
        <source>Orvel_Tane</source>
        <translation>Orvel_Tane</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Menu de sélection utilisateur.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;User selection menu.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Cliquez sur votre compte pour vous connecter.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Click your account to log in.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Importer prise de teinte</source>
        <translation>Import shade taking</translation>
    </message>
    <message>
        <source>Paramètres</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Déconnexion</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>Rechercher ...</source>
        <translation>Search ...</translation>
    </message>
    <message>
        <source>Comparateur</source>
        <translation>Comparator</translation>
    </message>
    <message>
        <source>Importer fiche(s)</source>
        <translation>Import case(s)</translation>
    </message>
    <message>
        <source>Exporter fiche(s)</source>
        <translation>Export case(s)</translation>
    </message>
    <message>
        <source>Rafraichir</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Fiches</source>
        <translation>Cases</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>Information concernant l&apos;archivage de fiche(s) : recommendations pour un fonctionnement optimum :
- éviter l&apos;utilisation de caractères spéciaux ; pour informations les caractères &lt;, &gt;, :, &quot;, /, \, |, ?, * ont été automatiquement remplacés par des underscore « _ » mais d&apos;autres caractères spéciaux sont susceptibles d&apos;engendrer des dysfonctionnements
- s&apos;assurer d&apos;avoir les droits en écriture
- s&apos;assurer d&apos;avoir un espace disque suffisant</source>
        <translation>About archiving cases: recommendations for the best results:
- avoid special characters; for information, the characters &lt;, &gt;, :, &quot;, /, \, |, ?, * have been replaced automatically by underscores « _ », but other special characters may cause malfunctions
- make sure you have write access
- make sure there is enough disk space</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>FAQ</translation>
    </message>
    <message>
        <source>Tutoriels</source>
        <translation>Tutorials</translation>
    </message>
    <message>
        <source>Version logicielle : </source>
        <translation>Software version: </translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Le fichier de version de la base de données est illisible ou endommagé.
La base de données existante n&apos;a pas été remplacée.</source>
        <translation>The database version file is unreadable or damaged.
The existing database has not been replaced.</translation>
    </message>
    <message>
        <source>Erreur d&apos;initialisation.
Le logiciel va se fermer. Veuillez vous reporter au manuel d&apos;utilisation.</source>
        <translation>Initialisation error.
The software will close. Please refer to the user manual.</translation>
    </message>
    <message>
        <source>Fermeture en cours. Patientez...</source>
        <translation>Closing. Please wait...</translation>
    </message>
    <message>
        <source>Aucune société enregistrée</source>
        <translation>No company recorded</translation>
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
