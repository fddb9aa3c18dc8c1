# Pictures of the case editor, drawn at build time by tools/make_editor_icons.py
# into the bundle "kv_editor" (Q_INIT_RESOURCE(kv_editor)).
set(_editor_pictures ${CMAKE_BINARY_DIR}/generated/editor)
file(MAKE_DIRECTORY ${_editor_pictures})
add_custom_command(OUTPUT ${_editor_pictures}/qrc_kv_editor.cpp
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tools/make_editor_icons.py ${_editor_pictures}
    COMMAND Qt5::rcc --name kv_editor --output ${_editor_pictures}/qrc_kv_editor.cpp ${_editor_pictures}/kv_editor.qrc
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_editor_icons.py ${CMAKE_SOURCE_DIR}/tools/make_icons.py
    WORKING_DIRECTORY ${_editor_pictures}
    COMMENT "Drawing the case editor's pictures" VERBATIM)
set_source_files_properties(${_editor_pictures}/qrc_kv_editor.cpp PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(kv_resources PRIVATE ${_editor_pictures}/qrc_kv_editor.cpp)
