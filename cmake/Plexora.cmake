# Helpers shared by every subsystem.

# The real XMind files some tests read stay in the shared test data beside
# the clone and are read there in place; tests skip without them.
get_filename_component(PLEXORA_XMIND_TESTDATA "${CMAKE_SOURCE_DIR}/../shared/testdata/xmind" ABSOLUTE)

# Warnings on for our own targets (third-party headers come in as system
# headers and stay quiet); errors when CI is set. The choice is kept in the
# cache, so that a build folder configured with CI keeps -Werror when ninja
# re-runs cmake after a CMakeLists.txt changed (without CI in its
# environment).
option(PLEXORA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(DEFINED ENV{CI})
  set(PLEXORA_WARNINGS_AS_ERRORS ON CACHE BOOL "Treat compiler warnings as errors" FORCE)
endif()
set(PLEXORA_WARNINGS -Wall -Wextra -Wpedantic)
if(PLEXORA_WARNINGS_AS_ERRORS)
  list(APPEND PLEXORA_WARNINGS -Werror)
endif()

function(plexora_warnings target)
  target_compile_options(${target} PRIVATE ${PLEXORA_WARNINGS})
endfunction()

# Unity builds: each library compiles its sources in batches, one
# translation unit per batch, so the Qt headers every source includes are
# parsed once per batch instead of once per file. Names private to a source
# file (static functions, anonymous namespaces, file constants) must hence
# differ between the files of one library. PLEXORA_UNITY=OFF compiles every
# source on its own again, which shows a source or header that leans on what
# an earlier file of its batch included.
option(PLEXORA_UNITY "Compile each library's sources in unity batches" ON)
set(PLEXORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# plexora_unity(<target>): the target compiles its sources in unity batches
# when PLEXORA_UNITY is on.
function(plexora_unity name)
  set_target_properties(${name} PROPERTIES
    UNITY_BUILD ${PLEXORA_UNITY}
    UNITY_BUILD_BATCH_SIZE ${PLEXORA_UNITY_BATCH_SIZE})
  if(PLEXORA_UNITY)
    # Inside a batch every source is an included file, where GCC takes a
    # class holding a file-local type for one defined in a header.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Precompiled Qt headers for the libraries, in the Debug build (the test
# build), where parsing them is most of a batch's time. Three sets, made
# once each and reused by every library: Qt Core, Core and Gui, and Core,
# Gui and Widgets; a library takes the largest set whose Qt modules it
# links itself, so a library without Widgets never sees their headers.
# The optimised build goes without: there the code's own compile time
# outweighs the headers, and the shared header would hold up every batch.
# PLEXORA_PCH=OFF (with PLEXORA_UNITY=OFF) compiles each source with only
# the includes it names.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(plexora_pch_default ON)
else()
  set(plexora_pch_default OFF)
endif()
option(PLEXORA_PCH "Precompiled Qt headers for the libraries" ${plexora_pch_default})
set(PLEXORA_PCH_CORE_HEADERS
  <QObject> <QString> <QStringList> <QList> <QHash> <QSet> <QVariant> <QVariantMap> <QPointer>
  <QTimer> <QByteArray> <QFile> <QFileInfo> <QDir> <QUrl> <QDateTime> <QLoggingCategory>
  <QCoreApplication> <QJsonDocument> <QJsonObject> <QJsonArray> <QPointF> <QSizeF> <QRectF>
  <algorithm> <cmath> <functional> <limits> <memory> <optional> <utility> <vector>)
set(PLEXORA_PCH_GUI_HEADERS ${PLEXORA_PCH_CORE_HEADERS}
  <QColor> <QFont> <QIcon> <QImage> <QPainter> <QPainterPath> <QGuiApplication> <QWindow>
  <QScreen> <QMouseEvent> <QKeyEvent>)
set(PLEXORA_PCH_WIDGETS_HEADERS ${PLEXORA_PCH_GUI_HEADERS}
  <QAction> <QApplication> <QWidget> <QLabel> <QPushButton> <QLineEdit> <QMenu> <QDialog>
  <QVBoxLayout> <QScrollArea> <QGraphicsScene> <QGraphicsView>)
if(PLEXORA_PCH)
  set(plexora_pch_modules_core Qt6::Core)
  set(plexora_pch_modules_gui Qt6::Core Qt6::Gui)
  set(plexora_pch_modules_widgets Qt6::Core Qt6::Gui Qt6::Widgets)
  foreach(set IN ITEMS core gui widgets)
    string(TOUPPER ${set} upper)
    add_library(plexora_pch_${set} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(plexora_pch_${set} PUBLIC ${plexora_pch_modules_${set}})
    target_precompile_headers(plexora_pch_${set} PRIVATE ${PLEXORA_PCH_${upper}_HEADERS})
    set_target_properties(plexora_pch_${set} PROPERTIES AUTOMOC OFF)
    plexora_warnings(plexora_pch_${set})
  endforeach()
endif()

# plexora_library_pch(<name> <deps...>): the library reuses the largest
# precompiled set whose Qt modules are among the given dependencies.
function(plexora_library_pch name)
  if(NOT PLEXORA_PCH)
    return()
  endif()
  if("Qt6::Widgets" IN_LIST ARGN)
    target_precompile_headers(${name} REUSE_FROM plexora_pch_widgets)
  elseif("Qt6::Gui" IN_LIST ARGN)
    target_precompile_headers(${name} REUSE_FROM plexora_pch_gui)
  elseif("Qt6::Core" IN_LIST ARGN)
    target_precompile_headers(${name} REUSE_FROM plexora_pch_core)
  endif()
endfunction()

# plexora_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Sources are listed by the caller, relative to the calling folder, so that a
# moved or renamed file breaks the build instead of silently dropping out.
# DEPS are public (their headers appear in ours), PRIVATE_DEPS are not.
function(plexora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "plexora_library(${name}): no SOURCES listed")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  plexora_unity(${name})
  plexora_library_pch(${name} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
  plexora_warnings(${name})
endfunction()

# The test programs share precompiled Qt and GoogleTest headers, made once
# by the shared main's library (one with the widgets' headers, one
# without) and reused by every test program; PLEXORA_TEST_PCH=OFF builds the
# tests without them. tools/check_headers.sh compiles each header under
# src/ with only the includes it names.
option(PLEXORA_TEST_PCH "Precompiled Qt and GoogleTest headers for the test programs" ON)
set(PLEXORA_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <QObject> <QString> <QStringList> <QList> <QHash> <QVariant> <QDateTime> <QCoreApplication>
  <QFile> <QFileInfo> <QDir> <QTemporaryDir> <QJsonDocument> <QJsonObject> <QJsonArray>
  <QImage> <QPainter> <QColor> <QGuiApplication>
  <algorithm> <functional> <memory> <string> <vector>)
set(PLEXORA_TEST_PCH_WIDGETS_HEADERS <QApplication> <QWidget> <QPushButton> <QLabel> <QMenu>)

# plexora_test_pch(<test target> [WIDGETS]): the test program reuses the
# shared main's precompiled headers (the widgets' set with WIDGETS).
function(plexora_test_pch name)
  cmake_parse_arguments(ARG "WIDGETS" "" "" ${ARGN})
  if(NOT PLEXORA_TEST_PCH)
    return()
  endif()
  if(ARG_WIDGETS)
    target_precompile_headers(${name} REUSE_FROM plexora_test_main_widgets)
  else()
    target_precompile_headers(${name} REUSE_FROM plexora_test_main)
  endif()
endfunction()

# plexora_test(<name> SOURCES ... LIBS ... [WIDGETS])
# One executable per test folder (two where a folder's tests build apart).
# The shared main makes a QGuiApplication (a QApplication with WIDGETS), a
# fresh temporary PLEXORA_HOME and points PLEXORA_RESOURCES at the build's
# resources. Shared fixtures live in tests/support.
function(plexora_test name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "plexora_test(${name}): no SOURCES listed")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  plexora_unity(${name})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE plexora_test_main_widgets)
    plexora_test_pch(${name} WIDGETS)
  else()
    target_link_libraries(${name} PRIVATE plexora_test_main)
    plexora_test_pch(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    PLEXORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    PLEXORA_XMIND_TESTDATA_DIR="${PLEXORA_XMIND_TESTDATA}")
  plexora_warnings(${name})
  add_dependencies(${name} plexora_resources)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PLEXORA_RESOURCES=${PLEXORA_RESOURCE_DIR}")
endfunction()
