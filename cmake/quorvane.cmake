# Project-wide helpers shared by every subsystem's CMakeLists.txt.

# Adds every direct sub-folder of DIR that has a CMakeLists.txt, in name order.
# Folders listed in QV_ORDER_<DIR> come first, in that order.
function(qv_add_subdirectories dir)
  set(base ${CMAKE_SOURCE_DIR}/${dir})
  if(EXISTS ${base}/CMakeLists.txt)
    add_subdirectory(${base} ${CMAKE_BINARY_DIR}/${dir})
    return()
  endif()
  file(GLOB children RELATIVE ${base} ${base}/*)
  list(SORT children)
  foreach(child ${children})
    # -DQV_SKIP="engine/net;tests/net_service" leaves out folders being rewritten.
    if("${dir}/${child}" IN_LIST QV_SKIP)
      continue()
    endif()
    if(EXISTS ${base}/${child}/CMakeLists.txt)
      add_subdirectory(${base}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# qv_library(NAME qv_core DEPS ...): a static library of every .cpp below the
# current folder; headers are included as "engine/core/world.h" from the root.
# A facility's browser backend sits in a sub-folder "web/", built only by the
# browser build (emscripten); the files named by DESKTOP are its desktop
# backend, left out there.
function(qv_library)
  cmake_parse_arguments(A "" "NAME" "DEPS;EXCLUDE;DESKTOP" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(EMSCRIPTEN)
    foreach(file ${A_DESKTOP})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  else()
    foreach(file ${sources})
      file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${file})
      if(relative MATCHES "(^|/)web/")
        list(REMOVE_ITEM sources ${file})
      endif()
    endforeach()
  endif()
  foreach(ex ${A_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT sources)
    # A folder whose sources are still to come: headers only for now.
    add_library(${A_NAME} INTERFACE)
    target_include_directories(${A_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${A_NAME} STATIC ${sources})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
endfunction()

# qv_test(NAME t LABEL unit|integration|gui DEPS ...): one GoogleTest binary of
# every .cpp in the current folder, registered with CTest under LABEL.
function(qv_test)
  cmake_parse_arguments(A "" "NAME;LABEL;TIMEOUT" "DEPS;SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT A_SOURCES)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${A_NAME} PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${A_NAME}
    PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
