# kestrova_library(<target> [PCH std|core|widgets] DEPS <targets...>)
# A library made of every .cpp/.h in the calling folder (not recursing). Folders that hold
# no source yet become interface targets so the dependency chain already exists.
#
# The main window's files live in window/, whose target sits above every library. A library's
# include path holds only its own folder and those below it, so a library cannot include a
# window header; a library file named AFMain_* or including AFMain.h stops the configuration:
# it belongs to the window.
function(kestrova_library target)
  cmake_parse_arguments(ARG "" "PCH" "DEPS" ${ARGN})
  if(NOT ARG_PCH)
    set(ARG_PCH widgets)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_f ${_src} ${_hdr})
    get_filename_component(_name ${_f} NAME)
    if(_name MATCHES "^AFMain")
      message(FATAL_ERROR "${_f} is a file of the main window: it belongs in window/ (the subfolder of its subsystem)")
    endif()
    file(STRINGS ${_f} _up REGEX "^#include \"AFMain.h\"")
    if(_up)
      message(FATAL_ERROR "${_f} includes AFMain.h: the main window's code belongs in window/")
    endif()
  endforeach()
  if(_src)
    add_library(${target} STATIC ${_src} ${_hdr})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    kestrova_precompile(${target} ${ARG_PCH})
    # A file added later must make moc run again in an existing build folder: the Ninja
    # autogen step only watches the files it saw last time, so drop its stamp when the list changes.
    kestrova_autogen_restamp(${target} "${_src};${_hdr}")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kestrova_autogen_restamp(<target> <files>)
# Makes moc look at the target's files again when the list of files changed since the last
# configuration.
function(kestrova_autogen_restamp target files)
  string(SHA1 _list_hash "${files}")
  if(NOT "${_list_hash}" STREQUAL "${KV_AUTOGEN_LIST_${target}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    set(KV_AUTOGEN_LIST_${target} "${_list_hash}" CACHE INTERNAL "")
  endif()
endfunction()

# kestrova_tests(<prefix> [SHARDS <n>] LIBS <targets...>)
# One test program per folder: every test_*.cpp of the calling folder and the folder's shared
# helpers (its other .cpp files) in kv_<prefix>_tests. ctest runs each program whole, in
# one process, instead of one process per test case; gtest prints every test's name as it
# runs, and the program writes them with their results to test-results/<prefix>.xml.
# SHARDS n: a program that mostly waits (timers, simulated instruments, programs it starts)
# runs as n processes side by side, <prefix>-1 to <prefix>-n, each every n-th of its tests
# (gtest's sharding), with results in test-results/<prefix>-<i>.xml. A sanitizer build runs
# three times as many shards (a program without SHARDS as three).
function(kestrova_tests prefix)
  cmake_parse_arguments(ARG "" "SHARDS" "LIBS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _all)
    return()
  endif()
  set(_exe kv_${prefix}_tests)
  add_executable(${_exe} ${_all})
  target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/common)
  target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} kv_testsupport GTest::gtest GTest::gmock Qt6::Test)
  kestrova_test_options(${_exe})
  # The test support library's precompiled header serves every test program (same flags).
  if(NOT KESTROVA_NO_PCH)
    target_precompile_headers(${_exe} REUSE_FROM kv_testsupport)
    kestrova_moc_without_pch(${_exe})
  endif()
  # Under the sanitizers a program runs several times slower, and on a loaded machine the
  # longest reached ctest's limit: there every program runs as three times its shards.
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(KESTROVA_SANITIZE)
    math(EXPR ARG_SHARDS "${ARG_SHARDS} * 3")
  endif()
  if(ARG_SHARDS LESS 2)
    add_test(NAME ${prefix} COMMAND ${_exe} --gtest_output=xml:${PROJECT_BINARY_DIR}/test-results/${prefix}.xml)
    set_tests_properties(${prefix} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  math(EXPR _last "${ARG_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    add_test(NAME ${prefix}-${_n} COMMAND ${_exe} --gtest_output=xml:${PROJECT_BINARY_DIR}/test-results/${prefix}-${_n}.xml)
    set_tests_properties(${prefix}-${_n} PROPERTIES ENVIRONMENT
                         "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_i}")
  endforeach()
endfunction()

# kestrova_test_options(<target>)
# Test code is compiled without optimisation (and with line tables only when debugging
# information is on): the tests run in seconds either way, and optimising gtest's templates was
# most of the build's time. The program's libraries they test keep the build type's flags.
function(kestrova_test_options target)
  if(KESTROVA_DEBUG_INFO)
    target_compile_options(${target} PRIVATE -O0 -g1)
  else()
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# kestrova_precompile(<target> <std|core|widgets|tests>)
# The standard, Qt and test headers that nearly every source of the target includes, compiled
# once per level (KESTROVA_NO_PCH=ON turns it off): the first target of a level compiles them and
# every later one of the same level reuses its header, as the test programs reuse the test
# support library's. The targets of a level share every flag the header depends on (the build
# type's, the sanitizers', position-independent code), and the targets' own definitions (the
# version numbers, Qt's per-module ones) are not read by these headers, so the compiler accepts
# the one header for all (-Winvalid-pch would say otherwise). Compiling it once per library was
# a minute and a half of a cold build on two cores.
function(kestrova_precompile target level)
  if(KESTROVA_NO_PCH)
    return()
  endif()
  if(level STREQUAL "tests")
    kestrova_moc_without_pch(${target})
  endif()
  get_property(_owner GLOBAL PROPERTY KV_PCH_OWNER_${level})
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
    return()
  endif()
  set(_h <functional> <memory> <vector> <map> <algorithm> <cstdint>)
  if(NOT level STREQUAL "std")
    list(APPEND _h <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QHash>
         <QtCore/QVariant> <QtCore/QObject>)
  endif()
  if(level STREQUAL "widgets" OR level STREQUAL "tests")
    list(APPEND _h <QtWidgets/QWidget> <QtWidgets/QDialog>)
  endif()
  if(level STREQUAL "tests")
    list(APPEND _h <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${_h})
  set_property(GLOBAL PROPERTY KV_PCH_OWNER_${level} ${target})
endfunction()

# kestrova_moc_without_pch(<target>)
# A test target's collected moc file is compiled without the precompiled header: the test
# sources include their own moc output, so that file is empty, and loading the test header (over
# 150 MB with gtest and gmock) cost seconds for nothing in each test program. A library's moc file
# holds its headers' moc output and keeps the header, which parses them faster.
function(kestrova_moc_without_pch target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
