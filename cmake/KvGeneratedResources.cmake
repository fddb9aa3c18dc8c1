# Resources made at build time by our own tools instead of being kept in the
# repository: the fonts (from DejaVu Sans, tools/make_fonts.py) and the shell's
# pictures (tools/make_icons.py): icons under ":/Icon/icon/", the splash and
# the case list's background mark under ":/BackGround/images/Background/". They form the bundle "kv_generated"
# of kv_resources (Q_INIT_RESOURCE(kv_generated) in resources.cpp).
set(KV_PYTHON /usr/bin/python3)
set(KV_DEJAVU_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu Sans fonts")
set(_gen ${CMAKE_BINARY_DIR}/generated)

set(_fonts Gotham-Bold.otf Gotham-Book.otf Gotham-Light.otf Gotham-Medium.otf BACKRG.TTF)
set(_icons infoMini.png warning.png temps_limite.png "LOGO KELVORANTE SOFT version b blanche.png" loadinfGif.gif
    icon-otn.png Kelvorante_logo.ico icon-otn-alone.png icon-otn-USB.png icon-otn-WIFI.png gsm.png help.png parametres.png logout.png plus.png comparator.png import-icon.png export-icon.png
    cloud-reload.png user2.png cadenas.png cloud.png cloud1.png cloud2.png cloud3.png null.png upload.png minus.png
    type_commandes/inter1.png type_commandes/inter2.png type_commandes/inter3.png type_commandes/inter4.png
    type_commandes/bandeauSans.png type_commandes/bandeau360.png type_commandes/bandeauLingual.png
    type_commandes/bandeauMetal.png
    societe.png superuser.png sauver.png db_delete.png adresse.png icon-otn-memory.png fiche_sav.png contact_sav.png
    validerPetit.png cloud_check.png mail.png mail_check.png printer.png printer_check.png certidficat.png
    notif_webinar.png notif_update.png notif_info.png)
set(_backgrounds WPL_logo_trans2.png NORVA_logo_Blanc_Transparent.png)
list(TRANSFORM _fonts PREPEND ${_gen}/font/ OUTPUT_VARIABLE _font_files)
list(TRANSFORM _icons PREPEND ${_gen}/icon/ OUTPUT_VARIABLE _icon_files)
list(TRANSFORM _backgrounds PREPEND ${_gen}/background/ OUTPUT_VARIABLE _background_files)

add_custom_command(OUTPUT ${_font_files}
    COMMAND ${KV_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make_fonts.py ${KV_DEJAVU_DIR} ${_gen}/font
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_fonts.py
    COMMENT "Making the Gotham and backwards fonts from DejaVu Sans" VERBATIM)
add_custom_command(OUTPUT ${_icon_files} ${_background_files}
    COMMAND ${KV_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make_icons.py ${_gen}/icon ${_gen}/background
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_icons.py
    COMMENT "Drawing the shell pictures" VERBATIM)

set(_qrc "<RCC>\n    <qresource prefix=\"/\">\n")
foreach(_f ${_fonts})
    string(APPEND _qrc "        <file alias=\"font/font/${_f}\">font/${_f}</file>\n")
endforeach()
foreach(_f ${_icons})
    string(APPEND _qrc "        <file alias=\"Icon/icon/${_f}\">icon/${_f}</file>\n")
endforeach()
foreach(_f ${_backgrounds})
    string(APPEND _qrc "        <file alias=\"BackGround/images/Background/${_f}\">background/${_f}</file>\n")
endforeach()
string(APPEND _qrc "    </qresource>\n</RCC>\n")
file(WRITE ${_gen}/kv_generated.qrc.in "${_qrc}")
configure_file(${_gen}/kv_generated.qrc.in ${_gen}/kv_generated.qrc COPYONLY)

add_custom_command(OUTPUT ${_gen}/qrc_kv_generated.cpp
    COMMAND Qt5::rcc --name kv_generated --output ${_gen}/qrc_kv_generated.cpp ${_gen}/kv_generated.qrc
    DEPENDS ${_gen}/kv_generated.qrc ${_font_files} ${_icon_files} ${_background_files}
    WORKING_DIRECTORY ${_gen}
    COMMENT "Compiling the generated resources" VERBATIM)
set_source_files_properties(${_gen}/qrc_kv_generated.cpp PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(kv_resources PRIVATE ${_gen}/qrc_kv_generated.cpp)
