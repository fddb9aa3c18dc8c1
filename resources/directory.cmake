# Pictures of the contacts dialog and the laboratory finder, drawn at build
# time by tools/directoryicons into the bundle "kv_directory"
# (Q_INIT_RESOURCE(kv_directory)).
add_executable(make_directory_icons ${CMAKE_SOURCE_DIR}/tools/directoryicons/make_directory_icons.cpp)
target_link_libraries(make_directory_icons PRIVATE Qt5::Gui)
set(_directory ${CMAKE_BINARY_DIR}/generated/directory)
add_custom_command(OUTPUT ${_directory}/qrc_kv_directory.cpp
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:make_directory_icons> ${_directory}
    COMMAND Qt5::rcc --name kv_directory --output ${_directory}/qrc_kv_directory.cpp ${_directory}/kv_directory.qrc
    DEPENDS make_directory_icons
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Drawing the directory pictures" VERBATIM)
set_source_files_properties(${_directory}/qrc_kv_directory.cpp PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(kv_resources PRIVATE ${_directory}/qrc_kv_directory.cpp)
