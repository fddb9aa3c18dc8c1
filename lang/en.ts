<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fr">
<context>
    <name>BegunSteps</name>
    <message>
        <source>c'est un lien, pas un fichier</source>
        <translation>it is a link, not a file</translation>
    </message>
    <message>
        <source>il appartient à un autre compte</source>
        <translation>it belongs to another account</translation>
    </message>
    <message>
        <source>ce n'est pas un fichier</source>
        <translation>it is not a file</translation>
    </message>
    <message>
        <source>il est trop grand</source>
        <translation>it is too large</translation>
    </message>
    <message>
        <source>il ne peut pas être lu</source>
        <translation>it cannot be read</translation>
    </message>
    <message>
        <source>Le fichier des étapes en cours %1 ne peut pas être lu : %2.</source>
        <translation>The file of the steps under way %1 cannot be read: %2.</translation>
    </message>
</context>
<context>
    <name>CloudExchange</name>
    <message>
        <source>Gestion des teintiers :
</source>
        <translation>Shade guide management:
</translation>
    </message>
    <message>
        <source>%1 teintier(s) ajouté(s); </source>
        <translation>%1 shade guide(s) added; </translation>
    </message>
    <message>
        <source>%1 teintier(s) mis à jour; </source>
        <translation>%1 shade guide(s) updated; </translation>
    </message>
    <message>
        <source> Les modifications seront effectives au prochain redémarage du logiciel.</source>
        <translation> The changes will take effect the next time the software starts.</translation>
    </message>
    <message>
        <source>L&apos;étape n&apos;a pas pu être notée sur ce poste : rien n&apos;a été modifié.</source>
        <translation>The step could not be recorded on this computer: nothing was changed.</translation>
    </message>
    <message>
        <source>Cette commande n&apos;a pas encore été expédiée par le laboratoire.</source>
        <translation>This order has not been shipped by the laboratory yet.</translation>
    </message>
    <message>
        <source>Cette commande n&apos;est acceptée par aucun utilisateur sur le cloud.</source>
        <translation>No user has accepted this order on the cloud.</translation>
    </message>
    <message>
        <source>Cette commande a déjà été acceptée par un autre utilisateur de votre société.</source>
        <translation>This order was already accepted by another user of your company.</translation>
    </message>
    <message>
        <source>Cette commande a déjà été acceptée par %1.</source>
        <translation>This order was already accepted by %1.</translation>
    </message>
    <message>
        <source>Cette commande a été rejetée par le laboratoire.</source>
        <translation>This order was rejected by the laboratory.</translation>
    </message>
    <message>
        <source>Cette commande a déjà été rejetée depuis un autre poste de votre société.</source>
        <translation>This order was already rejected from another computer of your company.</translation>
    </message>
    <message>
        <source>Cette commande a déjà été expédiée depuis ce poste le %1 ; son archive sera écrite à la prochaine actualisation.</source>
        <translation>This order was already shipped from this computer on %1; its archive will be written at the next refresh.</translation>
    </message>
    <message>
        <source>Cette commande a déjà été expédiée depuis un autre poste de votre société le %1.</source>
        <translation>This order was already shipped from another computer of your company on %1.</translation>
    </message>
    <message>
        <source>Cette commande a déjà été expédiée depuis un autre poste de votre société.</source>
        <translation>This order was already shipped from another computer of your company.</translation>
    </message>
    <message>
        <source>Date de livraison : %1.</source>
        <translation>Delivery date: %1.</translation>
    </message>
    <message>
        <source>Cette fiche a déjà été finalisée depuis un autre poste de votre société.</source>
        <translation>This case was already finished from another computer of your company.</translation>
    </message>
    <message>
        <source>Cette commande a déjà été finalisée par le cabinet.</source>
        <translation>This order was already finished by the practice.</translation>
    </message>
    <message>
        <source>Cette fiche n&apos;est plus sur le cloud.</source>
        <translation>This case is no longer on the cloud.</translation>
    </message>
</context>
<context>
    <name>CloudRefresh</name>
    <message>
        <source>Téléchargement fiche </source>
        <translation>Downloading case </translation>
    </message>
    <message>
        <source>Rejet de la Prothèse :</source>
        <translation>Prosthesis rejected:</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Mise à jour fiche Cloud </source>
        <translation>Updating cloud case </translation>
    </message>
    <message>
        <source>Mise à jour fiche local : </source>
        <translation>Updating local case: </translation>
    </message>
</context>
<context>
    <name>CloudRoad</name>
    <message>
        <source>Connexion au cloud…</source>
        <translation>Connecting to the cloud…</translation>
    </message>
    <message>
        <source>Il sera de nouveau essayé à la prochaine actualisation.</source>
        <translation>It will be tried again at the next refresh.</translation>
    </message>
    <message>
        <source>Le cloud n&apos;a pas pu être joint</source>
        <translation>The cloud could not be reached</translation>
    </message>
    <message>
        <source>Le cloud n&apos;a pas répondu à temps</source>
        <translation>The cloud did not answer in time</translation>
    </message>
    <message>
        <source>La connexion internet de cet ordinateur est trop lente pour envoyer les photos : %1. %2</source>
        <translation>This computer&apos;s internet connection is too slow to send the photos: %1. %2</translation>
    </message>
    <message>
        <source>%1 : %2. %3</source>
        <translation>%1: %2. %3</translation>
    </message>
    <message>
        <source>%1 sur %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>%1 ko</source>
        <translation>%1 kB</translation>
    </message>
    <message>
        <source>%1 Mo</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>en attente de la réponse du stockage</source>
        <translation>waiting for the storage&apos;s answer</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Le cloud n&apos;a pas répondu à temps : %1. %2</source>
        <translation>The cloud did not answer in time: %1. %2</translation>
    </message>
    <message>
        <source>Ce sera vérifié à la prochaine actualisation.</source>
        <translation>It will be checked at the next refresh.</translation>
    </message>
</context>
<context>
    <name>ComparatorDialog</name>
    <message>
        <source>Comparateur</source>
        <translation>Comparator</translation>
    </message>
    <message>
        <source>QDialog, QWidget { background: rgb(72,72,72); color: white; }
QLabel { color: white; }
QLineEdit, QTextEdit, QComboBox { background: white; color: black; }
QMenu { background: rgb(93,93,93); color: white; }
QMenu::item:disabled { color: lightgray; }
QToolButton { background: transparent; border: none; }
QToolTip { color: black; }
QTabBar { background: gray; font-family: Gotham; font-weight: bold; font-size: 14px; }
QTabBar::tab { background: rgb(48,48,48); color: white; padding: 4px 12px; }
QTabBar::tab:selected { background: rgb(72,72,72); }</source>
        <translation>QDialog, QWidget { background: rgb(72,72,72); color: white; }
QLabel { color: white; }
QLineEdit, QTextEdit, QComboBox { background: white; color: black; }
QMenu { background: rgb(93,93,93); color: white; }
QMenu::item:disabled { color: lightgray; }
QToolButton { background: transparent; border: none; }
QToolTip { color: black; }
QTabBar { background: gray; font-family: Gotham; font-weight: bold; font-size: 14px; }
QTabBar::tab { background: rgb(48,48,48); color: white; padding: 4px 12px; }
QTabBar::tab:selected { background: rgb(72,72,72); }</translation>
    </message>
    <message>
        <source>Image polarisée</source>
        <translation>Polarised image</translation>
    </message>
    <message>
        <source>Curseur de comparaison</source>
        <translation>Comparison slider</translation>
    </message>
    <message>
        <source>Comparaison 1 zone</source>
        <translation>1-zone comparison</translation>
    </message>
    <message>
        <source>Comparaison 3 zones</source>
        <translation>3-zone comparison</translation>
    </message>
    <message>
        <source>Import de teinte</source>
        <translation>Import shade</translation>
    </message>
    <message>
        <source>Teintier</source>
        <translation>Shade guide</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Générer rapport</source>
        <translation>Generate report</translation>
    </message>
    <message>
        <source>Zones ovales</source>
        <translation>Oval zones</translation>
    </message>
    <message>
        <source>Zones rectangulaires</source>
        <translation>Rectangular zones</translation>
    </message>
    <message>
        <source>Verouiller les zones</source>
        <translation>Lock zones</translation>
    </message>
    <message>
        <source>Agandir les zones</source>
        <translation>Enlarge zones</translation>
    </message>
    <message>
        <source>Rétrécir les zones</source>
        <translation>Shrink zones</translation>
    </message>
    <message>
        <source>Teintier : </source>
        <translation>Shade guide: </translation>
    </message>
    <message>
        <source>Patient: %1 - Dent: %2 - Date: %3</source>
        <translation>Patient: %1 - Tooth: %2 - Date: %3</translation>
    </message>
    <message>
        <source>Acquisition %1</source>
        <translation>Capture %1</translation>
    </message>
    <message>
        <source>Patient: %1</source>
        <translation>Patient: %1</translation>
    </message>
    <message>
        <source>Dent: %1</source>
        <translation>Tooth: %1</translation>
    </message>
    <message>
        <source>Date: %1</source>
        <translation>Date: %1</translation>
    </message>
    <message>
        <source>Global</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>Zone 3</source>
        <translation>Zone 3</translation>
    </message>
    <message>
        <source>Zone 2</source>
        <translation>Zone 2</translation>
    </message>
    <message>
        <source>Zone 1</source>
        <translation>Zone 1</translation>
    </message>
    <message>
        <source>Teinte</source>
        <translation>Shade</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>a</source>
        <translation>a</translation>
    </message>
    <message>
        <source>b</source>
        <translation>b</translation>
    </message>
    <message>
        <source>Δ</source>
        <translation>Δ</translation>
    </message>
    <message>
        <source>Kelvorante files (*.file-user-NORVA)</source>
        <translation>Kelvorante files (*.file-user-NORVA)</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Erreur de chargement du fichier</source>
        <translation>Error loading the file</translation>
    </message>
    <message>
        <source>Impossible de remplacer le fichier PDF. Celui-ci est ouvert dans un autre programme, ou vous ne disposez pas des droits suffisants.</source>
        <translation>The PDF file cannot be replaced. It is open in another program, or you do not have sufficient rights.</translation>
    </message>
    <message>
        <source>Cervical - Milieu - Incisal</source>
        <translation>Cervical - Middle - Incisal</translation>
    </message>
    <message>
        <source>Nom du patient</source>
        <translation>Patient name</translation>
    </message>
    <message>
        <source>Entrez le nom du patient</source>
        <translation>Enter the patient name</translation>
    </message>
    <message>
        <source>Export PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <source>Rapport d’éclaircissement</source>
        <translation>Whitening report</translation>
    </message>
    <message>
        <source>Rapport comparateur de teinte</source>
        <translation>Shade comparator report</translation>
    </message>
    <message>
        <source>Date: </source>
        <translation>Date: </translation>
    </message>
    <message>
        <source>Page: %1/%2</source>
        <translation>Page: %1/%2</translation>
    </message>
    <message>
        <source>Acquisition %1
Date: %2</source>
        <translation>Capture %1
Date: %2</translation>
    </message>
    <message>
        <source>VITA Bleachedguide 3D-MASTER®</source>
        <translation>VITA Bleachedguide 3D-MASTER®</translation>
    </message>
    <message>
        <source>Rapport comparatif (%1)</source>
        <translation>Comparison report (%1)</translation>
    </message>
    <message>
        <source>Rapport d&apos;analyses colorimétriques (%1)</source>
        <translation>Colour analysis report (%1)</translation>
    </message>
</context>
<context>
    <name>Contacts</name>
    <message>
        <source>Mise à jour des laboratoires du cloud…</source>
        <translation>Updating the cloud laboratories…</translation>
    </message>
    <message>
        <source>les laboratoires du cloud n&apos;ont pas été mis à jour, la liste est celle de cet ordinateur</source>
        <translation>the cloud laboratories were not updated, the list is this computer&apos;s</translation>
    </message>
    <message>
        <source>Ils le seront à la prochaine ouverture de cette liste.</source>
        <translation>They will be at the next opening of this list.</translation>
    </message>
    <message>
        <source>Cloud non joint</source>
        <translation>Cloud not reached</translation>
    </message>
    <message>
        <source>la recherche de laboratoires n&apos;a pas été ouverte</source>
        <translation>the laboratory search was not opened</translation>
    </message>
    <message>
        <source>Vous pourrez réessayer dans quelques instants.</source>
        <translation>You can try again in a few moments.</translation>
    </message>
    <message>
        <source>Liste de contacts</source>
        <translation>Contact list</translation>
    </message>
    <message>
        <source>Communauté Kelvorante</source>
        <translation>Kelvorante community</translation>
    </message>
    <message>
        <source>Ajout manuel</source>
        <translation>Add manually</translation>
    </message>
    <message>
        <source>Liste de laboratoires vide.</source>
        <translation>The laboratory list is empty.</translation>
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
        <source>Recherche sur le Cloud impossible</source>
        <translation>Cloud search not possible</translation>
    </message>
    <message>
        <source>Impossible d&apos;effectuer une recherche sur le Cloud car aucune adresse postale n&apos;a été renseignée sur le logiciel. Veuillez vous rendre dans les paramètres, onglet société, pour renseigner une adresse.</source>
        <translation>A cloud search cannot be run because no postal address has been entered in the software. Please go to the settings, Company tab, to enter an address.</translation>
    </message>
    <message>
        <source>Nom</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Complément nom</source>
        <translation>Additional name</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Code Postal</source>
        <translation>Postcode</translation>
    </message>
    <message>
        <source>Ville</source>
        <translation>City</translation>
    </message>
    <message>
        <source>Téléphone</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Adresse Email</source>
        <translation>Email address</translation>
    </message>
    <message>
        <source>Modifier un laboratoire</source>
        <translation>Edit a laboratory</translation>
    </message>
    <message>
        <source>Ajouter un laboratoire</source>
        <translation>Add a laboratory</translation>
    </message>
    <message>
        <source>Modifier</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Ajouter</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Saisie incorrecte</source>
        <translation>Invalid input</translation>
    </message>
    <message>
        <source>Le champ &quot;nom&quot; est obligatoire.</source>
        <translation>The &quot;name&quot; field is required.</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Impossible de supprimer ce contact car il est associé à une ou plusieurs de vos fiches en cours.</source>
        <translation>This contact cannot be deleted because it is linked to one or more of your open cases.</translation>
    </message>
    <message>
        <source>La suppression de ce contact a échoué.</source>
        <translation>Deleting this contact failed.</translation>
    </message>
    <message>
        <source>Impossible de modifier un contact cloud.</source>
        <translation>A cloud contact cannot be edited.</translation>
    </message>
</context>
<context>
    <name>EcartTeinteInfo</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>background-color: rgb(72,72,72);
color: white;</source>
        <translation>background-color: rgb(72,72,72);
color: white;</translation>
    </message>
    <message>
        <source>Ajustement de la couleur</source>
        <translation>Colour adjustment</translation>
    </message>
    <message>
        <source>#qwShadeToolInfos {
	border: 1px solid white;
}</source>
        <translation>#qwShadeToolInfos {
	border: 1px solid white;
}</translation>
    </message>
    <message>
        <source>Cible sur la dent</source>
        <translation>Target on the tooth</translation>
    </message>
    <message>
        <source>Couleur la plus proche trouvée.</source>
        <translation>Closest colour found.</translation>
    </message>
    <message>
        <source>Excellent</source>
        <translation>Excellent</translation>
    </message>
    <message>
        <source>Bon</source>
        <translation>Good</translation>
    </message>
    <message>
        <source>Passable</source>
        <translation>Fair</translation>
    </message>
    <message>
        <source>Différence entre la couleur la plus proche déterminée et la zone ciblée sur la dent (ΔE)</source>
        <translation>Difference between the closest colour found and the targeted area of the tooth (ΔE)</translation>
    </message>
    <message>
        <source>L’espace chromatique L*a*b* CIE:</source>
        <translation>The CIE L*a*b* colour space:</translation>
    </message>
    <message>
        <source>(L) 100
Blanc</source>
        <translation>(L) 100
White</translation>
    </message>
    <message>
        <source>background-color: rgb(126,30,37);</source>
        <translation>background-color: rgb(126,30,37);</translation>
    </message>
    <message>
        <source>+a*
Rouge</source>
        <translation>+a*
Red</translation>
    </message>
    <message>
        <source>background-color: rgb(112,171,107);</source>
        <translation>background-color: rgb(112,171,107);</translation>
    </message>
    <message>
        <source>-a*
Vert</source>
        <translation>-a*
Green</translation>
    </message>
    <message>
        <source>background-color: rgb(53,64,104);</source>
        <translation>background-color: rgb(53,64,104);</translation>
    </message>
    <message>
        <source>-b*
Bleu</source>
        <translation>-b*
Blue</translation>
    </message>
    <message>
        <source>background-color: rgb(242,212,80);</source>
        <translation>background-color: rgb(242,212,80);</translation>
    </message>
    <message>
        <source>+b*
Jaune</source>
        <translation>+b*
Yellow</translation>
    </message>
    <message>
        <source>(L) 0
Noir</source>
        <translation>(L) 0
Black</translation>
    </message>
    <message>
        <source>C’est un espace colorimétrique défini par la Commission internationale de l’éclairage (CIE) en 1976.

Il exprime la couleur en trois valeurs:
- L* pour la luminosité indiquée entre le noir (0) au blanc (100)
- a* du vert (-) au rouge (+)
- b* du bleu (-) au jaune (+)

CIELAB a été conçu pour que la même quantité de changement numérique dans ces valeurs corresponde à peu près à la même quantité de changement perçu visuellement.</source>
        <translation>It is a colour space defined by the International Commission on Illumination (CIE) in 1976.

It expresses colour as three values:
- L* for lightness, from black (0) to white (100)
- a* from green (-) to red (+)
- b* from blue (-) to yellow (+)

CIELAB was designed so that the same amount of numerical change in these values corresponds to roughly the same amount of visually perceived change.</translation>
    </message>
    <message>
        <source>Espace chromatique CIE L*C*h:</source>
        <translation>CIE L*C*h colour space:</translation>
    </message>
    <message>
        <source>100
Blanc</source>
        <translation>100
White</translation>
    </message>
    <message>
        <source>-b*</source>
        <translation>-b*</translation>
    </message>
    <message>
        <source>Luminosité (L)</source>
        <translation>Lightness (L)</translation>
    </message>
    <message>
        <source>background: transparent; color: black;</source>
        <translation>background: transparent; color: black;</translation>
    </message>
    <message>
        <source>Lumineux</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Sombre</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>Teinte (H)</source>
        <translation>Hue (H)</translation>
    </message>
    <message>
        <source>background: transparent;</source>
        <translation>background: transparent;</translation>
    </message>
    <message>
        <source>Pâle</source>
        <translation>Pale</translation>
    </message>
    <message>
        <source>Chroma plus intense (C)</source>
        <translation>More intense chroma (C)</translation>
    </message>
    <message>
        <source>+a*</source>
        <translation>+a*</translation>
    </message>
    <message>
        <source>-a*</source>
        <translation>-a*</translation>
    </message>
    <message>
        <source>+b*</source>
        <translation>+b*</translation>
    </message>
    <message>
        <source>0
Noir</source>
        <translation>0
Black</translation>
    </message>
    <message>
        <source>L’espace colorimétrique L*C* h a le même diagramme que l’espace colorimétrique L*a*b* mais utilise des coordonnées cylindriques au lieu de coordonnées cartésiennes.

Dans cet espace colorimétrique:
- L* indique la luminosité
- C* représente la chromaticité
- h est l’angle de teinte

La valeur de la chromaticité C* est la distance de l’axe de luminosité (L*).
L’angle de teinte commence sur l’axe +a* et est exprimé en degrés (par exemple, 0° est +a*, ou rouge, et 90° est +b, ou jaune).</source>
        <translation>The L*C*h colour space uses the same diagram as the L*a*b* colour space, but with cylindrical coordinates instead of Cartesian coordinates.

In this colour space:
- L* indicates lightness
- C* represents chroma
- h is the hue angle

The chroma C* is the distance from the lightness axis (L*).
The hue angle starts on the +a* axis and is expressed in degrees (for example, 0° is +a*, or red, and 90° is +b, or yellow).</translation>
    </message>
</context>
<context>
    <name>ExportSelectionDialog</name>
    <message>
        <source>Veuillez sélectionner les fiches à exporter</source>
        <translation>Please select the cases to export</translation>
    </message>
    <message>
        <source>Fiche : </source>
        <translation>Case: </translation>
    </message>
    <message>
        <source>Ouvrir le dossier après export.</source>
        <translation>Open the folder after export.</translation>
    </message>
    <message>
        <source>Exporter</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>FicheButton</name>
    <message>
        <source>Comparer</source>
        <translation>Compare</translation>
    </message>
</context>
<context>
    <name>FichePrintData</name>
    <message>
        <source>Adjointe</source>
        <translation>Removable</translation>
    </message>
    <message>
        <source>Conjointe</source>
        <translation>Fixed</translation>
    </message>
    <message>
        <source>Société : </source>
        <translation>Company: </translation>
    </message>
    <message>
        <source>Emmeteur : </source>
        <translation>Sender: </translation>
    </message>
    <message>
        <source>Adresse : </source>
        <translation>Address: </translation>
    </message>
    <message>
        <source>Code postal : </source>
        <translation>Postcode: </translation>
    </message>
    <message>
        <source>Ville : </source>
        <translation>City: </translation>
    </message>
    <message>
        <source>Téléphone : </source>
        <translation>Phone: </translation>
    </message>
    <message>
        <source>Activité :</source>
        <translation>Activity:</translation>
    </message>
    <message>
        <source>Praticien</source>
        <translation>Practitioner</translation>
    </message>
    <message>
        <source>Complément : </source>
        <translation>Additional name: </translation>
    </message>
    <message>
        <source>Prothésiste</source>
        <translation>Dental technician</translation>
    </message>
    <message>
        <source>Email :</source>
        <translation>Email:</translation>
    </message>
</context>
<context>
    <name>FicheSend</name>
    <message>
        <source>Patient</source>
        <translation>Patient</translation>
    </message>
    <message>
        <source>Dent de référence</source>
        <translation>Reference tooth</translation>
    </message>
    <message>
        <source>Dent de production</source>
        <translation>Production tooth</translation>
    </message>
    <message>
        <source>Champs obligatoires (en bleu)</source>
        <translation>Required fields (in blue)</translation>
    </message>
    <message>
        <source>Les champs suivants sont obligatoires pour l&apos;envoi de la fiche au laboratoire selectionné :</source>
        <translation>The following fields are required to send the case to the selected laboratory:</translation>
    </message>
    <message>
        <source>Merci de les compléter</source>
        <translation>Please fill them in</translation>
    </message>
    <message>
        <source>Les champs suivants sont recommandés pour l&apos;envoi de la fiche au laboratoire selectionné :</source>
        <translation>The following fields are recommended to send the case to the selected laboratory:</translation>
    </message>
    <message>
        <source>Voulez-vous tout de même envoyer la fiche ?</source>
        <translation>Do you still want to send the case?</translation>
    </message>
</context>
<context>
    <name>FicheShow</name>
    <message>
        <source>ENVOYER</source>
        <translation>SEND</translation>
    </message>
    <message>
        <source>TERMINER</source>
        <translation>FINISH</translation>
    </message>
    <message>
        <source>ARCHIVER</source>
        <translation>ARCHIVE</translation>
    </message>
    <message>
        <source>Commande</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>expédiée le</source>
        <translation>shipped on</translation>
    </message>
</context>
<context>
    <name>FirstOpen</name>
    <message>
        <source>Connexion au cloud…</source>
        <translation>Connecting to the cloud…</translation>
    </message>
    <message>
        <source>Configuration du compte</source>
        <translation>Account setup</translation>
    </message>
    <message>
        <source>Nouvelle société</source>
        <translation>New company</translation>
    </message>
    <message>
        <source>Nom du laboratoire ou du cabinet</source>
        <translation>Name of the laboratory or practice</translation>
    </message>
    <message>
        <source>Complément nom</source>
        <translation>Additional name</translation>
    </message>
    <message>
        <source>Téléphone</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Adresse page internet</source>
        <translation>Website address</translation>
    </message>
    <message>
        <source>https://</source>
        <translation>https://</translation>
    </message>
    <message>
        <source>http://</source>
        <translation>http://</translation>
    </message>
    <message>
        <source>www.monlaboratoire.fr</source>
        <translation>www.mylaboratory.com</translation>
    </message>
    <message>
        <source>Kelvorante™ ID</source>
        <translation>Kelvorante™ ID</translation>
    </message>
    <message>
        <source>Mot de passe Kelvorante™</source>
        <translation>Kelvorante™ password</translation>
    </message>
    <message>
        <source>Créer la société</source>
        <translation>Create the company</translation>
    </message>
    <message>
        <source>Récupération de société</source>
        <translation>Company recovery</translation>
    </message>
    <message>
        <source>Restauration à partir du Cloud:</source>
        <translation>Restore from the cloud:</translation>
    </message>
    <message>
        <source>Cette option permet une restauration des données d&apos;une société déja existante (paramètres, utilisateurs, fiches) à partir du Cloud. </source>
        <translation>This option restores the data of an existing company (settings, users, cases) from the cloud. </translation>
    </message>
    <message>
        <source>Restaurer</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Restauration impossible. La version de la société sur le cloud (%1) est supérieure à celle de ce logiciel (%2). Veuillez installer la dernière version du logiciel.</source>
        <translation>Restore not possible. The company&apos;s version on the cloud (%1) is higher than this software&apos;s (%2). Please install the latest version of the software.</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Veuillez entrer un nom de société.</source>
        <translation>Please enter a company name.</translation>
    </message>
    <message>
        <source>Veuillez vérifier la saisie de vos identifiants Kelvorante™</source>
        <translation>Please check your Kelvorante™ credentials</translation>
    </message>
    <message>
        <source>L&apos;adresse de la page internet n&apos;est pas valide. Veuillez saisir une adresse internet (http:// ou https://) ou laisser le champ vide.</source>
        <translation>The website address is not valid. Please enter a web address (http:// or https://) or leave the field empty.</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>La société n&apos;a pas pu être enregistrée. Veuillez réessayer.</source>
        <translation>The company could not be saved. Please try again.</translation>
    </message>
    <message>
        <source>Veuillez renseigner votre identifiant et votre mot de passe Kelvorante™ pour effectuer une récupération de société.</source>
        <translation>Please enter your Kelvorante™ ID and password to recover a company.</translation>
    </message>
    <message>
        <source>Aucune société associée à ces identifiants n&apos;a été trouvée sur le Cloud.</source>
        <translation>No company linked to these credentials was found on the cloud.</translation>
    </message>
    <message>
        <source>La récupération de la société a échoué. Veuillez vérifier votre connexion internet et réessayer.</source>
        <translation>Recovering the company failed. Please check your internet connection and try again.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Cet encadré est destiné aux laboratoires.</source>
        <translation>This box is meant for laboratories.</translation>
    </message>
    <message>
        <source>Vous pouvez y communiquer des informations sur votre société (site internet, descriptif de votre activité, certifications ...).</source>
        <translation>Here you can give information about your company (website, description of your activity, certifications ...).</translation>
    </message>
    <message>
        <source>Ces informations seront visibles par les dentistes.</source>
        <translation>Dentists will see this information.</translation>
    </message>
    <message>
        <source>Ce descriptif sera présent en complément de votre nom sur la carte de géolocalisation.</source>
        <translation>This description will appear beside your name on the location map.</translation>
    </message>
    <message>
        <source>Précisez ici le lien vers votre page internet.</source>
        <translation>Enter the link to your website here.</translation>
    </message>
    <message>
        <source>Les dentistes verront cette page lorsqu&apos;ils rechercheront un laboratoire depuis l&apos;onglet &apos;recherche Cloud&apos;.</source>
        <translation>Dentists will see this page when they search for a laboratory from the &apos;Cloud search&apos; tab.</translation>
    </message>
</context>
<context>
    <name>FirstOpenNext</name>
    <message>
        <source>Configuration du compte</source>
        <translation>Account setup</translation>
    </message>
    <message>
        <source>Géolocalisation</source>
        <translation>Geolocation</translation>
    </message>
    <message>
        <source>Cliquez sur « Ajouter une adresse » pour enregistrer l&apos;adresse de votre société. Pour un laboratoire, elle est nécessaire à la géolocalisation : les dentistes le verront sur la carte.</source>
        <translation>Click “Add an address” to save your company&apos;s address. A laboratory needs it for geolocation: dentists will see the laboratory on the map.</translation>
    </message>
    <message>
        <source>Ajouter une adresse</source>
        <translation>Add an address</translation>
    </message>
    <message>
        <source>Ignorer</source>
        <translation>Skip</translation>
    </message>
</context>
<context>
    <name>ImageViewer</name>
    <message>
        <source>Visionneuse</source>
        <translation>Viewer</translation>
    </message>
    <message>
        <source>&amp;Imprimer...</source>
        <translation>&amp;Print...</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Fermer</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>Zoom &amp;+ (25%)</source>
        <translation>Zoom &amp;+ (25%)</translation>
    </message>
    <message>
        <source>Ctrl++</source>
        <translation>Ctrl++</translation>
    </message>
    <message>
        <source>Zoom &amp;- (25%)</source>
        <translation>Zoom &amp;- (25%)</translation>
    </message>
    <message>
        <source>Ctrl+-</source>
        <translation>Ctrl+-</translation>
    </message>
    <message>
        <source>&amp;Taille initiale</source>
        <translation>&amp;Normal size</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Ctrl+S</translation>
    </message>
    <message>
        <source>&amp;Ajuster</source>
        <translation>&amp;Fit to window</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>&amp;Fichier</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Vue</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>Erreur Chargement %1.</source>
        <translation>Error loading %1.</translation>
    </message>
    <message>
        <source>de l&apos;image</source>
        <translation>the image</translation>
    </message>
</context>
<context>
    <name>MailMessage</name>
    <message>
        <source>Commande</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Photo_visage</source>
        <translation>Photo_face</translation>
    </message>
    <message>
        <source>Photo_sourir</source>
        <translation>Photo_smile</translation>
    </message>
    <message>
        <source>Photo_ecarteur_1</source>
        <translation>Photo_retractor_1</translation>
    </message>
    <message>
        <source>Photo_ecarteur_2</source>
        <translation>Photo_retractor_2</translation>
    </message>
</context>
<context>
    <name>NewFicheMail</name>
    <message>
        <source>Kelvorante™ Cloud</source>
        <translation>Kelvorante™ Cloud</translation>
    </message>
    <message>
        <source>Prothèse conjointe</source>
        <translation>Fixed prosthesis</translation>
    </message>
    <message>
        <source>Prothèse adjointe</source>
        <translation>Removable prosthesis</translation>
    </message>
    <message>
        <source>Faible</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Forte</source>
        <translation>High</translation>
    </message>
    <message>
        <source>vous a envoyé un fichier Kelvorante™</source>
        <translation>sent you a Kelvorante™ file</translation>
    </message>
    <message>
        <source>Veuillez vous connecter à votre logiciel Kelvorante™ pour visualiser ce fichier.</source>
        <translation>Please log in to your Kelvorante™ software to view this file.</translation>
    </message>
    <message>
        <source>Informations :</source>
        <translation>Information:</translation>
    </message>
    <message>
        <source>Société : </source>
        <translation>Company: </translation>
    </message>
    <message>
        <source>Praticien : </source>
        <translation>Practitioner: </translation>
    </message>
    <message>
        <source>Ce mail vous a été envoyé automatiquement par le logiciel Kelvorante. Pour ne plus recevoir ces notifications par e-mail, veuillez vous connecter à votre logiciel Kelvorante et modifier vos préférences dans l’onglet Paramètres &gt; Société &gt; Préférences.</source>
        <translation>This email was sent to you automatically by the Kelvorante software. To stop receiving these email notifications, please log in to your Kelvorante software and change your preferences in the Settings &gt; Company &gt; Preferences tab.</translation>
    </message>
    <message>
        <source>Date de livraison : </source>
        <translation>Delivery date: </translation>
    </message>
    <message>
        <source>Type de prothèse : </source>
        <translation>Prosthesis type: </translation>
    </message>
    <message>
        <source>Dent(s) : </source>
        <translation>Teeth: </translation>
    </message>
    <message>
        <source>Stratification demandée : </source>
        <translation>Requested layering: </translation>
    </message>
</context>
<context>
    <name>NotificationOutbox</name>
    <message>
        <source>Le serveur de messagerie a refusé le mail d&apos;avertissement d&apos;une nouvelle fiche destiné à %1 (« %2 ») : il est conservé et sera de nouveau envoyé au prochain envoi d&apos;une fiche ou au prochain démarrage.</source>
        <translation>The mail server refused the new case notification mail to %1 (“%2”): it is kept and will be sent again when a case is next sent or at the next start.</translation>
    </message>
    <message>
        <source>Le serveur de messagerie a refusé le compte qui envoie les mails d&apos;avertissement des nouvelles fiches (« %1 ») : ces mails sont conservés et seront envoyés une fois ce compte accepté, au prochain envoi d&apos;une fiche ou au prochain démarrage.</source>
        <translation>The mail server refused the account that sends the new case notification mails (“%1”): these mails are kept and will be sent once that account is accepted, when a case is next sent or at the next start.</translation>
    </message>
    <message>
        <source>Le serveur de messagerie a refusé l&apos;adresse du laboratoire %1 pour le mail d&apos;avertissement d&apos;une nouvelle fiche (« %2 ») : il est conservé et sera envoyé à l&apos;adresse que le laboratoire aura alors sur le cloud, au prochain envoi d&apos;une fiche ou au prochain démarrage.</source>
        <translation>The mail server refused the laboratory&apos;s address %1 for the new case notification mail (“%2”): it is kept and will be sent to the address the laboratory then has on the cloud, when a case is next sent or at the next start.</translation>
    </message>
</context>
<context>
    <name>OrderRejectDialog</name>
    <message>
        <source>Rejet de commande</source>
        <translation>Order rejection</translation>
    </message>
    <message>
        <source>Vous êtes sur le point de rejeter une commande qui a été adressée à votre société. L&apos;émetteur en sera averti.

Vous pouvez renseigner ci-dessous un motif de refus (150 caractères  max).</source>
        <translation>You are about to reject an order addressed to your company. The sender will be notified.

You can enter a reason for the rejection below (150 characters max).</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Validate</translation>
    </message>
</context>
<context>
    <name>Orvel_Tane</name>
    <message>
        <source>L&apos;archive de la fiche %1 n&apos;a pas pu être écrite : la fiche est conservée.</source>
        <translation>The archive of case %1 could not be written: the case is kept.</translation>
    </message>
    <message>
        <source>le nom du praticien n&apos;a pas été lu</source>
        <translation>the practitioner&apos;s name was not read</translation>
    </message>
    <message>
        <source>Vous pourrez réessayer depuis le menu d&apos;aide.</source>
        <translation>You can try again from the help menu.</translation>
    </message>
    <message>
        <source>Cloud non joint</source>
        <translation>Cloud not reached</translation>
    </message>
    <message>
        <source>Lecture du journal des versions…</source>
        <translation>Reading the change log…</translation>
    </message>
    <message>
        <source>le journal des versions n&apos;a pas été lu</source>
        <translation>the change log was not read</translation>
    </message>
    <message>
        <source>Lecture des notifications…</source>
        <translation>Reading the notifications…</translation>
    </message>
    <message>
        <source>les notifications n&apos;ont pas été lues</source>
        <translation>the notifications were not read</translation>
    </message>
    <message>
        <source>Rouvrez la fiche pour réessayer.</source>
        <translation>Open the case again to retry.</translation>
    </message>
    <message>
        <source>Lecture de la commande…</source>
        <translation>Reading the order…</translation>
    </message>
    <message>
        <source>Acceptation de la commande…</source>
        <translation>Accepting the order…</translation>
    </message>
    <message>
        <source>la commande n&apos;a pas été acceptée</source>
        <translation>the order was not accepted</translation>
    </message>
    <message>
        <source>Rejet de la commande…</source>
        <translation>Rejecting the order…</translation>
    </message>
    <message>
        <source>la commande n&apos;a pas été rejetée</source>
        <translation>the order was not rejected</translation>
    </message>
    <message>
        <source>%1 fiche(s) du cloud n&apos;a(ont) pas pu être récupérée(s) : ses(leurs) images n&apos;ont pas été reçues. La prochaine actualisation essaiera de nouveau.</source>
        <translation>%1 cloud case(s) could not be fetched: their pictures were not received. The next refresh will try again.</translation>
    </message>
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
        <source>Le chemin du dossier de données est trop long pour la base de données locale :
%1
Le logiciel va se fermer. Veuillez vous reporter au manuel d&apos;utilisation.</source>
        <translation>The path of the data folder is too long for the local database:
%1
The software will close. Please refer to the user manual.</translation>
    </message>
    <message>
        <source>Démarrage de la base de données locale…</source>
        <translation>Starting the local database…</translation>
    </message>
    <message>
        <source>les fiches affichées sont celles de cet ordinateur</source>
        <translation>the cases shown are those of this computer</translation>
    </message>
    <message>
        <source>%1 Les fiches affichées sont celles de cet ordinateur.</source>
        <translation>%1 The cases shown are those of this computer.</translation>
    </message>
    <message>
        <source>la fiche %1 n&apos;a pas été exportée automatiquement</source>
        <translation>case %1 was not exported automatically</translation>
    </message>
    <message>
        <source>Connexion au cloud…</source>
        <translation>Connecting to the cloud…</translation>
    </message>
    <message>
        <source>Le chemin du dossier de données contient « ; » ou des blancs que la base de données locale ne peut pas utiliser (seules les espaces simples le peuvent) :
%1
Le logiciel va se fermer. Veuillez vous reporter au manuel d&apos;utilisation.</source>
        <translation>The path of the data folder holds &quot;;&quot; or blanks that the local database cannot use (only single spaces can be used):
%1
The software will close. Please refer to the user manual.</translation>
    </message>
    <message>
        <source>Le compte de la base de données locale n&apos;a pas pu être protégé.
Le logiciel va se fermer. Veuillez vous reporter au manuel d&apos;utilisation.</source>
        <translation>The local database account could not be protected.
The software will close. Please refer to the user manual.</translation>
    </message>
    <message>
        <source>Le port %1, sur lequel la caméra Wi-Fi envoie ses données, est déjà utilisé par un autre programme.
Le logiciel va se fermer.

Pour utiliser un autre port, changez la valeur dataPort de la section [Wifi] du fichier de réglages :
%2</source>
        <translation>Port %1, on which the Wi-Fi camera sends its data, is already used by another program.
The software will close.

To use another port, change the value dataPort in the [Wifi] section of the settings file:
%2</translation>
    </message>
    <message>
        <source>Fermeture en cours. Patientez...</source>
        <translation>Closing. Please wait...</translation>
    </message>
    <message>
        <source>Aucune société enregistrée</source>
        <translation>No company recorded</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>KELVORANTE est déjà ouvert.</source>
        <translation>KELVORANTE is already open.</translation>
    </message>
    <message>
        <source>La base de données locale ne répond plus.
Le logiciel va se fermer.</source>
        <translation>The local database is not responding.
The software will close.</translation>
    </message>
    <message>
        <source>La base de données locale est endommagée : les tables %1 ne peuvent pas être lues.
Le logiciel va se fermer. Veuillez vous reporter au manuel d&apos;utilisation.</source>
        <translation>The local database is damaged: the tables %1 cannot be read.
The software will close. Please refer to the user manual.</translation>
    </message>
    <message>
        <source>Aucun logiciel prenant en charge les fichiers .pdf n&apos;a été détecté sur votre ordinateur. Veuillez installer un logiciel adapté.</source>
        <translation>No program that opens .pdf files was found on your computer. Please install a suitable program.</translation>
    </message>
    <message>
        <source>Le fichier se trouve ici :
%1</source>
        <translation>The file is here:
%1</translation>
    </message>
    <message>
        <source>Causes possibles :
	- Utilisation de caractères spéciaux dans le nom de dossier (pour informations, concernant le nom du fichier, les caractères non alpha numériques ont été automatiquement remplacés)
	- Problème de droit en écriture
	- Espace disque insuffisant</source>
        <translation>Possible causes:
	- Special characters in the folder name (for information, non-alphanumeric characters in the file name were replaced automatically)
	- No write access
	- Not enough disk space</translation>
    </message>
    <message>
        <source>Import en cours: %1 / %2</source>
        <translation>Importing: %1 / %2</translation>
    </message>
    <message>
        <source>%1 fiche(s) n&apos;a(ont) pas pu étre importée(s) (causes possibles : utilisation de caractères spéciaux dans le nom de dossier ou le nom de fichier, problème de droit en lecture, fiche corrompue, mise à jour logiciel à effectuer).</source>
        <translation>%1 case(s) could not be imported (possible causes: special characters in the folder or file name, no read access, corrupted case, software update needed).</translation>
    </message>
    <message>
        <source>Erreur lors de l&apos;import de la ou des fiches.</source>
        <translation>Error while importing the case(s).</translation>
    </message>
    <message>
        <source>Causes possibles :
	- Utilisation de caractères spéciaux dans le nom de dossier ou le nom de fichier
	- Problème de droit en lecture
	- Fiche corrompue
	- Mise à jour logiciel à effectuer</source>
        <translation>Possible causes:
	- Special characters in the folder or file name
	- No read access
	- Corrupted case
	- Software update needed</translation>
    </message>
    <message>
        <source>Kelvorante files (*.file-user-NORVA)</source>
        <translation>Kelvorante files (*.file-user-NORVA)</translation>
    </message>
    <message>
        <source>Fonction d&apos;export momentanément indisponible.</source>
        <translation>Export is temporarily unavailable.</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Aucune fiche n&apos;est disponible à l&apos;export.</source>
        <translation>No case is available for export.</translation>
    </message>
    <message>
        <source>Ouvrir</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Export en cours: %1 / %2</source>
        <translation>Exporting: %1 / %2</translation>
    </message>
    <message>
        <source>Erreur lors de l&apos;export de la ou des fiches suivantes :</source>
        <translation>Error while exporting the following case(s):</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Exporter</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Archiver</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Etes-vous sûr de vouloir supprimer la fiche ?</source>
        <translation>Are you sure you want to delete the case?</translation>
    </message>
    <message>
        <source>Erreur lors de l&apos;export de la fiche.</source>
        <translation>Error while exporting the case.</translation>
    </message>
    <message>
        <source>Etes-vous sûr de vouloir archiver la fiche ? NB : Une fiche archivée ne pourra plus être modifiée ni envoyée via le logiciel Kelvorante.</source>
        <translation>Are you sure you want to archive the case? Note: an archived case can no longer be edited or sent with the Kelvorante software.</translation>
    </message>
    <message>
        <source>Archivage en cours</source>
        <translation>Archiving</translation>
    </message>
    <message>
        <source>La fiche n&apos;a pas pu être archivée ; elle est conservée.</source>
        <translation>The case could not be archived; it has been kept.</translation>
    </message>
    <message>
        <source>Une nouvelle version du logiciel KELVORANTE™ est disponible. Veuillez visiter notre site internet %1 pour plus d&apos;informations.</source>
        <translation>A new version of the KELVORANTE™ software is available. Please visit our website %1 for more information.</translation>
    </message>
    <message>
        <source>Télécharger la nouvelle version</source>
        <translation>Download the new version</translation>
    </message>
    <message>
        <source>Une nouvelle version du KELVORANTE™ est disponible.</source>
        <translation>A new version of KELVORANTE™ is available.</translation>
    </message>
    <message>
        <source>Une nouvelle version du KELVORANTE™ (%1) est disponible. Il est fortement conseillé d&apos;installer la nouvelle version afin d&apos;utiliser la solution de manière optimale.</source>
        <translation>A new version of KELVORANTE™ (%1) is available. Installing it is strongly recommended to get the best out of the solution.</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Sélectionner un dossier pour télécharger la mise à jour.</source>
        <translation>Select a folder to download the update to.</translation>
    </message>
    <message>
        <source>Aucune fiche sélectionnée.</source>
        <translation>No case selected.</translation>
    </message>
    <message>
        <source>Un contour par defaut a été appliqué. Veuillez utiliser l&apos;outil Retouche contours.</source>
        <translation>A default contour was applied. Please use the Contour retouch tool.</translation>
    </message>
    <message>
        <source>Versions incompatibles</source>
        <translation>Incompatible versions</translation>
    </message>
    <message>
        <source>Cette fiche est d&apos;une version supérieure (%1) à celle de votre logiciel (%2). Veuillez mettre à jour votre logiciel pour pouvoir l&apos;ouvrir.</source>
        <translation>This case has a higher version (%1) than your software (%2). Please update your software to open it.</translation>
    </message>
    <message>
        <source>Aucune société n&apos;est enregistrée : un utilisateur ne peut pas encore être ajouté.</source>
        <translation>No company is recorded: a user cannot be added yet.</translation>
    </message>
    <message>
        <source>Webinaire</source>
        <translation>Webinar</translation>
    </message>
    <message>
        <source>Mise à jour</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>M&apos;inscrire</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>Installer maintenant</source>
        <translation>Install now</translation>
    </message>
    <message>
        <source>En savoir plus</source>
        <translation>Learn more</translation>
    </message>
    <message>
        <source>%1 fiche(s) n&apos;a(ont) pas pu étre récupérée(s) sur le Cloud car votre version du logiciel est plus ancienne. Veuillez mettre à jour votre logiciel pour la(les) récupérer.</source>
        <translation>%1 case(s) could not be fetched from the cloud because your software version is older. Please update your software to fetch them.</translation>
    </message>
    <message>
        <source>Mises à jour Kelvorante</source>
        <translation>Kelvorante updates</translation>
    </message>
    <message>
        <source>Notifications Kelvorante</source>
        <translation>Kelvorante notifications</translation>
    </message>
    <message>
        <source>Ne plus afficher</source>
        <translation>Don&apos;t show again</translation>
    </message>
    <message>
        <source>Plus tard</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Erreur lors de l&apos;export automatique.</source>
        <translation>Error during the automatic export.</translation>
    </message>
    <message>
        <source>Causes possibles :
	- Utilisation de caractères spéciaux dans le nom de dossier
	- Problème de droit en écriture
	- Espace disque insuffisant</source>
        <translation>Possible causes:
	- Special characters in the folder name
	- No write permission
	- Not enough disk space</translation>
    </message>
    <message>
        <source>Export automatique de la fiche</source>
        <translation>Automatic export of the case</translation>
    </message>
    <message>
        <source>Les fiches ont été exportées automatiquement dans le dossier %1</source>
        <translation>The cases were exported automatically to the folder %1</translation>
    </message>
    <message>
        <source>Erreur lors de l&apos;export automatique des fiches</source>
        <translation>Error during the automatic export of the cases</translation>
    </message>
    <message>
        <source>Nouvelle commande</source>
        <translation>New order</translation>
    </message>
    <message>
        <source>Accepter la commande</source>
        <translation>Accept the order</translation>
    </message>
    <message>
        <source>Rejeter la commande</source>
        <translation>Reject the order</translation>
    </message>
    <message>
        <source>La commande n&apos;a pas pu être acceptée : un autre utilisateur l&apos;a peut-être déjà prise, ou le service Cloud est indisponible.</source>
        <translation>The order could not be accepted: another user may already have taken it, or the cloud service is unavailable.</translation>
    </message>
    <message>
        <source>Elle vous sera de nouveau proposée à la prochaine actualisation.</source>
        <translation>It will be offered to you again at the next refresh.</translation>
    </message>
    <message>
        <source>Ne rien faire</source>
        <translation>Do nothing</translation>
    </message>
    <message>
        <source>Visualiser la commande</source>
        <translation>View the order</translation>
    </message>
    <message>
        <source>Export automatique de la fiche %1</source>
        <translation>Automatic export of case %1</translation>
    </message>
    <message>
        <source>La fiche a bien été exportée dans le dossier %1.</source>
        <translation>The case was exported to the folder %1.</translation>
    </message>
    <message>
        <source>Erreur lors de l&apos;export automatique de la fiche.</source>
        <translation>Error during the automatic export of the case.</translation>
    </message>
    <message>
        <source>Service Cloud indisponible. Impossible de supprimer la fiche.</source>
        <translation>Cloud service unavailable. The case cannot be deleted.</translation>
    </message>
    <message>
        <source>Le délai d&apos;acceptation de la commande numéro %1 est dépassé.Il vous reste %2 jour(s) pour effectuer une action, après quoi elle sera renvoyée à l&apos;expéditeur.</source>
        <translation>The acceptance deadline of order number %1 has passed. You have %2 day(s) left to act, after which it will be returned to the sender.</translation>
    </message>
    <message>
        <source>Le délai de réalisation de la commande numéro %1 est dépassé. Sans action de votre part cette commande sera automatiquement validée et envoyée à l&apos;expediteur dans %2 jour(s).</source>
        <translation>The production deadline of order number %1 has passed. Unless you act, this order will be validated and sent to the sender automatically in %2 day(s).</translation>
    </message>
    <message>
        <source>Le délai de réalisation de la commande numéro %1 est dépassé. Mais la fiche est incompatible avec votre logiciel. Veuillez mettre à jour votre logiciel.</source>
        <translation>The production deadline of order number %1 has passed, but the case is not compatible with your software. Please update your software.</translation>
    </message>
    <message>
        <source>Le délai de validation de la commande numéro %1 est dépassé. Sans action de votre part cette commande sera automatiquement archivée dans %2 jour(s).</source>
        <translation>The validation deadline of order number %1 has passed. Unless you act, this order will be archived automatically in %2 day(s).</translation>
    </message>
    <message>
        <source>Le délai de validation de la commande numéro %1 est dépassé. Mais la fiche est incompatible avec votre logiciel. Veuillez mettre à jour votre logiciel.</source>
        <translation>The validation deadline of order number %1 has passed, but the case is not compatible with your software. Please update your software.</translation>
    </message>
    <message>
        <source>Cette fiche a été rejetée automatiquement car le prothésiste ne l&apos;a pas traitée dans les temps.</source>
        <translation>This case was rejected automatically because the technician did not handle it in time.</translation>
    </message>
    <message>
        <source>Traitement fiche numero %1</source>
        <translation>Processing case number %1</translation>
    </message>
    <message>
        <source>les commandes dont le délai est dépassé n&apos;ont pas toutes changé d&apos;état</source>
        <translation>not every order past its deadline changed state</translation>
    </message>
    <message>
        <source>la fiche n&apos;a pas été archivée ; elle est conservée</source>
        <translation>the case was not archived; it is kept</translation>
    </message>
    <message>
        <source>L&apos;archivage pourra être demandé de nouveau.</source>
        <translation>Archiving can be asked for again.</translation>
    </message>
    <message>
        <source>Rejetées :</source>
        <translation>Rejected:</translation>
    </message>
    <message>
        <source>Validées :</source>
        <translation>Validated:</translation>
    </message>
    <message>
        <source>Archivées :</source>
        <translation>Archived:</translation>
    </message>
    <message>
        <source>Les fiches suivantes ont changé automatiquement d&apos;état :</source>
        <translation>The following cases changed state automatically:</translation>
    </message>
    <message>
        <source>standard</source>
        <translation>standard</translation>
    </message>
    <message>
        <source>forte</source>
        <translation>strong</translation>
    </message>
    <message>
        <source>faible</source>
        <translation>weak</translation>
    </message>
    <message>
        <source>Prothèse conjointe</source>
        <translation>Fixed prosthesis</translation>
    </message>
    <message>
        <source>Prothèse adjointe</source>
        <translation>Removable prosthesis</translation>
    </message>
    <message>
        <source>Société : </source>
        <translation>Company: </translation>
    </message>
    <message>
        <source>Praticien : </source>
        <translation>Practitioner: </translation>
    </message>
    <message>
        <source>Date de livraison : </source>
        <translation>Delivery date: </translation>
    </message>
    <message>
        <source>Type de prothèse : </source>
        <translation>Prosthesis type: </translation>
    </message>
    <message>
        <source>Numéro(s) dent(s) : </source>
        <translation>Tooth number(s): </translation>
    </message>
    <message>
        <source>Stratification demandée : </source>
        <translation>Requested layering: </translation>
    </message>
    <message>
        <source>Bon de commande N° </source>
        <translation>Order form no. </translation>
    </message>
    <message>
        <source>Une commande vous a été adressée:
</source>
        <translation>An order was addressed to you:
</translation>
    </message>
    <message>
        <source>La société n&apos;est pas encore enregistrée sur le cloud : le service cloud n&apos;a pas pu être joint. Elle le sera dès qu&apos;il répondra. Veuillez vérifier le bon fonctionnement de votre connexion internet.</source>
        <translation>The company is not registered on the cloud yet: the cloud service could not be reached. It will be as soon as the service answers. Please check that your internet connection works.</translation>
    </message>
    <message>
        <source>La bibliothèque photos du téléphone est pleine (%1 séries en attente) : les nouvelles photos sont refusées. Supprimez les séries inutiles dans « Application photo » d&apos;une fiche.</source>
        <translation>The phone photo library is full (%1 sets waiting): new photos are refused. Delete the sets you no longer need in “Photo app” of a case.</translation>
    </message>
    <message>
        <source>Enregistrement des photos reçues du téléphone. Patientez...</source>
        <translation>Storing the photos received from the phone. Please wait...</translation>
    </message>
    <message>
        <source>la commande a peut-être été acceptée</source>
        <translation>the order may have been accepted</translation>
    </message>
    <message>
        <source>la commande a peut-être été rejetée</source>
        <translation>the order may have been rejected</translation>
    </message>
    <message>
        <source>La commande de la fiche %1 a été acceptée sur le cloud : elle n&apos;est pas rejetée et reste dans la liste.</source>
        <translation>The order of case %1 was accepted on the cloud: it is not rejected and stays in the list.</translation>
    </message>
    <message>
        <source>Le cloud a refusé le changement d&apos;état automatique des fiches %1 : elles restent dans la liste.</source>
        <translation>The cloud refused the automatic state change of cases %1: they stay in the list.</translation>
    </message>
    <message>
        <source>La base de données locale n&apos;a pas pu démarrer ses fils d&apos;exécution : le système refuse d&apos;en créer de nouveaux (limite de processus de la session atteinte).
Le logiciel va se fermer. Fermez des programmes ou relevez cette limite, puis relancez-le.</source>
        <translation>The local database could not start its threads: the system refuses to create new ones (the session&apos;s process limit is reached).
The software will close. Close some programs or raise that limit, then start it again.</translation>
    </message>
    <message>
        <source>La base de données locale n&apos;a pas pu démarrer : la mémoire manque.
Le logiciel va se fermer. Fermez des programmes, puis relancez-le.</source>
        <translation>The local database could not start: memory is short.
The software will close. Close some programs, then start it again.</translation>
    </message>
    <message>
        <source>La base de données locale n&apos;a pas pu démarrer : sa connexion dans le dossier %1 est déjà prise par un autre programme.
Le logiciel va se fermer.</source>
        <translation>The local database could not start: its connection in the folder %1 is already taken by another program.
The software will close.</translation>
    </message>
    <message>
        <source>La base de données locale n&apos;a pas pu démarrer : le disque du dossier %1 est plein.
Le logiciel va se fermer. Libérez de la place, puis relancez-le.</source>
        <translation>The local database could not start: the disk of the folder %1 is full.
The software will close. Free some space, then start it again.</translation>
    </message>
    <message>
        <source>Le port %1, sur lequel les téléphones envoient leurs photos, est déjà utilisé par un autre programme : les photos de l&apos;application mobile ne peuvent pas être reçues. Fermez ce programme, puis relancez le logiciel.</source>
        <translation>Port %1, on which the phones send their photos, is already used by another program: the mobile app&apos;s photos cannot be received. Close that program, then start the software again.</translation>
    </message>
    <message>
        <source>Fiche %1 : %2</source>
        <translation>Case %1: %2</translation>
    </message>
    <message>
        <source>la fiche a peut-être été archivée</source>
        <translation>the case may have been archived</translation>
    </message>
</context>
<context>
    <name>ParametresDialog</name>
    <message>
        <source>Cloud non joint</source>
        <translation>Cloud not reached</translation>
    </message>
    <message>
        <source>Enregistrement des paramètres sur le cloud…</source>
        <translation>Saving the settings on the cloud…</translation>
    </message>
    <message>
        <source>Le cloud n&apos;a pas accepté la demande : %1. %2</source>
        <translation>The cloud did not accept the request: %1. %2</translation>
    </message>
    <message>
        <source>Elles lui seront envoyées à la prochaine connexion.</source>
        <translation>They will be sent to it at the next login.</translation>
    </message>
    <message>
        <source>Les préférences lui seront envoyées dès qu&apos;il répondra, les autres modifications à la prochaine connexion.</source>
        <translation>The preferences will be sent to it as soon as it answers, the other changes at the next login.</translation>
    </message>
    <message>
        <source>Elles lui seront envoyées dès qu&apos;il répondra.</source>
        <translation>They will be sent to it as soon as it answers.</translation>
    </message>
    <message>
        <source>les modifications suivantes sont enregistrées sur cet ordinateur mais n&apos;ont pas été envoyées au cloud : %1</source>
        <translation>the following changes are saved on this computer but were not sent to the cloud: %1</translation>
    </message>
    <message>
        <source>les préférences, enregistrées sur le cloud seulement, n&apos;ont pas pu être lues ; celles affichées sont celles par défaut et ne seront pas enregistrées</source>
        <translation>the preferences, stored on the cloud only, could not be read; those shown are the defaults and will not be saved</translation>
    </message>
    <message>
        <source>Elles seront de nouveau lues à la prochaine ouverture des paramètres.</source>
        <translation>They will be read again the next time the settings are opened.</translation>
    </message>
    <message>
        <source>Lecture des préférences sur le cloud…</source>
        <translation>Reading the preferences from the cloud…</translation>
    </message>
    <message>
        <source>Paramètres</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Utilisateur</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Titre</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Dr.</source>
        <translation>Dr.</translation>
    </message>
    <message>
        <source>Pr.</source>
        <translation>Pr.</translation>
    </message>
    <message>
        <source>Mr.</source>
        <translation>Mr.</translation>
    </message>
    <message>
        <source>Mrs.</source>
        <translation>Mrs.</translation>
    </message>
    <message>
        <source>Ms.</source>
        <translation>Ms.</translation>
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
        <source>Information : NORVA préconise d&apos;utiliser la solution de transfert Cloud pour un fonctionnement optimum. L&apos;utilisation de la solution mail, dépendant fortement de votre type de messagerie et des paramètres associés, pourrait ne pas fonctionner.</source>
        <translation>Information: NORVA recommends the cloud transfer for the best results. Sending by email depends heavily on your email provider and its settings, and might not work.</translation>
    </message>
    <message>
        <source>Adresse Email :</source>
        <translation>Email address:</translation>
    </message>
    <message>
        <source>Mot de passe :</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Serveur Email :</source>
        <translation>Email server:</translation>
    </message>
    <message>
        <source>Type de connexion :</source>
        <translation>Connection type:</translation>
    </message>
    <message>
        <source>Classique</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Alternative</source>
        <translation>Alternative</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Tester et enregistrer</source>
        <translation>Test and save</translation>
    </message>
    <message>
        <source>Supprimer mon compte et mes données</source>
        <translation>Delete my account and my data</translation>
    </message>
    <message>
        <source>Société</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>Nom société</source>
        <translation>Company name</translation>
    </message>
    <message>
        <source>Complément nom</source>
        <translation>Additional name</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Adresse page internet</source>
        <translation>Website address</translation>
    </message>
    <message>
        <source>http://</source>
        <translation>http://</translation>
    </message>
    <message>
        <source>https://</source>
        <translation>https://</translation>
    </message>
    <message>
        <source>www.monlaboratoire.fr</source>
        <translation>www.mylaboratory.com</translation>
    </message>
    <message>
        <source>Adresse mail</source>
        <translation>Email address</translation>
    </message>
    <message>
        <source>Téléphone</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Renseigner une adresse</source>
        <translation>Enter an address</translation>
    </message>
    <message>
        <source>Administration</source>
        <translation>Administration</translation>
    </message>
    <message>
        <source>Kelvorante™ ID</source>
        <translation>Kelvorante™ ID</translation>
    </message>
    <message>
        <source>Identifiant société :</source>
        <translation>Company ID:</translation>
    </message>
    <message>
        <source>Appareil</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Gestion mémoire appareil</source>
        <translation>Device memory management</translation>
    </message>
    <message>
        <source>Permet de supprimer les prises de teintes présentes sur l&apos;appareil.</source>
        <translation>Deletes the shade takings stored on the device.</translation>
    </message>
    <message>
        <source>Changer teintier appareil</source>
        <translation>Change the device shade guide</translation>
    </message>
    <message>
        <source>Permet de modifier le teintier sur l&apos;appareil Kelvorante™. Seuls les teintiers présents sur le logiciel Kelvorante™ peuvent être importés sur l&apos;appareil. Celui-ci doit être connecté en USB.</source>
        <translation>Changes the shade guide on the Kelvorante™ device. Only shade guides present in the Kelvorante™ software can be loaded onto the device. The device must be connected by USB.</translation>
    </message>
    <message>
        <source>Sauvegarde</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>Fiches</source>
        <translation>Cases</translation>
    </message>
    <message>
        <source>Sauvegarder toutes les fiches</source>
        <translation>Back up all cases</translation>
    </message>
    <message>
        <source>Permet de sauvegarder toutes les fiches locales de tous les utilisateurs du logiciel. Une fiche locale est une fiche qui n&apos;a pas été envoyée sur le cloud.</source>
        <translation>Backs up all local cases of every user of the software. A local case is a case that has not been sent to the cloud.</translation>
    </message>
    <message>
        <source>Sauvegarder mes fiches</source>
        <translation>Back up my cases</translation>
    </message>
    <message>
        <source>Permet de sauvegarder toutes les fiches locales de l&apos;utilisateur actuellement connecté. Une fiche locale est une fiche qui n&apos;a pas été envoyée sur le cloud.</source>
        <translation>Backs up all local cases of the user currently logged in. A local case is a case that has not been sent to the cloud.</translation>
    </message>
    <message>
        <source>Restaurer mes fiches</source>
        <translation>Restore my cases</translation>
    </message>
    <message>
        <source>Permet de restaurer des fiches sur mon compte utilisateur à partir d&apos;un fichier de sauvegarde.</source>
        <translation>Restores cases to my user account from a backup file.</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Sauvegarder mes contacts</source>
        <translation>Back up my contacts</translation>
    </message>
    <message>
        <source>Permet de sauvegarder la liste des laboratoires favoris</source>
        <translation>Backs up the list of favourite laboratories</translation>
    </message>
    <message>
        <source>Restaurer mes contacts</source>
        <translation>Restore my contacts</translation>
    </message>
    <message>
        <source>Permet de restaurer la liste des laboratoires favoris depuis un fichier de sauvegarde.
La restauration n&apos;est possible que s&apos;il n&apos;existe aucun contact dans la liste.</source>
        <translation>Restores the list of favourite laboratories from a backup file.
Restoring is only possible when the list holds no contact.</translation>
    </message>
    <message>
        <source>Changer le répertoire d&apos;archive</source>
        <translation>Change the archive folder</translation>
    </message>
    <message>
        <source>Préférences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Préférences globales</source>
        <translation>General preferences</translation>
    </message>
    <message>
        <source>Unité de mesure</source>
        <translation>Unit of measurement</translation>
    </message>
    <message>
        <source>Millimètre</source>
        <translation>Millimetre</translation>
    </message>
    <message>
        <source>Pouce</source>
        <translation>Inch</translation>
    </message>
    <message>
        <source>Numérotation dents</source>
        <translation>Tooth numbering</translation>
    </message>
    <message>
        <source>FDI</source>
        <translation>FDI</translation>
    </message>
    <message>
        <source>Universel</source>
        <translation>Universal</translation>
    </message>
    <message>
        <source>Bon de commande</source>
        <translation>Order form</translation>
    </message>
    <message>
        <source>Inutile</source>
        <translation>Not needed</translation>
    </message>
    <message>
        <source>Conseillé</source>
        <translation>Recommended</translation>
    </message>
    <message>
        <source>Obligatoire</source>
        <translation>Required</translation>
    </message>
    <message>
        <source>Photo patient</source>
        <translation>Patient photo</translation>
    </message>
    <message>
        <source>Genre patient</source>
        <translation>Patient gender</translation>
    </message>
    <message>
        <source>Age patient</source>
        <translation>Patient age</translation>
    </message>
    <message>
        <source>Fiche production</source>
        <translation>Production sheet</translation>
    </message>
    <message>
        <source>Alerte mail envoi Cloud</source>
        <translation>Email alert for cloud orders</translation>
    </message>
    <message>
        <source>Gestionnaire de fiches automatique</source>
        <translation>Automatic case manager</translation>
    </message>
    <message>
        <source>Acceptation automatique</source>
        <translation>Automatic acceptance</translation>
    </message>
    <message>
        <source>Nom patient</source>
        <translation>Patient name</translation>
    </message>
    <message>
        <source>Dossier export</source>
        <translation>Export folder</translation>
    </message>
    <message>
        <source>Configuration par defaut</source>
        <translation>Default configuration</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Validate</translation>
    </message>
    <message>
        <source>Version logiciel machine : </source>
        <translation>Device software version: </translation>
    </message>
    <message>
        <source>Repertoire des archives</source>
        <translation>Archive folder</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>les données utilisateur</source>
        <translation>the user data</translation>
    </message>
    <message>
        <source>les données société</source>
        <translation>the company data</translation>
    </message>
    <message>
        <source>les préférences</source>
        <translation>the preferences</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Vous avez activé l&apos;alerte mail mais n&apos;avez pas saisi d&apos;adresse mail dans l&apos;onglet société. Veuillez en saisir une.</source>
        <translation>You turned on the email alert but entered no email address in the Company tab. Please enter one.</translation>
    </message>
    <message>
        <source>L&apos;adresse de la page internet n&apos;est pas valide. Veuillez saisir une adresse internet (http:// ou https://) ou laisser le champ vide.</source>
        <translation>The website address is not valid. Please enter a web address (http:// or https://) or leave the field empty.</translation>
    </message>
    <message>
        <source>Les modifications suivantes n&apos;ont pas pu être enregistrées : %1.
Veuillez réessayer.</source>
        <translation>The following changes could not be saved: %1.
Please try again.</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Vous êtes sur le point de supprimer définitivement votre compte utilisateur ainsi que les fiches et les archives qui lui sont associées.
Voulez-vous continuer?</source>
        <translation>You are about to permanently delete your user account and the cases and archives linked to it.
Do you want to continue?</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Suppression réussie</source>
        <translation>Deletion successful</translation>
    </message>
    <message>
        <source>Votre compte et toutes vos fiches ont été supprimés.</source>
        <translation>Your account and all your cases have been deleted.</translation>
    </message>
    <message>
        <source>La suppression a échouée</source>
        <translation>Deletion failed</translation>
    </message>
    <message>
        <source>Veuillez vous assurer d&apos;être connecté au service Cloud et que vous n&apos;avez aucune commande en cours sur le cloud pour supprimer un utilisateur.</source>
        <translation>To delete a user, please make sure you are connected to the cloud service and have no open order on the cloud.</translation>
    </message>
    <message>
        <source>Repertoire invalide</source>
        <translation>Invalid folder</translation>
    </message>
    <message>
        <source>Repertoire de base</source>
        <translation>Default folder</translation>
    </message>
    <message>
        <source>Veuillez préciser une adresse mail afin de pouvoir recevoir un mail de notification lors de la reception d&apos;une nouvelle commande reçue par Cloud. Attention, pour que cette option soit fonctionnelle, veuillez configurer &quot;Alerte mail envoi Cloud&quot; comme &quot;Obligatoire&quot; dans les préférences ci-dessous.</source>
        <translation>Please enter an email address to receive a notification email when a new order arrives through the cloud. Note: for this option to work, please set &quot;Email alert for cloud orders&quot; to &quot;Required&quot; in the preferences below.</translation>
    </message>
    <message>
        <source>Sélection :</source>
        <translation>Selection:</translation>
    </message>
    <message>
        <source>Sauvegarde réussie</source>
        <translation>Backup successful</translation>
    </message>
    <message>
        <source>Les sauvegardes ont été enregistrées dans le répertoire Kelvorante™ : </source>
        <translation>The backups were saved in the Kelvorante™ folder: </translation>
    </message>
    <message>
        <source>Echec de la sauvegarde...</source>
        <translation>Backup failed...</translation>
    </message>
    <message>
        <source>Aucune sauvegarde n&apos;a été créée, veuillez réessayer ultérieurement.</source>
        <translation>No backup was created. Please try again later.</translation>
    </message>
    <message>
        <source>Résultat sauvegarde</source>
        <translation>Backup result</translation>
    </message>
    <message>
        <source>Echec de la sauvegarde...
La sauvegarde n&apos;a pas pu être écrite dans ce dossier. Veuillez sélectionner un autre dossier.</source>
        <translation>Backup failed...
The backup could not be written to this folder. Please select another folder.</translation>
    </message>
    <message>
        <source>Vous n&apos;avez aucune fiche locale ni aucune archive à sauvegarder : aucune sauvegarde n&apos;a été créée.</source>
        <translation>You have no local case and no archive to back up: no backup was created.</translation>
    </message>
    <message>
        <source>Rien à sauvegarder</source>
        <translation>Nothing to back up</translation>
    </message>
    <message>
        <source>Aucun utilisateur n&apos;a de fiche locale ni d&apos;archive à sauvegarder : aucune sauvegarde n&apos;a été créée.</source>
        <translation>No user has a local case or an archive to back up: no backup was created.</translation>
    </message>
    <message>
        <source>Sauvegarde incomplète.</source>
        <translation>Incomplete backup.</translation>
    </message>
    <message>
        <source>Sauvegarde incomplète</source>
        <translation>Incomplete backup</translation>
    </message>
    <message>
        <source>Fiches locales sauvegardées : %1</source>
        <translation>Local cases backed up: %1</translation>
    </message>
    <message>
        <source>Archives sauvegardées : %1</source>
        <translation>Archives backed up: %1</translation>
    </message>
    <message>
        <source>Aucune archive à sauvegarder.</source>
        <translation>No archive to back up.</translation>
    </message>
    <message>
        <source>Archives non sauvegardées (copie incomplète) : %1</source>
        <translation>Archives not backed up (incomplete copy): %1</translation>
    </message>
    <message>
        <source>Fiches et archives non sauvegardées : %1</source>
        <translation>Cases and archives not backed up: %1</translation>
    </message>
    <message>
        <source>Sélection du fichier</source>
        <translation>Select the file</translation>
    </message>
    <message>
        <source>Résultat de restauration</source>
        <translation>Restore result</translation>
    </message>
    <message>
        <source>%1 fiche(s) de la sauvegarde n&apos;a(ont) pas pu être restaurée(s) car elle est(sont) d&apos;une version supérieure à celle du logiciel.</source>
        <translation>%1 case(s) from the backup could not be restored because their version is higher than the software&apos;s.</translation>
    </message>
    <message>
        <source>Restauration réussie.</source>
        <translation>Restore successful.</translation>
    </message>
    <message>
        <source>Il existe déjà des contacts dans vos favoris. Restauration impossible.</source>
        <translation>Your favourites already hold contacts. Restore not possible.</translation>
    </message>
    <message>
        <source>Echec de restauration.</source>
        <translation>Restore failed.</translation>
    </message>
    <message>
        <source>Mot de passe enregistré (inchangé si vide)</source>
        <translation>Password saved (unchanged if empty)</translation>
    </message>
    <message>
        <source>Format Email incorrect</source>
        <translation>Invalid email format</translation>
    </message>
    <message>
        <source>Veuillez entrer une adresse Email et un mot de passe.</source>
        <translation>Please enter an email address and a password.</translation>
    </message>
    <message>
        <source>Le compte mail n&apos;a pas pu être enregistré.</source>
        <translation>The email account could not be saved.</translation>
    </message>
    <message>
        <source>Veuillez préciser une adresse mail et votre mot de passe afin d&apos;envoyer des commandes sous format pdf par mail.</source>
        <translation>Please enter an email address and your password to send orders as PDF by email.</translation>
    </message>
    <message>
        <source>Pour configurer votre adresse email, il est nécessaire de préciser votre serveur de messagerie. Celui-ci est souvent présenté comme suit : smtp.&quot;nom du service mail&quot;.com. (exemple: &quot;smtp.gmail.com&quot;). Le nom de votre serveur peut être retrouvé sur les moteurs de recherche.</source>
        <translation>To set up your email address, you need to enter your mail server. It often looks like this: smtp.&quot;mail service name&quot;.com. (example: &quot;smtp.gmail.com&quot;). You can find your server name with a search engine.</translation>
    </message>
    <message>
        <source>Kelvorante™ test Email</source>
        <translation>Kelvorante™ test email</translation>
    </message>
    <message>
        <source>Kelvorante™ test Email : OK</source>
        <translation>Kelvorante™ test email: OK</translation>
    </message>
    <message>
        <source>%1 fiche(s) de la sauvegarde n&apos;a(ont) pas pu être lue(s) car elle est(sont) endommagée(s).</source>
        <translation>%1 case(s) of the backup could not be read because they are damaged.</translation>
    </message>
    <message>
        <source>Restauration incomplète.</source>
        <translation>Incomplete restore.</translation>
    </message>
    <message>
        <source>Fiches restaurées : %1</source>
        <translation>Cases restored: %1</translation>
    </message>
    <message>
        <source>Archives restaurées.</source>
        <translation>Archives restored.</translation>
    </message>
    <message>
        <source>Archives non restaurées (copie incomplète) : elles n&apos;ont pas pu être toutes recopiées dans votre répertoire d&apos;archives. La copie de la sauvegarde se trouve dans le répertoire : %1</source>
        <translation>Archives not restored (incomplete copy): they could not all be copied back into your archive folder. The backup&apos;s copy is in the folder: %1</translation>
    </message>
    <message>
        <source>Aucune archive dans la sauvegarde.</source>
        <translation>No archive in the backup.</translation>
    </message>
    <message>
        <source>Veuillez renseigner les champs obligatoires : %1.</source>
        <translation>Please fill in the required fields: %1.</translation>
    </message>
    <message>
        <source>Suppression du compte…</source>
        <translation>Deleting the account…</translation>
    </message>
    <message>
        <source>Suppression du compte</source>
        <translation>Account deletion</translation>
    </message>
    <message>
        <source>votre compte a peut-être été supprimé</source>
        <translation>your account may have been deleted</translation>
    </message>
    <message>
        <source>Demandez de nouveau la suppression pour le vérifier : rien n&apos;est retiré deux fois.</source>
        <translation>Ask for the deletion again to check: nothing is removed twice.</translation>
    </message>
</context>
<context>
    <name>PatientNameDialog</name>
    <message>
        <source>Patient</source>
        <translation>Patient</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Validate</translation>
    </message>
    <message>
        <source>Prénom du patient :</source>
        <translation>Patient&apos;s first name:</translation>
    </message>
    <message>
        <source>Nom du patient :</source>
        <translation>Patient&apos;s last name:</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Renseigner son adresse</source>
        <translation>Enter your address</translation>
    </message>
    <message>
        <source>Recherche d&apos;adresse</source>
        <translation>Address search</translation>
    </message>
    <message>
        <source>Taper l&apos;adresse complète...</source>
        <translation>Type the full address...</translation>
    </message>
    <message>
        <source>Pays :</source>
        <translation>Country:</translation>
    </message>
    <message>
        <source>Adresse :</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Recherche carte</source>
        <translation>Map search</translation>
    </message>
    <message>
        <source>Sélection :</source>
        <translation>Selection:</translation>
    </message>
    <message>
        <source>Valider l&apos;adresse</source>
        <translation>Confirm the address</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Cette adresse ne donne pas de position valable. Veuillez en choisir une autre.</source>
        <translation>This address gives no valid position. Please choose another one.</translation>
    </message>
    <message>
        <source>L&apos;adresse n&apos;a pas pu être enregistrée. Veuillez réessayer.</source>
        <translation>The address could not be saved. Please try again.</translation>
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
<context>
    <name>RejectionDialog</name>
    <message>
        <source>Rejet de commande</source>
        <translation>Order rejected</translation>
    </message>
    <message>
        <source>La commande numéro : </source>
        <translation>Order number: </translation>
    </message>
    <message>
        <source>concernant le patient: </source>
        <translation>for patient: </translation>
    </message>
    <message>
        <source>a été rejetée par la société :  </source>
        <translation>was rejected by the company:  </translation>
    </message>
    <message>
        <source>Le laboratoire a indiqué le motif de refus suivant :</source>
        <translation>The laboratory gave the following reason for rejection:</translation>
    </message>
    <message>
        <source>Le laboratoire n&apos;a pas indiqué de motif de refus.</source>
        <translation>The laboratory gave no reason for rejection.</translation>
    </message>
    <message>
        <source>Le motif de refus éventuel du laboratoire a été affiché sur l&apos;autre ordinateur de votre société, qui a repris la commande.</source>
        <translation>The laboratory&apos;s reason for rejection, if it gave one, was shown on the other computer of your company, which took the order back.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ReplaceQuestion</name>
    <message>
        <source>%1 existe déjà.
Voulez-vous le remplacer ?</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>Oui</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Non</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>SQL_tools</name>
    <message>
        <source>Préférences envoyées</source>
        <translation>Preferences sent</translation>
    </message>
    <message>
        <source>Les préférences enregistrées sur cet ordinateur pendant que le cloud ne répondait pas lui ont été envoyées.</source>
        <translation>The preferences saved on this computer while the cloud did not answer have been sent to it.</translation>
    </message>
    <message>
        <source>Connexion au cloud…</source>
        <translation>Connecting to the cloud…</translation>
    </message>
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
    <message>
        <source>Impossible de restaurer la sauvegarde : le fichier n&apos;a pas pu être lu.</source>
        <translation>Cannot restore the backup: the file could not be read.</translation>
    </message>
    <message>
        <source>Impossible de restaurer la sauvegarde : le fichier est endommagé, aucune fiche n&apos;a pu être lue.</source>
        <translation>Cannot restore the backup: the file is damaged, no case could be read.</translation>
    </message>
    <message>
        <source>Adresse envoyée</source>
        <translation>Address sent</translation>
    </message>
    <message>
        <source>L&apos;adresse de la société enregistrée sur cet ordinateur pendant que le cloud ne répondait pas lui a été envoyée.</source>
        <translation>The company&apos;s address saved on this computer while the cloud did not answer has been sent to it.</translation>
    </message>
</context>
<context>
    <name>SavedFile</name>
    <message>
        <source>Fichier enregistré</source>
        <translation>File saved</translation>
    </message>
    <message>
        <source>Le fichier a été enregistré ici :
%1
Aucun programme de cet ordinateur n&apos;a pu l&apos;ouvrir.</source>
        <translation>The file was saved here:
%1
No program on this computer could open it.</translation>
    </message>
</context>
<context>
    <name>SendFicheDialog</name>
    <message>
        <source>Envoi de la commande</source>
        <translation>Sending the order</translation>
    </message>
    <message>
        <source>Veuillez renseigner la date de livraison.</source>
        <translation>Please enter the delivery date.</translation>
    </message>
    <message>
        <source>Le patient autorise à transmettre son nom.</source>
        <translation>The patient allows their name to be sent.</translation>
    </message>
    <message>
        <source>Le patient autorise à transmettre des photos.</source>
        <translation>The patient allows photos to be sent.</translation>
    </message>
    <message>
        <source>Votre commande va être transmise au laboratoire sélectionné.</source>
        <translation>Your order will be sent to the selected laboratory.</translation>
    </message>
    <message>
        <source>Corps de l&apos;Email (facultatif):</source>
        <translation>Email body (optional):</translation>
    </message>
    <message>
        <source>N° Bon de commande prothésiste</source>
        <translation>Technician&apos;s order form no.</translation>
    </message>
    <message>
        <source>Simple</source>
        <translation>Simple</translation>
    </message>
    <message>
        <source>Détaillé</source>
        <translation>Detailed</translation>
    </message>
    <message>
        <source>Fiche incomplète</source>
        <translation>Incomplete case</translation>
    </message>
    <message>
        <source>Veuillez renseigner le numéro de bon de commande prothésiste</source>
        <translation>Please enter the technician&apos;s order form number</translation>
    </message>
    <message>
        <source>NB : votre prothésiste aura la possibilité d&apos;utiliser l&apos;outil de retouche de contour.</source>
        <translation>Note: your dental technician will be able to use the contour retouch tool.</translation>
    </message>
    <message>
        <source>Commentaire (facultatif):</source>
        <translation>Comment (optional):</translation>
    </message>
</context>
<context>
    <name>SendRules</name>
    <message>
        <source>Age du patient</source>
        <translation>Patient age</translation>
    </message>
    <message>
        <source>Genre du patient</source>
        <translation>Patient gender</translation>
    </message>
    <message>
        <source>Photos du patient</source>
        <translation>Patient photos</translation>
    </message>
    <message>
        <source>Envoi par le Cloud impossible: Le destinataire de votre commande utilise une version (%1) du logiciel Kelvorante™ plus ancienne que la votre (%2). Veuillez sélectionner un autre mode d&apos;envoi. </source>
        <translation>Sending through the cloud is not possible: the recipient of your order uses an older version (%1) of the Kelvorante™ software than yours (%2). Please select another way of sending. </translation>
    </message>
</context>
<context>
    <name>ShipDateDialog</name>
    <message>
        <source>Validation de la commande</source>
        <translation>Order confirmation</translation>
    </message>
    <message>
        <source>Vous êtes sur le point de finaliser la fiche, elle sera alors archivée.</source>
        <translation>You are about to finish the case; it will then be archived.</translation>
    </message>
    <message>
        <source>Vous pouvez renseigner la date d&apos;envoi de la prothèse réalisée.</source>
        <translation>You can enter the date the finished prosthesis was shipped.</translation>
    </message>
    <message>
        <source>Renseigner une date d&apos;envoi</source>
        <translation>Enter a shipping date</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Validate</translation>
    </message>
</context>
<context>
    <name>Smtp</name>
    <message>
        <source>Adresse Email valide</source>
        <translation>Valid email address</translation>
    </message>
    <message>
        <source>Les paramètres de messagerie sont valides.</source>
        <translation>The email settings are valid.</translation>
    </message>
    <message>
        <source>Vous pouvez à présent envoyer des commandes par Email avec votre logiciel.</source>
        <translation>You can now send orders by email with your software.</translation>
    </message>
    <message>
        <source>Un Email de vérification a été envoyé à votre adresse Email.</source>
        <translation>A verification email has been sent to your email address.</translation>
    </message>
    <message>
        <source>Adresse Email invalide</source>
        <translation>Invalid email address</translation>
    </message>
    <message>
        <source>La configuration a échoué.</source>
        <translation>The setup failed.</translation>
    </message>
    <message>
        <source>Veuillez vérifier votre connexion internet et/ou vos identifiants Email.</source>
        <translation>Please check your internet connection and/or your email credentials.</translation>
    </message>
</context>
<context>
    <name>WifiMemory</name>
    <message>
        <source>Aucune fiche à supprimer sur l&apos;appareil. La mémoire est vide.</source>
        <translation>No case to delete on the device. The memory is empty.</translation>
    </message>
    <message>
        <source>Aucune prise de teinte n&apos;est disponible sur l&apos;appareil.</source>
        <translation>No shade taking is available on the device.</translation>
    </message>
    <message>
        <source>Aucune acquisition de prothèse n&apos;est disponible sur l&apos;appareil.</source>
        <translation>No prosthesis capture is available on the device.</translation>
    </message>
</context>
<context>
    <name>adjointe</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>QWidget { background-color: rgb(93,93,93); }
QLabel, QCheckBox, QRadioButton { color: white; }
QLineEdit, QComboBox { background-color: white; color: black; }
QComboBox QAbstractItemView { background-color: white; color: black; }
QWidget:disabled { background-color: rgb(93,93,93); color: lightgray; }
QComboBox:disabled { background-color: rgb(170,170,170); }
QMenu { background-color: rgb(93,93,93); color: white; border: 1px outset black; }
QMenu::item { background-color: rgb(93,93,93); color: white; }
QMenu::item:selected { background-color: rgb(100,100,100); }
QMenu::item:disabled { color: lightgray; }
</source>
        <translation>QWidget { background-color: rgb(93,93,93); }
QLabel, QCheckBox, QRadioButton { color: white; }
QLineEdit, QComboBox { background-color: white; color: black; }
QComboBox QAbstractItemView { background-color: white; color: black; }
QWidget:disabled { background-color: rgb(93,93,93); color: lightgray; }
QComboBox:disabled { background-color: rgb(170,170,170); }
QMenu { background-color: rgb(93,93,93); color: white; border: 1px outset black; }
QMenu::item { background-color: rgb(93,93,93); color: white; }
QMenu::item:selected { background-color: rgb(100,100,100); }
QMenu::item:disabled { color: lightgray; }
</translation>
    </message>
    <message>
        <source>QCheckBox  { color: rgb(112,173,211); }</source>
        <translation>QCheckBox  { color: rgb(112,173,211); }</translation>
    </message>
    <message>
        <source>Appareil résine</source>
        <translation>Acrylic denture</translation>
    </message>
    <message>
        <source>Plaque métal</source>
        <translation>Metal plate</translation>
    </message>
    <message>
        <source>Appareil provisoire</source>
        <translation>Temporary denture</translation>
    </message>
    <message>
        <source>Contreplaque</source>
        <translation>Backing plate</translation>
    </message>
    <message>
        <source>Nb dent(s)</source>
        <translation>No. of teeth</translation>
    </message>
    <message>
        <source>QMenu { background-color: rgb(93,93,93); color: white; border: 1px outset black; }
QMenu::item { background-color: rgb(93,93,93); color: white; }
QMenu::item:selected { background-color: rgb(100,100,100); }
QMenu::item:disabled { color: lightgray; }
</source>
        <translation>QMenu { background-color: rgb(93,93,93); color: white; border: 1px outset black; }
QMenu::item { background-color: rgb(93,93,93); color: white; }
QMenu::item:selected { background-color: rgb(100,100,100); }
QMenu::item:disabled { color: lightgray; }
</translation>
    </message>
    <message>
        <source>Type de dents</source>
        <translation>Tooth type</translation>
    </message>
    <message>
        <source>Résine</source>
        <translation>Resin</translation>
    </message>
    <message>
        <source>Céramique</source>
        <translation>Ceramic</translation>
    </message>
    <message>
        <source>Composite</source>
        <translation>Composite</translation>
    </message>
    <message>
        <source>Autres...</source>
        <translation>Other...</translation>
    </message>
    <message>
        <source>Alliage</source>
        <translation>Alloy</translation>
    </message>
    <message>
        <source>CoCr</source>
        <translation>CoCr</translation>
    </message>
    <message>
        <source>NiCr</source>
        <translation>NiCr</translation>
    </message>
    <message>
        <source>Titane</source>
        <translation>Titanium</translation>
    </message>
    <message>
        <source>Occlusion :</source>
        <translation>Occlusion:</translation>
    </message>
    <message>
        <source>Faible</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Moyen</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Fort</source>
        <translation>Strong</translation>
    </message>
    <message>
        <source>Dates RDV Cabinet</source>
        <translation>Practice appointment dates</translation>
    </message>
    <message>
        <source>PEI</source>
        <translation>Custom tray</translation>
    </message>
    <message>
        <source>bas</source>
        <translation>lower</translation>
    </message>
    <message>
        <source>haut</source>
        <translation>upper</translation>
    </message>
    <message>
        <source>Observations...</source>
        <translation>Notes...</translation>
    </message>
    <message>
        <source>1&lt;sup&gt;er&lt;/sup&gt; ess</source>
        <translation>1&lt;sup&gt;st&lt;/sup&gt; try-in</translation>
    </message>
    <message>
        <source>2&lt;sup&gt;ème&lt;/sup&gt; ess</source>
        <translation>2&lt;sup&gt;nd&lt;/sup&gt; try-in</translation>
    </message>
    <message>
        <source>3&lt;sup&gt;ème&lt;/sup&gt; ess</source>
        <translation>3&lt;sup&gt;rd&lt;/sup&gt; try-in</translation>
    </message>
    <message>
        <source>Finition</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Empreinte décontaminée</source>
        <translation>Disinfected impression</translation>
    </message>
</context>
<context>
    <name>conjointe</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>QWidget#conjointe { border: 2px outset beige; border-radius: 10px; font: bold 14px; min-width: 10em; padding: 6px; }
QWidget { background-color: rgb(93,93,93); }
QLabel, QCheckBox, QRadioButton { color: white; }
QLineEdit, QComboBox, QComboBox QAbstractItemView { background-color: white; color: black; }
QWidget:disabled { background-color: rgb(93,93,93); color: lightgray; }
QMenu { background-color: rgb(72,72,72); color: white; }
QMenu::item { color: white; }
QMenu::item:selected { background-color: rgb(100,100,100); }
QMenu::item:disabled { color: lightgray; }
</source>
        <translation>QWidget#conjointe { border: 2px outset beige; border-radius: 10px; font: bold 14px; min-width: 10em; padding: 6px; }
QWidget { background-color: rgb(93,93,93); }
QLabel, QCheckBox, QRadioButton { color: white; }
QLineEdit, QComboBox, QComboBox QAbstractItemView { background-color: white; color: black; }
QWidget:disabled { background-color: rgb(93,93,93); color: lightgray; }
QMenu { background-color: rgb(72,72,72); color: white; }
QMenu::item { color: white; }
QMenu::item:selected { background-color: rgb(100,100,100); }
QMenu::item:disabled { color: lightgray; }
</translation>
    </message>
    <message>
        <source>Type de prothèse </source>
        <translation>Prosthesis type </translation>
    </message>
    <message>
        <source>Céramo céramique</source>
        <translation>All-ceramic</translation>
    </message>
    <message>
        <source>Céramo métallique</source>
        <translation>Metal-ceramic</translation>
    </message>
    <message>
        <source>Dent du commerce</source>
        <translation>Stock tooth</translation>
    </message>
    <message>
        <source>Céramo céramique monolithique Emax</source>
        <translation>Monolithic all-ceramic Emax</translation>
    </message>
    <message>
        <source>Céramo céramique stratifiée Emax</source>
        <translation>Layered all-ceramic Emax</translation>
    </message>
    <message>
        <source>Zircone</source>
        <translation>Zirconia</translation>
    </message>
    <message>
        <source>Autres...</source>
        <translation>Other...</translation>
    </message>
    <message>
        <source>Alliage</source>
        <translation>Alloy</translation>
    </message>
    <message>
        <source>Non précieux</source>
        <translation>Non-precious</translation>
    </message>
    <message>
        <source>Semi-précieux</source>
        <translation>Semi-precious</translation>
    </message>
    <message>
        <source>Précieux</source>
        <translation>Precious</translation>
    </message>
    <message>
        <source>Type de moignon </source>
        <translation>Stump type </translation>
    </message>
    <message>
        <source>Inlay core métallique non céramisé</source>
        <translation>Metal post and core, not veneered</translation>
    </message>
    <message>
        <source>Inlay core métallique céramisé</source>
        <translation>Metal post and core, ceramic veneered</translation>
    </message>
    <message>
        <source>Faux moignon</source>
        <translation>Core build-up</translation>
    </message>
    <message>
        <source>Naturel</source>
        <translation>Natural</translation>
    </message>
    <message>
        <source>Couleur du moignon </source>
        <translation>Stump shade </translation>
    </message>
    <message>
        <source>Forme inter</source>
        <translation>Pontic shape</translation>
    </message>
    <message>
        <source>Cas 1</source>
        <translation>Type 1</translation>
    </message>
    <message>
        <source>Cas 2</source>
        <translation>Type 2</translation>
    </message>
    <message>
        <source>Cas 3</source>
        <translation>Type 3</translation>
    </message>
    <message>
        <source>Cas 4</source>
        <translation>Type 4</translation>
    </message>
    <message>
        <source>Finition cervicale</source>
        <translation>Cervical finish</translation>
    </message>
    <message>
        <source>Sans bandeau</source>
        <translation>No collar</translation>
    </message>
    <message>
        <source>Bandeau 360°</source>
        <translation>360° collar</translation>
    </message>
    <message>
        <source>Bandeau lingual</source>
        <translation>Lingual collar</translation>
    </message>
    <message>
        <source>Face occlusale métal</source>
        <translation>Metal occlusal surface</translation>
    </message>
    <message>
        <source>Epaulement céramique</source>
        <translation>Ceramic shoulder</translation>
    </message>
    <message>
        <source>Occlusion :</source>
        <translation>Occlusion:</translation>
    </message>
    <message>
        <source>Faible</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Moyen</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Fort</source>
        <translation>Strong</translation>
    </message>
    <message>
        <source>Point de contact :</source>
        <translation>Contact point:</translation>
    </message>
    <message>
        <source>Implantologie</source>
        <translation>Implants</translation>
    </message>
    <message>
        <source>Pilier personnalisé</source>
        <translation>Custom abutment</translation>
    </message>
    <message>
        <source>Barre transvissée</source>
        <translation>Screw-retained bar</translation>
    </message>
    <message>
        <source>Nombre d&apos;implants</source>
        <translation>Number of implants</translation>
    </message>
    <message>
        <source>Type d&apos;implants</source>
        <translation>Implant type</translation>
    </message>
    <message>
        <source>Empreinte décontaminée</source>
        <translation>Disinfected impression</translation>
    </message>
</context>
<context>
    <name>fiche</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>N° Cas</source>
        <translation>Case no.</translation>
    </message>
    <message>
        <source>Date / Heure</source>
        <translation>Date / Time</translation>
    </message>
    <message>
        <source>Numéro de cas</source>
        <translation>Case number</translation>
    </message>
    <message>
        <source>Date création</source>
        <translation>Creation date</translation>
    </message>
    <message>
        <source>Patient</source>
        <translation>Patient</translation>
    </message>
    <message>
        <source>Laboratoire</source>
        <translation>Laboratory</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>Age</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>Gender</translation>
    </message>
    <message>
        <source>Feminin</source>
        <translation>Female</translation>
    </message>
    <message>
        <source>Masculin</source>
        <translation>Male</translation>
    </message>
    <message>
        <source>N° Bon commande</source>
        <translation>Order form no.</translation>
    </message>
    <message>
        <source>Date livraison</source>
        <translation>Delivery date</translation>
    </message>
    <message>
        <source>teinteWidget</source>
        <translation>teinteWidget</translation>
    </message>
    <message>
        <source>Analyse</source>
        <translation>Analysis</translation>
    </message>
    <message>
        <source>Image dent</source>
        <translation>Tooth image</translation>
    </message>
    <message>
        <source>1 zone</source>
        <translation>1 zone</translation>
    </message>
    <message>
        <source>3 zones</source>
        <translation>3 zones</translation>
    </message>
    <message>
        <source>9 zones</source>
        <translation>9 zones</translation>
    </message>
    <message>
        <source>Multizones</source>
        <translation>Multi-zone</translation>
    </message>
    <message>
        <source>Teintier</source>
        <translation>Shade guide</translation>
    </message>
    <message>
        <source>Retouche contour</source>
        <translation>Contour retouch</translation>
    </message>
    <message>
        <source>Translucidité</source>
        <translation>Translucency</translation>
    </message>
    <message>
        <source>Luminosité / Contraste</source>
        <translation>Brightness / Contrast</translation>
    </message>
    <message>
        <source>Mesure</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>Ajustement couleur</source>
        <translation>Colour adjustment</translation>
    </message>
    <message>
        <source>Lab</source>
        <translation>Lab</translation>
    </message>
    <message>
        <source>Lch</source>
        <translation>Lch</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>a</source>
        <translation>a</translation>
    </message>
    <message>
        <source>b</source>
        <translation>b</translation>
    </message>
    <message>
        <source>Luminosité</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Contraste</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Distance (mm)</source>
        <translation>Distance (mm)</translation>
    </message>
    <message>
        <source>Veuillez sélectionner la dent de référence</source>
        <translation>Please select the reference tooth</translation>
    </message>
    <message>
        <source>Photos patient</source>
        <translation>Patient photos</translation>
    </message>
    <message>
        <source>Supprimer photos patient</source>
        <translation>Delete patient photos</translation>
    </message>
    <message>
        <source>Import photos patient</source>
        <translation>Import patient photos</translation>
    </message>
    <message>
        <source>Visage</source>
        <translation>Face</translation>
    </message>
    <message>
        <source>Sourire</source>
        <translation>Smile</translation>
    </message>
    <message>
        <source>Écarteur 1</source>
        <translation>Retractor 1</translation>
    </message>
    <message>
        <source>Écarteur 2</source>
        <translation>Retractor 2</translation>
    </message>
    <message>
        <source>Production</source>
        <translation>Production</translation>
    </message>
    <message>
        <source>Stratification</source>
        <translation>Layering</translation>
    </message>
    <message>
        <source>Faible</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Forte</source>
        <translation>High</translation>
    </message>
    <message>
        <source>+0</source>
        <translation>+0</translation>
    </message>
    <message>
        <source>Observations</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Veuillez sélectionner la ou les dent(s) de production</source>
        <translation>Please select the production tooth or teeth</translation>
    </message>
    <message>
        <source>Adjointe</source>
        <translation>Removable</translation>
    </message>
    <message>
        <source>Conjointe</source>
        <translation>Fixed</translation>
    </message>
    <message>
        <source>Exporter fiche</source>
        <translation>Export case</translation>
    </message>
    <message>
        <source>Valider</source>
        <translation>Validate</translation>
    </message>
    <message>
        <source>Veuillez sélectionner une dent de référence dans l&apos;onglet d&apos;analyse.</source>
        <translation>Please select a reference tooth in the Analysis tab.</translation>
    </message>
    <message>
        <source>Veuillez sélectionner la dent de référence (onglet Analyse) ainsi que la(les) dent(s) de production (onglet Production)</source>
        <translation>Please select the reference tooth (Analysis tab) and the production tooth or teeth (Production tab)</translation>
    </message>
    <message>
        <source>PDF simple</source>
        <translation>Simple PDF</translation>
    </message>
    <message>
        <source>PDF détaillé</source>
        <translation>Detailed PDF</translation>
    </message>
    <message>
        <source>Exporter la fiche</source>
        <translation>Export the case</translation>
    </message>
    <message>
        <source>Distance (in)</source>
        <translation>Distance (in)</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Chargement...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Cette action n&apos;est pas disponible pour un compte prothésiste.</source>
        <translation>This action is not available for a dental technician account.</translation>
    </message>
    <message>
        <source>Informations sur la société :</source>
        <translation>Company information:</translation>
    </message>
    <message>
        <source>ENVOYER</source>
        <translation>SEND</translation>
    </message>
    <message>
        <source>le laboratoire</source>
        <translation>the laboratory</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Erreur lors du chargement de la fiche</source>
        <translation>Error while loading the case</translation>
    </message>
    <message>
        <source>Ouverture de la fiche impossible.</source>
        <translation>The case cannot be opened.</translation>
    </message>
    <message>
        <source>Aucun fichier de teinte présent sur le programme. Veuillez vous reporter au manuel d&apos;utilisation.</source>
        <translation>No shade file is present in the program. Please refer to the user manual.</translation>
    </message>
    <message>
        <source>Fiche numéro </source>
        <translation>Case number </translation>
    </message>
    <message>
        <source>la commande</source>
        <translation>the order</translation>
    </message>
    <message>
        <source>les dents</source>
        <translation>the teeth</translation>
    </message>
    <message>
        <source>la note</source>
        <translation>the note</translation>
    </message>
    <message>
        <source>le niveau d&apos;exigence</source>
        <translation>the requirement level</translation>
    </message>
    <message>
        <source>la translucidité</source>
        <translation>the translucency</translation>
    </message>
    <message>
        <source>le teintier</source>
        <translation>the shade guide</translation>
    </message>
    <message>
        <source>La modification (%1) n&apos;a pas pu être enregistrée.</source>
        <translation>The change (%1) could not be saved.</translation>
    </message>
    <message>
        <source>Ouvrir fichier</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg)</source>
        <translation>Images (*.png *.jpg)</translation>
    </message>
    <message>
        <source>Pas d&apos;image valide selectionnée.</source>
        <translation>No valid image selected.</translation>
    </message>
    <message>
        <source>L&apos;image selectionnée dépasse la taille limite.</source>
        <translation>The selected image exceeds the size limit.</translation>
    </message>
    <message>
        <source>Une photo du téléphone dépasse la taille limite de %1 Mo. Aucune photo n&apos;a été ajoutée à la fiche.</source>
        <translation>A photo from the phone is larger than the %1 MB limit. No photo was added to the case.</translation>
    </message>
    <message>
        <source>Une photo du téléphone dépasse les dimensions admises (%1 pixels de côté, %2 millions de pixels). Aucune photo n&apos;a été ajoutée à la fiche.</source>
        <translation>A photo from the phone is larger than allowed (%1 pixels a side, %2 million pixels). No photo was added to the case.</translation>
    </message>
    <message>
        <source>Les photos du téléphone n&apos;ont pas pu être lues. Aucune photo n&apos;a été ajoutée à la fiche.</source>
        <translation>The photos from the phone could not be read. No photo was added to the case.</translation>
    </message>
    <message>
        <source>La limite de %1Mo est atteinte. L&apos;image ne peut être importée.</source>
        <translation>The %1 MB limit has been reached. The image cannot be imported.</translation>
    </message>
    <message>
        <source>Vous êtes sur le point de supprimer les photos patient liées à cette fiche. Si elles proviennent de l&apos;application mobile, elles seront irrécupérables.</source>
        <translation>You are about to delete the patient photos linked to this case. If they come from the mobile app, they cannot be recovered.</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Ouvrir</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Praticien</source>
        <translation>Practitioner</translation>
    </message>
    <message>
        <source>Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement de votre connexion internet.</source>
        <translation>Cannot connect to the cloud service. Please check that your internet connection works.</translation>
    </message>
    <message>
        <source>Vous pourrez réessayer dans quelques instants.</source>
        <translation>You can try again in a few moments.</translation>
    </message>
    <message>
        <source>Lecture des préférences du laboratoire…</source>
        <translation>Reading the laboratory&apos;s preferences…</translation>
    </message>
    <message>
        <source>les préférences du laboratoire n&apos;ont pas pu être lues, la fiche n&apos;a pas été envoyée</source>
        <translation>the laboratory&apos;s preferences could not be read, the case was not sent</translation>
    </message>
    <message>
        <source>Envoi de la fiche au laboratoire…</source>
        <translation>Sending the case to the laboratory…</translation>
    </message>
    <message>
        <source>la fiche n&apos;a pas été envoyée au laboratoire</source>
        <translation>the case was not sent to the laboratory</translation>
    </message>
    <message>
        <source>Cette fiche a déjà été envoyée.</source>
        <translation>This case has already been sent.</translation>
    </message>
    <message>
        <source>L&apos;envoi a peut-être atteint le laboratoire ; il sera vérifié à la prochaine actualisation.</source>
        <translation>The case may have reached the laboratory; this will be checked at the next refresh.</translation>
    </message>
    <message>
        <source>Vérification de l&apos;envoi précédent…</source>
        <translation>Checking the earlier send…</translation>
    </message>
    <message>
        <source>Un envoi de cette fiche est encore en cours. Veuillez patienter avant de réessayer.</source>
        <translation>A send of this case is still under way. Please wait before trying again.</translation>
    </message>
    <message>
        <source>La fiche n&apos;a pas pu être envoyée au laboratoire. Veuillez réessayer.</source>
        <translation>The case could not be sent to the laboratory. Please try again.</translation>
    </message>
    <message>
        <source>la fiche n&apos;a pas été expédiée</source>
        <translation>the case was not shipped</translation>
    </message>
    <message>
        <source>Expédition de la fiche…</source>
        <translation>Shipping the case…</translation>
    </message>
    <message>
        <source>la fiche n&apos;a pas été finalisée</source>
        <translation>the case was not finalised</translation>
    </message>
    <message>
        <source>Finalisation de la fiche…</source>
        <translation>Finalising the case…</translation>
    </message>
    <message>
        <source>Lecture des informations de la société…</source>
        <translation>Reading the company&apos;s details…</translation>
    </message>
    <message>
        <source>Prise de teinte non valide. Impossible d&apos;envoyer la commande.</source>
        <translation>Invalid shade taking. The order cannot be sent.</translation>
    </message>
    <message>
        <source>Fiche incomplète</source>
        <translation>Incomplete case</translation>
    </message>
    <message>
        <source>Le champ &quot;Laboratoire&quot; est obligatoire pour poursuivre.</source>
        <translation>The &quot;Laboratory&quot; field is required to continue.</translation>
    </message>
    <message>
        <source>Non</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Oui</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Envoi par le Cloud impossible. Veuillez relancer l&apos;application et vous connecter avec vos identifiants. </source>
        <translation>Sending through the cloud is not possible. Please restart the application and log in with your credentials. </translation>
    </message>
    <message>
        <source>Erreur de connexion</source>
        <translation>Connection error</translation>
    </message>
    <message>
        <source>Envoi Cloud impossible</source>
        <translation>Cloud sending not possible</translation>
    </message>
    <message>
        <source>Vous êtes sur le point de valider la commande sans passer par le service de messagerie Email.</source>
        <translation>You are about to confirm the order without sending it by email.</translation>
    </message>
    <message>
        <source>Vous êtes sur le point de valider la commande.</source>
        <translation>You are about to confirm the order.</translation>
    </message>
    <message>
        <source>Information :</source>
        <translation>Information:</translation>
    </message>
    <message>
        <source>Impossible d&apos;écrire le fichier PDF de la commande.</source>
        <translation>The order&apos;s PDF file cannot be written.</translation>
    </message>
    <message>
        <source>La fiche n&apos;a pas pu être enregistrée comme validée.</source>
        <translation>The case could not be saved as confirmed.</translation>
    </message>
    <message>
        <source>Le bon de commande n&apos;a pas pu être préparé. Aucun email n&apos;a été envoyé.</source>
        <translation>The order form could not be prepared. No email was sent.</translation>
    </message>
    <message>
        <source>Commande KELVORANTE</source>
        <translation>KELVORANTE order</translation>
    </message>
    <message>
        <source>La fiche n&apos;a pas pu être expédiée. Veuillez réessayer.</source>
        <translation>The case could not be shipped. Please try again.</translation>
    </message>
    <message>
        <source>La fiche n&apos;a pas pu être finalisée. Veuillez réessayer.</source>
        <translation>The case could not be finished. Please try again.</translation>
    </message>
    <message>
        <source>Validation</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Vous êtes sur le point de finaliser la fiche, elle sera archivée.

Voulez-vous continuer?</source>
        <translation>You are about to finish the case; it will be archived.

Do you want to continue?</translation>
    </message>
    <message>
        <source>L&apos;archive de la fiche n&apos;a pas pu être écrite. La fiche est conservée.</source>
        <translation>The case&apos;s archive could not be written. The case has been kept.</translation>
    </message>
    <message>
        <source>La fiche n&apos;a pas pu être supprimée après son archivage.</source>
        <translation>The case could not be deleted after it was archived.</translation>
    </message>
    <message>
        <source>Fonction d&apos;export momentanément indisponible.</source>
        <translation>Export is temporarily unavailable.</translation>
    </message>
    <message>
        <source>Erreur lors de l&apos;export de la fiche.</source>
        <translation>Error while exporting the case.</translation>
    </message>
    <message>
        <source>Causes possibles :
	- Utilisation de caractères spéciaux dans le nom de dossier (pour informations, concernant le nom du fichier, les caractères non alpha numériques ont été automatiquement remplacés)
	- Problème de droit en écriture
	- Espace disque insuffisant</source>
        <translation>Possible causes:
	- Special characters in the folder name (for information, non-alphanumeric characters in the file name were replaced automatically)
	- No write access
	- Not enough disk space</translation>
    </message>
    <message>
        <source>Export PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <source>Fichier PDF (*.pdf)</source>
        <translation>PDF file (*.pdf)</translation>
    </message>
    <message>
        <source>Impossible de remplacer le fichier PDF. Celui-ci est ouvert dans un autre programme, ou vous ne disposez pas des droits suffisants.</source>
        <translation>The PDF file cannot be replaced. It is open in another program, or you do not have sufficient rights.</translation>
    </message>
    <message>
        <source>Le fichier PDF n&apos;a pas pu être écrit.</source>
        <translation>The PDF file could not be written.</translation>
    </message>
    <message>
        <source>le sexe et l&apos;âge du patient</source>
        <translation>the patient&apos;s sex and age</translation>
    </message>
    <message>
        <source>la date de livraison</source>
        <translation>the delivery date</translation>
    </message>
    <message>
        <source>le nom du patient</source>
        <translation>the patient&apos;s name</translation>
    </message>
    <message>
        <source>la fiche a peut-être été expédiée</source>
        <translation>the case may have been shipped</translation>
    </message>
    <message>
        <source>la fiche a peut-être été finalisée</source>
        <translation>the case may have been finished</translation>
    </message>
</context>
<context>
    <name>mapApi</name>
    <message>
        <source>Confirmer votre adresse?</source>
        <translation>Confirm your address?</translation>
    </message>
    <message>
        <source>Oui</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Non</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Carte indisponible : le service de cartographie ne peut pas être joint. Vérifiez votre connexion internet.</source>
        <translation>Map unavailable: the map service cannot be reached. Check your internet connection.</translation>
    </message>
    <message>
        <source>Moi</source>
        <translation>Me</translation>
    </message>
</context>
<context>
    <name>market</name>
    <message>
        <source>Recherche de laboratoires…</source>
        <translation>Searching for laboratories…</translation>
    </message>
    <message>
        <source>les laboratoires n&apos;ont pas été recherchés</source>
        <translation>the laboratories were not searched</translation>
    </message>
    <message>
        <source>Déplacez la carte ou relancez la recherche pour réessayer.</source>
        <translation>Move the map or search again to retry.</translation>
    </message>
    <message>
        <source>Ajout du laboratoire…</source>
        <translation>Adding the laboratory…</translation>
    </message>
    <message>
        <source>le laboratoire n&apos;a pas été ajouté à vos contacts</source>
        <translation>the laboratory was not added to your contacts</translation>
    </message>
    <message>
        <source>Vous pourrez réessayer dans quelques instants.</source>
        <translation>You can try again in a few moments.</translation>
    </message>
    <message>
        <source>Recherche laboratoire</source>
        <translation>Laboratory search</translation>
    </message>
    <message>
        <source>Recherche</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Autour de moi</source>
        <translation>Around me</translation>
    </message>
    <message>
        <source>Autre adresse :</source>
        <translation>Other address:</translation>
    </message>
    <message>
        <source>Rue, Ville, Pays ...</source>
        <translation>Street, City, Country ...</translation>
    </message>
    <message>
        <source>Nom laboratoire :</source>
        <translation>Laboratory name:</translation>
    </message>
    <message>
        <source>Résultat(s)</source>
        <translation>Result(s)</translation>
    </message>
    <message>
        <source>Ajouter</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Page internet</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Carte</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Impossible d&apos;ajouter ce laboratoire à vos contacts. Veuillez réessayer plus tard.</source>
        <translation>This laboratory cannot be added to your contacts. Please try again later.</translation>
    </message>
</context>
<context>
    <name>memoryViewer</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Tous les utilisateurs</source>
        <translation>All users</translation>
    </message>
    <message>
        <source>Utilisateur 1</source>
        <translation>User 1</translation>
    </message>
    <message>
        <source>Utilisateur 2</source>
        <translation>User 2</translation>
    </message>
    <message>
        <source>Utilisateur 3</source>
        <translation>User 3</translation>
    </message>
    <message>
        <source>Utilisateur 4</source>
        <translation>User 4</translation>
    </message>
    <message>
        <source>Importer tout</source>
        <translation>Import all</translation>
    </message>
    <message>
        <source>Importer la sélection</source>
        <translation>Import selection</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Sélectionner la/les fiche(s) à télécharger</source>
        <translation>Select the case(s) to download</translation>
    </message>
    <message>
        <source>Sélectionner la/les fiche(s) à supprimer</source>
        <translation>Select the case(s) to delete</translation>
    </message>
</context>
<context>
    <name>printer</name>
    <message>
        <source>Utilisateur inconnu</source>
        <translation>Unknown user</translation>
    </message>
    <message>
        <source>Patient inconnu</source>
        <translation>Unknown patient</translation>
    </message>
    <message>
        <source>Date de livraison :</source>
        <translation>Delivery date:</translation>
    </message>
    <message>
        <source>Bon de commande N° </source>
        <translation>Order form no. </translation>
    </message>
    <message>
        <source>Patient :</source>
        <translation>Patient:</translation>
    </message>
    <message>
        <source>Genre :</source>
        <translation>Gender:</translation>
    </message>
    <message>
        <source>Âge :</source>
        <translation>Age:</translation>
    </message>
    <message>
        <source>Type de commande  :</source>
        <translation>Order type:</translation>
    </message>
    <message>
        <source>Cette commande a été réalisée à l&apos;aide du système Kelvorante™.</source>
        <translation>This order was made with the Kelvorante™ system.</translation>
    </message>
    <message>
        <source>Plus d&apos;informations sur &apos;</source>
        <translation>More information at &apos;</translation>
    </message>
    <message>
        <source>Dent(s) de production  :</source>
        <translation>Production teeth:</translation>
    </message>
    <message>
        <source>Observations :</source>
        <translation>Notes:</translation>
    </message>
    <message>
        <source>Commentaire :</source>
        <translation>Comment:</translation>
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
Elle y sera enregistrée automatiquement dès que le cloud répondra.</source>
        <translation>Registering the company on the cloud failed.
It will be registered automatically as soon as the cloud answers.</translation>
    </message>
    <message>
        <source>Mise à jour du nombre d&apos;utilisateurs sur le cloud…</source>
        <translation>Updating the number of users on the cloud…</translation>
    </message>
    <message>
        <source>Envoi de l&apos;adresse au cloud…</source>
        <translation>Sending the address to the cloud…</translation>
    </message>
    <message>
        <source>l&apos;adresse de la société est enregistrée sur cet ordinateur mais n&apos;a pas été envoyée au cloud</source>
        <translation>the company&apos;s address is saved on this computer but was not sent to the cloud</translation>
    </message>
    <message>
        <source>Elle lui sera envoyée dès qu&apos;il répondra.</source>
        <translation>It will be sent to it as soon as it answers.</translation>
    </message>
    <message>
        <source>Le cloud n&apos;a pas accepté la demande : %1. %2</source>
        <translation>The cloud did not accept the request: %1. %2</translation>
    </message>
    <message>
        <source>Cloud non joint</source>
        <translation>Cloud not reached</translation>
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
</context>
<context>
    <name>usb_device</name>
    <message>
        <source>Oui</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Non</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Opération impossible. Veuillez retourner à l&apos;écran d&apos;accueil du Kelvorante™.</source>
        <translation>Operation not possible. Please go back to the Kelvorante™ home screen.</translation>
    </message>
    <message>
        <source>Problème de communication USB.</source>
        <translation>USB communication problem.</translation>
    </message>
    <message>
        <source>Les données de teintes de la fiche sont erronées. Souhaitez-vous la supprimer ? (Si après deux tentatives d&apos;importations ce message  s&apos;affiche, veuillez accepter la suppression)</source>
        <translation>The case&apos;s shade data is wrong. Do you want to delete it? (If this message still appears after two import attempts, please accept the deletion)</translation>
    </message>
    <message>
        <source>Acquisition prise de teinte </source>
        <translation>Shade taking capture </translation>
    </message>
    <message>
        <source>patient : </source>
        <translation>patient: </translation>
    </message>
    <message>
        <source>le : </source>
        <translation>on: </translation>
    </message>
    <message>
        <source>Acquisition prothèse </source>
        <translation>Prosthesis capture </translation>
    </message>
    <message>
        <source>utilisateur numéro : </source>
        <translation>user number: </translation>
    </message>
    <message>
        <source>Pour télécharger une/des fiche(s), veuillez retourner à l&apos;écran d&apos;accueil du Kelvorante™.</source>
        <translation>To download case(s), please go back to the Kelvorante™ home screen.</translation>
    </message>
    <message>
        <source>Aucune fiche à supprimer sur l&apos;appareil. La mémoire est vide.</source>
        <translation>No case to delete on the device. The memory is empty.</translation>
    </message>
    <message>
        <source>Aucune prise de teinte n&apos;est disponible sur l&apos;appareil.</source>
        <translation>No shade taking is available on the device.</translation>
    </message>
    <message>
        <source>Aucune acquisition de prothèse n&apos;est disponible sur l&apos;appareil.</source>
        <translation>No prosthesis capture is available on the device.</translation>
    </message>
    <message>
        <source>Informations</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Communication USB interrompue.</source>
        <translation>USB communication interrupted.</translation>
    </message>
    <message>
        <source>Téléchargement de la fiche </source>
        <translation>Downloading case </translation>
    </message>
    <message>
        <source>Attention :</source>
        <translation>Warning:</translation>
    </message>
    <message>
        <source>Veuillez confirmer la demande de suppression de fiche sur l&apos;appareil.</source>
        <translation>Please confirm the case deletion on the device.</translation>
    </message>
    <message>
        <source>Suppression de fiche dans la memoire du KELVORANTE™</source>
        <translation>Deleting a case from the KELVORANTE™ memory</translation>
    </message>
    <message>
        <source>Suppression fiche </source>
        <translation>Deleting case </translation>
    </message>
    <message>
        <source>L&apos;appareil n&apos;a pas confirmé la suppression de %1 fiche(s). Elles sont peut-être encore dans sa mémoire.</source>
        <translation>The device did not confirm the deletion of %1 case(s). They may still be in its memory.</translation>
    </message>
</context>
<context>
    <name>viewer_device</name>
    <message>
        <source>Machine(s) Kelvorante™ disponible(s)</source>
        <translation>Available Kelvorante™ device(s)</translation>
    </message>
    <message>
        <source>Recherche d&apos;appareil(s) Kelvorante™ …</source>
        <translation>Searching for Kelvorante™ device(s) …</translation>
    </message>
    <message>
        <source>Aucun appareil Kelvorante™ n&apos;est branché en USB.
Branchez l&apos;appareil, allumez-le,
puis rouvrez cette fenêtre.</source>
        <translation>No Kelvorante™ device is connected by USB.
Connect the device, switch it on,
then open this window again.</translation>
    </message>
    <message>
        <source>Choix du teintier</source>
        <translation>Shade guide choice</translation>
    </message>
    <message>
        <source>Fabricant : </source>
        <translation>Manufacturer: </translation>
    </message>
    <message>
        <source>Teintes : </source>
        <translation>Shades: </translation>
    </message>
    <message>
        <source>Version : </source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>Configurer</source>
        <translation>Configure</translation>
    </message>
    <message>
        <source>Modification teintier</source>
        <translation>Shade guide change</translation>
    </message>
    <message>
        <source>Le Kelvorante™ va s&apos;éteindre automatiquement. Le teintier de référence du Kelvorante™ a été modifié avec succès.</source>
        <translation>The Kelvorante™ will switch off automatically. The Kelvorante™ reference shade guide was changed successfully.</translation>
    </message>
    <message>
        <source>Les modifications seront effectives à la prochaine mise sous tension du Kelvorante™.</source>
        <translation>The changes will take effect the next time the Kelvorante™ is switched on.</translation>
    </message>
    <message>
        <source>Une erreur s&apos;est produite lors du transfert du teintier. Aucune modification du Kelvorante™ n&apos;a été effectuée.</source>
        <translation>An error occurred while transferring the shade guide. The Kelvorante™ was not changed.</translation>
    </message>
    <message>
        <source>Kelvorante™ USB</source>
        <translation>Kelvorante™ USB</translation>
    </message>
</context>
<context>
    <name>viewer_img_ctx</name>
    <message>
        <source>Application photo</source>
        <translation>Photo app</translation>
    </message>
    <message>
        <source>Ajouter</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Photo visage</source>
        <translation>Face photo</translation>
    </message>
    <message>
        <source>Photo sourire</source>
        <translation>Smile photo</translation>
    </message>
    <message>
        <source>Photo écarteur 1</source>
        <translation>Retractor photo 1</translation>
    </message>
    <message>
        <source>Photo écarteur 2</source>
        <translation>Retractor photo 2</translation>
    </message>
    <message>
        <source>Aucune photo patient provenant de l&apos;application mobile n&apos;est disponible.</source>
        <translation>No patient photo from the mobile app is available.</translation>
    </message>
    <message>
        <source>Validation</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Ces photos seront associées à la fiche en cours et supprimées définitivement de la bibliothèque photos.</source>
        <translation>These photos will be attached to the current case and permanently deleted from the photo library.</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Les photos de la série « %1 » seront supprimées définitivement de la bibliothèque photos, sans être associées à une fiche.</source>
        <translation>The photos of the set “%1” will be permanently deleted from the photo library without being attached to a case.</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>La série « %1 » n&apos;a pas pu être supprimée entièrement.</source>
        <translation>The set “%1” could not be deleted completely.</translation>
    </message>
</context>
<context>
    <name>wifi_device</name>
    <message>
        <source>Problème détecté</source>
        <translation>Problem detected</translation>
    </message>
    <message>
        <source>Veuillez renseigner un nom d&apos;appareil dans les paramètres pour une utilisation Wifi.</source>
        <translation>Please enter a device name in the settings to use Wi-Fi.</translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Problème réseau</source>
        <translation>Network problem</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Pour télécharger une/des fiche(s), veuillez retourner à l&apos;écran d&apos;accueil du Kelvorante™.</source>
        <translation>To download case(s), please go back to the Kelvorante™ home screen.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Téléchargement de la fiche </source>
        <translation>Downloading case </translation>
    </message>
    <message>
        <source>Erreur de transfert Wi-Fi : %1 fiche(s) n&apos;a(ont) pas pu être(s) transférée(s). Veuillez relancer la procédure de transfert pour ces fiches.</source>
        <translation>Wi-Fi transfer error: %1 case(s) could not be transferred. Please run the transfer again for these cases.</translation>
    </message>
    <message>
        <source>Attention :</source>
        <translation>Warning:</translation>
    </message>
    <message>
        <source>Veuillez confirmer la demande de suppression de fiche(s) sur l&apos;appareil.</source>
        <translation>Please confirm the deletion of the case(s) on the device.</translation>
    </message>
    <message>
        <source>Suppression de fiche dans la memoire du KELVORANTE™</source>
        <translation>Deleting a case from the KELVORANTE™ memory</translation>
    </message>
    <message>
        <source>Suppression fiche </source>
        <translation>Deleting case </translation>
    </message>
    <message>
        <source>Le laboratoire de votre dernière fiche n&apos;a pas pu être lu sur le cloud : les fiches importées n&apos;ont pas de laboratoire destinataire. Vous pourrez le choisir dans chaque fiche.</source>
        <translation>The laboratory of your last case could not be read from the cloud: the imported cases have no receiving laboratory. You can choose it in each case.</translation>
    </message>
</context>
<context>
    <name>utilisateur</name>
    <message>
        <source>Enregistrement de l&apos;utilisateur sur le cloud…</source>
        <translation>Registering the user on the cloud…</translation>
    </message>
    <message>
        <source>Suppression du compte…</source>
        <translation>Deleting the account…</translation>
    </message>
</context>
</TS>
