# What every Windows file of the product carries: its version resource, made from the
# project's one version, and a release file without debug information, whose debug
# information is kept beside it in <file>.debug (named in the file's .gnu_debuglink, so
# gdb and winedbg find it). The builds are reproducible: the PE header's time stamp is 0
# (the linker writes none; objcopy's rewrite takes its time from SOURCE_DATE_EPOCH), and
# the debug information names the source and build trees by fixed names.

set(KD_COMPANY "Keldar")
set(KD_PRODUCT "KD-R310 OPOS Service Objects")
set(KD_COPYRIGHT "Keldar KD-R310 OPOS service objects project")
string(REPLACE "." "," KD_VERSION_COMMAS "${PROJECT_VERSION}")
if(NOT PROJECT_VERSION_TWEAK)
  string(APPEND KD_VERSION_COMMAS ",0")
endif()

add_compile_options(-g -ffile-prefix-map=${CMAKE_SOURCE_DIR}=/kd-r310 -ffile-prefix-map=${CMAKE_BINARY_DIR}=/kd-build)
add_link_options(-Wl,--no-insert-timestamp)

# kd_windows_file(target DESCRIPTION text TYPE dll|exe)
function(kd_windows_file target)
  cmake_parse_arguments(FILE "" "DESCRIPTION;TYPE" "" ${ARGN})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(KD_INTERNAL_NAME ${name})
  set(KD_ORIGINAL_NAME ${name}.${FILE_TYPE})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KD_FILE_DESCRIPTION "${FILE_DESCRIPTION} (64-bit)")
  else()
    set(KD_FILE_DESCRIPTION "${FILE_DESCRIPTION} (32-bit)")
  endif()
  if(FILE_TYPE STREQUAL "dll")
    set(KD_FILE_TYPE VFT_DLL)
  else()
    set(KD_FILE_TYPE VFT_APP)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
