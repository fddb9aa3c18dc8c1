# kv_add_library(<folder> [DEPS targets...])
# Builds the static library kv_<folder> from every source, header and form in
# the folder (main.cpp excepted), so adding a file needs no CMake edit.
function(kv_add_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
    add_library(kv_${folder} STATIC ${_src})
    target_link_libraries(kv_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# kv_add_tests(<label> [DEPS targets...])
# One Qt Test executable per tst_*.cpp of the calling folder, labelled <label>.
function(kv_add_tests label)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(_t ${_tests})
        get_filename_component(_name ${_t} NAME_WE)
        set(_target ${label}_${_name})
        add_executable(${_target} ${_t})
        target_link_libraries(${_target} PRIVATE kv_test_support Qt5::Test ${ARG_DEPS})
        add_test(NAME ${_target} COMMAND ${_target})
        set_tests_properties(${_target} PROPERTIES
            LABELS ${label}
            TIMEOUT 600
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endforeach()
endfunction()
