# The browser build's libraries, under the names the desktop build finds them
# by, so every subsystem's CMakeLists.txt reads the same in both builds.
# QV_WEB_DEPS is the folder scripts/web prepares: include/ (links to the
# header-only libraries, Bullet's and Recast's headers) and lib/ (Bullet and
# Recast/Detour compiled by em++ from Debian's sources).
if(NOT QV_WEB_DEPS OR NOT EXISTS ${QV_WEB_DEPS}/include OR NOT EXISTS ${QV_WEB_DEPS}/lib)
  message(FATAL_ERROR "QV_WEB_DEPS must name the folder of the browser build's libraries; scripts/web makes it")
endif()
set(web_include ${QV_WEB_DEPS}/include)
set(web_lib ${QV_WEB_DEPS}/lib)

# What the desktop finds in /usr/include (glm, among others), for every target.
include_directories(SYSTEM ${web_include})

# Exceptions are WebAssembly's own, in every object and in the link.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

function(qv_web_interface name)
  cmake_parse_arguments(A "" "" "INCLUDE;DEFINES;LINK;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(A_INCLUDE)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDE}")
  endif()
  if(A_DEFINES)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${A_DEFINES}")
  endif()
  if(A_LINK)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${A_LINK}")
  endif()
  if(A_OPTIONS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_OPTIONS "${A_OPTIONS}")
  endif()
endfunction()

# Header-only: nlohmann-json, CLI11, glm, and spdlog over fmt, both without
# their compiled parts.
qv_web_interface(nlohmann_json::nlohmann_json INCLUDE ${web_include})
qv_web_interface(CLI11::CLI11 INCLUDE ${web_include})
qv_web_interface(spdlog::spdlog INCLUDE ${web_include} DEFINES SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)

qv_web_interface(PkgConfig::BULLET INCLUDE ${web_include}/bullet
                 LINK "${web_lib}/libBulletDynamics.a;${web_lib}/libBulletCollision.a;${web_lib}/libLinearMath.a")
set(RECAST_LIB ${web_lib}/libRecast.a)
set(DETOUR_LIB ${web_lib}/libDetour.a)
set(DETOURCROWD_LIB ${web_lib}/libDetourCrowd.a)
set(RECAST_INCLUDE ${web_include}/recastnavigation)

# Emscripten's OpenAL over Web Audio, and WebGL 2 for the OpenGL ES 3.0 renderer.
qv_web_interface(PkgConfig::OPENAL OPTIONS -lopenal)
qv_web_interface(OpenGL::GL OPTIONS -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)

# stb_truetype's code, which the desktop takes from Debian's libstb.
file(WRITE ${CMAKE_BINARY_DIR}/web/stb_truetype.c
     "#define STB_TRUETYPE_IMPLEMENTATION\n#include <stb_truetype.h>\n")
add_library(qv_web_stb STATIC ${CMAKE_BINARY_DIR}/web/stb_truetype.c)
target_include_directories(qv_web_stb SYSTEM PUBLIC ${web_include}/stb)
add_library(PkgConfig::STB ALIAS qv_web_stb)

# What the browser does without: ENet (the browser speaks WebSocket), SDL2 (the
# page's own window and devices), ICU (the browser maps case itself).
qv_web_interface(PkgConfig::ENET)
qv_web_interface(PkgConfig::SDL2)
qv_web_interface(PkgConfig::ICU)
