# Helpers shared by every subsystem.

# plexora_library(<name> [SOURCES ...] [DEPS ...])
# Without SOURCES, every .cpp and .h in the calling folder (not below it) is used.
function(plexora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# plexora_test(<name> [SOURCES ...] LIBS ... [WIDGETS])
# Without SOURCES, every .cpp in the calling folder is used. The shared main
# makes a QGuiApplication (a QApplication with WIDGETS), a fresh temporary
# PLEXORA_HOME and points PLEXORA_RESOURCES at the build's resources.
function(plexora_test name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE plexora_test_main_widgets)
  else()
    target_link_libraries(${name} PRIVATE plexora_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PLEXORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    PLEXORA_SHARED_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/../shared/testdata")
  add_dependencies(${name} plexora_resources)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PLEXORA_RESOURCES=${PLEXORA_RESOURCE_DIR}")
endfunction()
