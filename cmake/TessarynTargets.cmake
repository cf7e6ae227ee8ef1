# tessaryn_library(<folder> [DEPS targets...] [EXCLUDE files...])
#   One static library per source folder, named tessaryn_<folder>, from the folder's own
#   .cpp files. A folder without sources yet is an interface library, so that upper layers
#   can already name it. Includes are written from the repository root ("core/OscControl.h").
function(tessaryn_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(name IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endforeach()
  set(target tessaryn_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tessaryn_test(<name> [QT] [DEPS targets...])
#   One GoogleTest executable tests_<name> from tests/<name>/*.cpp, registered with ctest.
#   QT tests bring their own main() (see tests/support/QtTestMain.cpp) and run offscreen.
function(tessaryn_test name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target tests_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock Threads::Threads)
  if(ARG_QT)
    target_link_libraries(${target} PRIVATE tessaryn_qt_test_main)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE
    TESSARYN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSARYN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # One label per executable: the property list of gtest_discover_tests cannot carry a list,
  # so extra labels are joined ("core-threads"); `ctest -L threads` matches it as a pattern.
  set(label ${name})
  foreach(extra IN LISTS ARG_LABELS)
    string(APPEND label "-${extra}")
  endforeach()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${label}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tessaryn_bench(<name> [DEPS targets...])
#   One Google Benchmark executable bench_<name> from bench/<name>/*.cpp.
function(tessaryn_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main Threads::Threads)
endfunction()
