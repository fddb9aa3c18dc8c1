# kv_add_library(<folder> [PUBLIC targets...] [PRIVATE targets...] [DEPS targets...])
# Builds the library kv_<folder> (static, or shared with KV_SHARED_LIBS) from every source, header and form in
# the folder (main.cpp excepted), so adding a file needs no CMake edit.
# PUBLIC: what the folder's headers include (its users need it too); PRIVATE:
# what only its sources use. DEPS is the older spelling of PUBLIC.
# A folder's own library (not <folder>_ui, kv_widgets, kv_app, kv_resources)
# is a logic library: configuring fails when it links Qt5::Widgets.
function(kv_add_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC;PRIVATE" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
    add_library(kv_${folder} ${KV_LIBRARY_TYPE} ${_src})
    target_link_libraries(kv_${folder} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    if(NOT folder MATCHES "_ui$" AND NOT folder IN_LIST KV_WINDOW_LIBRARIES)
        set_property(GLOBAL APPEND PROPERTY KV_LOGIC_LIBRARIES kv_${folder})
    endif()
    get_property(_armed GLOBAL PROPERTY KV_LOGIC_CHECK_ARMED)
    if(NOT _armed)
        set_property(GLOBAL PROPERTY KV_LOGIC_CHECK_ARMED TRUE)
        # Once every folder is added: the check needs the complete link lists.
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kv_check_logic_libraries)
    endif()
endfunction()

# The libraries of windows; every other folder's own library holds logic only.
set(KV_WINDOW_LIBRARIES widgets app resources)

# Fails the configuration when a logic library links Qt5::Widgets, directly
# or through any library it links.
function(kv_check_logic_libraries)
    get_property(_logic GLOBAL PROPERTY KV_LOGIC_LIBRARIES)
    foreach(_lib ${_logic})
        set(_seen "")
        set(_queue ${_lib})
        set(_chain_${_lib}_${_lib} ${_lib})
        while(_queue)
            list(POP_FRONT _queue _t)
            if(_t IN_LIST _seen OR NOT TARGET ${_t})
                continue()
            endif()
            list(APPEND _seen ${_t})
            set(_deps "")
            get_target_property(_imported ${_t} IMPORTED)
            if(NOT _imported)
                get_target_property(_l ${_t} LINK_LIBRARIES)
                if(_l)
                    list(APPEND _deps ${_l})
                endif()
            endif()
            get_target_property(_i ${_t} INTERFACE_LINK_LIBRARIES)
            if(_i)
                list(APPEND _deps ${_i})
            endif()
            foreach(_d ${_deps})
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _d "${_d}")
                if(_d MATCHES "\\$<")
                    continue()
                endif()
                if(NOT DEFINED _chain_${_lib}_${_d})
                    set(_chain_${_lib}_${_d} "${_chain_${_lib}_${_t}} -> ${_d}")
                endif()
                if(_d STREQUAL "Qt5::Widgets")
                    message(FATAL_ERROR "${_lib} is a logic library and must not link Qt5::Widgets "
                        "(${_chain_${_lib}_${_d}}); windows and dialogs go in a ui/ folder.")
                endif()
                list(APPEND _queue ${_d})
            endforeach()
        endwhile()
    endforeach()
endfunction()

# kv_add_tests(<label> [DEPS targets...])
# One Qt Test executable per tst_*.cpp of the calling folder, labelled <label>.
function(kv_add_tests label)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    set(_targets "")
    foreach(_t ${_tests})
        get_filename_component(_name ${_t} NAME_WE)
        set(_target ${label}_${_name})
        add_executable(${_target} ${_t})
        target_link_libraries(${_target} PRIVATE kv_test_support kv_hang_watch Qt5::Test ${ARG_DEPS})
        add_test(NAME ${_target} COMMAND ${_target})
        # Qt Test's own watchdog bounds a whole test function, every row of a
        # data-driven one together, to 5 minutes; on a small machine under the
        # sanitizer a long table passes that while each row moves on. The
        # executable's TIMEOUT is the bound that catches a hang.
        set_tests_properties(${_target} PROPERTIES
            LABELS ${label}
            TIMEOUT 600
            ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1800000;QT_QPA_PLATFORM=offscreen;KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=0:detect_odr_violation=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
        # A test that bounds a time (a window's stall, a wait checked against
        # the clock) runs alone: beside other suites on a small machine its
        # bound would measure their load, not the program.
        file(READ ${_t} _source)
        string(REGEX MATCH "GuiStallWatch|longestGap|QVERIFY2?\\([^;]*elapsed" _timed "${_source}")
        if(_timed)
            set_tests_properties(${_target} PROPERTIES RUN_SERIAL TRUE)
        endif()
        list(APPEND _targets ${_target})
    endforeach()
    # Once the folder has set its tests' own time-outs. A deferred call reads
    # its arguments when it runs: the names go in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kv_arm_hang_watch ${_targets})")
endfunction()

# The seconds that the hang watch gives gdb to print every thread's stack
# (tests/support/hangwatch.cpp), and the margin that ctest's time-out adds for
# it and the abort that follows.
set(KV_HANG_WATCH_GDB_S 90)
set(KV_HANG_WATCH_MARGIN_S 120)

# kv_arm_hang_watch(<tests...>)
# A test's TIMEOUT as registered is its bound: once it has run that long, the
# hang watch linked into it prints every thread's stack and aborts it. ctest's
# own time-out comes a margin later, for a watch that could not end it.
function(kv_arm_hang_watch)
    foreach(_test ${ARGN})
        get_test_property(${_test} TIMEOUT _bound)
        if(NOT _bound)
            set(_bound 1500)
        endif()
        math(EXPR _ctest_bound "${_bound} + ${KV_HANG_WATCH_MARGIN_S}")
        set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT
            "KV_HANG_WATCH_S=${_bound}" "KV_HANG_WATCH_GDB_S=${KV_HANG_WATCH_GDB_S}")
        set_tests_properties(${_test} PROPERTIES TIMEOUT ${_ctest_bound})
    endforeach()
endfunction()

# kv_bdd_beside(<target> <folder>)
# Puts the build's BDD.zip into folder, the target's own output folder, as the
# program finds it beside itself; copied again whenever the build makes a new one.
function(kv_bdd_beside target folder)
    if(NOT TARGET kv_bdd)
        return()
    endif()
    set(_zip ${folder}/BDD.zip)
    add_custom_command(OUTPUT ${_zip}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/BDD.zip ${_zip}
        DEPENDS ${CMAKE_BINARY_DIR}/BDD.zip kv_bdd VERBATIM)
    add_custom_target(${target}_bdd DEPENDS ${_zip})
    add_dependencies(${target} ${target}_bdd)
endfunction()
