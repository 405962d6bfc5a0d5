# Installs the build into a fresh prefix, as `cmake --install` does for a
# user, and checks that a desktop finds what the menu entry names: the
# program of its Exec key in bin/ and the 64 x 64 picture of its Icon key in
# the hicolor theme; kalvir-synth in bin/ when the build has it; and the
# Python module, which Debian's python3 imports from PYTHON_DIR, when the
# build has it.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DWITH_SYNTH=0|1
#         [-DWITH_PYTHON=0|1 -DPYTHON_DIR=<dir under the prefix>] -P InstallCheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

function(require_program path)
  execute_process(COMMAND test -x "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no program ${path}")
  endif()
endfunction()

# The value of `key` in the entry's [Desktop Entry] group.
function(entry_value entry key out)
  file(STRINGS "${entry}" lines REGEX "^${key}=")
  if(NOT lines)
    message(FATAL_ERROR "${entry} has no ${key}")
  endif()
  list(GET lines 0 line)
  string(REGEX REPLACE "^${key}=" "" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(entry "${PREFIX}/share/applications/kalvir.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "no menu entry ${entry}")
endif()
entry_value("${entry}" Exec program)
entry_value("${entry}" Icon icon)
require_program("${PREFIX}/bin/${program}")

# A PNG file gives its width and height as 32-bit big-endian numbers at
# offset 16.
set(picture "${PREFIX}/share/icons/hicolor/64x64/apps/${icon}.png")
if(NOT EXISTS "${picture}")
  message(FATAL_ERROR "no icon ${picture}")
endif()
file(READ "${picture}" size OFFSET 16 LIMIT 8 HEX)
if(NOT size STREQUAL "0000004000000040")
  message(FATAL_ERROR "${picture} is not 64 x 64 pixels (header ${size})")
endif()

if(WITH_SYNTH)
  require_program("${PREFIX}/bin/kalvir-synth")
endif()

if(WITH_PYTHON)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${PREFIX}/${PYTHON_DIR}"
      /usr/bin/python3 -c "import kalvir; print(kalvir.__file__); kalvir.frame(width=8, height=8)"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output MATCHES "^${PREFIX}/${PYTHON_DIR}/kalvir/")
    message(FATAL_ERROR "the installed module kalvir does not import:\n${output}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
