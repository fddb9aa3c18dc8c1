# Tooth templates of the order preview and the error picture, drawn at build
# time by tools/make_teeth.py into the bundle "kv_teeth" (Q_INIT_RESOURCE(kv_teeth)).
set(_teeth ${CMAKE_BINARY_DIR}/generated/teeth)
file(MAKE_DIRECTORY ${_teeth})
add_custom_command(OUTPUT ${_teeth}/qrc_kv_teeth.cpp
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tools/make_teeth.py ${_teeth}
    COMMAND Qt5::rcc --name kv_teeth --output ${_teeth}/qrc_kv_teeth.cpp ${_teeth}/kv_teeth.qrc
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_teeth.py ${CMAKE_SOURCE_DIR}/tools/make_icons.py
    WORKING_DIRECTORY ${_teeth}
    COMMENT "Drawing the tooth templates" VERBATIM)
set_source_files_properties(${_teeth}/qrc_kv_teeth.cpp PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(kv_resources PRIVATE ${_teeth}/qrc_kv_teeth.cpp)
