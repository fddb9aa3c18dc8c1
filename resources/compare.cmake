# Pictures of the comparison window and its report, drawn at build time by
# tools/compareicons into the bundle "kv_compare" (Q_INIT_RESOURCE(kv_compare)).
add_executable(make_compare_icons ${CMAKE_SOURCE_DIR}/tools/compareicons/make_compare_icons.cpp)
target_link_libraries(make_compare_icons PRIVATE Qt5::Gui)
set(_compare ${CMAKE_BINARY_DIR}/generated/compare)
add_custom_command(OUTPUT ${_compare}/qrc_kv_compare.cpp
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:make_compare_icons> ${_compare}
    COMMAND Qt5::rcc --name kv_compare --output ${_compare}/qrc_kv_compare.cpp ${_compare}/kv_compare.qrc
    DEPENDS make_compare_icons
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Drawing the comparison pictures" VERBATIM)
set_source_files_properties(${_compare}/qrc_kv_compare.cpp PROPERTIES GENERATED TRUE SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(kv_resources PRIVATE ${_compare}/qrc_kv_compare.cpp)
