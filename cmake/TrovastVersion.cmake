# Embeds a version record into a deliverable: a BnVersionRecord placed in the
# ELF section ".trovast_version", which CGetFileInfo reads back from the file.
#
#   trovast_add_version_record(<target>
#       FILE_TYPE <1 application | 2 library>
#       DESCRIPTION "<FileDescription>"
#       [INTERNAL_NAME <name>] [ORIGINAL_NAME <name>] [COMMENTS <text>])
set(TROVAST_COMPANY "BRANNOCK")
set(TROVAST_PRODUCT "Trovast")
set(TROVAST_COPYRIGHT "Copyright (C) 2026 the Trovast developers")
set(_trovast_version_template ${CMAKE_CURRENT_LIST_DIR}/version_record.cpp.in)

function(trovast_add_version_record target)
  cmake_parse_arguments(V "" "FILE_TYPE;DESCRIPTION;INTERNAL_NAME;ORIGINAL_NAME;COMMENTS;SPECIAL_BUILD" "" ${ARGN})
  if(NOT V_FILE_TYPE)
    set(V_FILE_TYPE 2)
  endif()
  if(NOT V_INTERNAL_NAME)
    set(V_INTERNAL_NAME ${target})
  endif()
  if(NOT V_ORIGINAL_NAME)
    set(V_ORIGINAL_NAME ${target})
  endif()
  set(TV_MAJOR ${PROJECT_VERSION_MAJOR})
  set(TV_MINOR ${PROJECT_VERSION_MINOR})
  set(TV_PATCH ${PROJECT_VERSION_PATCH})
  set(TV_BUILD 0)
  set(TV_FILE_TYPE ${V_FILE_TYPE})
  set(TV_DESCRIPTION "${V_DESCRIPTION}")
  set(TV_INTERNAL_NAME "${V_INTERNAL_NAME}")
  set(TV_ORIGINAL_NAME "${V_ORIGINAL_NAME}")
  set(TV_COMMENTS "${V_COMMENTS}")
  set(TV_SPECIAL_BUILD "${V_SPECIAL_BUILD}")
  set(TV_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.cpp)
  configure_file(${_trovast_version_template} ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
  # The record's layout header, also for targets that do not link bncommon.
  set_source_files_properties(${out} TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/common/include)
endfunction()
