# The floors of the core, each a library that sees only its own headers and those of the
# floors below it. A floor's headers are reachable through a folder of its own in the
# build tree that holds just that floor (floors/<name>/<name> -> src/<name>), so an
# include of a floor above fails to compile instead of passing unnoticed.
#
#   module            the class table of the in-process server
#   printer  drawer   the two devices
#   device            what both devices share: status, replies, statistics, health
#   port              the shared serial port
#   automation        the automation object model
#   base              utilities, texts and the trace file
#   platform          the operating system, a Win32 and a POSIX side
#
# KD_OS (win32 or posix) chooses the operating system's side of the floors that have one.

set(KD_FLOORS "")
set(KD_FLOOR_ROOT ${CMAKE_BINARY_DIR}/floors)

function(kd_floor name)
  cmake_parse_arguments(FLOOR "" "" "BELOW" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/${KD_OS}/*.cpp)
  set(view ${KD_FLOOR_ROOT}/${name})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${dir} ${view}/${name} SYMBOLIC)
  add_library(kd_${name} OBJECT ${sources})
  target_include_directories(kd_${name} PUBLIC ${view})
  foreach(below IN LISTS FLOOR_BELOW)
    target_link_libraries(kd_${name} PUBLIC kd_${below})
  endforeach()
  set(KD_FLOORS ${KD_FLOORS} kd_${name} PARENT_SCOPE)
endfunction()

kd_floor(platform)
kd_floor(base BELOW platform)
target_include_directories(kd_base PRIVATE ${KD_CODE_TABLES_DIR})
kd_floor(automation BELOW base)
kd_floor(port BELOW base)
kd_floor(device BELOW port automation)
kd_floor(printer BELOW device)
kd_floor(drawer BELOW device)
kd_floor(module BELOW printer drawer)
