# BDD.zip beside the program: the initial database folder that the program
# unpacks into its data folder (tools/make_bdd.sh). Made by the build from
# sql/local_schema.sql and sql/local_accounts.sql, never kept in the repository.
set(_schema ${CMAKE_SOURCE_DIR}/sql/local_schema.sql)
set(_accounts ${CMAKE_SOURCE_DIR}/sql/local_accounts.sql)
if(NOT EXISTS ${_schema} OR NOT EXISTS ${_accounts})
    message(STATUS "BDD.zip: no local schema yet, not made")
    return()
endif()

set(_tools ${CMAKE_SOURCE_DIR}/tools)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/BDD.zip
    COMMAND bash ${_tools}/make_bdd.sh ${_schema} ${_accounts} orvel_tane
            ${CMAKE_BINARY_DIR}/bdd-work ${CMAKE_BINARY_DIR}/BDD.zip
    DEPENDS ${_schema} ${_accounts} ${_tools}/make_bdd.sh
            ${_tools}/bdd/mysqld ${_tools}/bdd/mysqladmin ${_tools}/bdd/mysql ${_tools}/bdd/kv-db-common
    COMMENT "Preparing the initial database folder BDD.zip"
    VERBATIM)
add_custom_target(kv_bdd ALL DEPENDS ${CMAKE_BINARY_DIR}/BDD.zip)
