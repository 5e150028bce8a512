# Third-party libraries of the windows, the headless GL context and the text
# overlay, as targets every subsystem can link:
#
#   solver::glad    GL 4.6 core and EGL 1.5 entry points, generated into the
#                   build tree by glad2 from the venv at build time. Its
#                   built-in loaders open libGL/libEGL at run time, so nothing
#                   links the system GL libraries directly.
#   solver::imgui   Dear ImGui with ImPlot and the GLFW and OpenGL 3 back-ends
#                   (one prebuilt static archive from the venv's imgui package).
#   solver::glfw    GLFW 3.4 (prebuilt static archive from the same package).
#
# The include and library folders come from the venv's Python at configure
# time, never from a hard-coded site-packages path.

include_guard(GLOBAL)

if(NOT Python_EXECUTABLE)
  find_package(Python COMPONENTS Interpreter REQUIRED)
endif()

function(_solver_imgui_dir attribute out)
  execute_process(
    COMMAND ${Python_EXECUTABLE} -c "import imgui; print(imgui.${attribute}, end='')"
    OUTPUT_VARIABLE _dir
    RESULT_VARIABLE _rc
    ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT IS_DIRECTORY "${_dir}")
    message(FATAL_ERROR "The venv's Python (${Python_EXECUTABLE}) has no imgui package "
                        "with ${attribute}; run scripts/setup.sh. ${_err}")
  endif()
  set(${out} "${_dir}" PARENT_SCOPE)
endfunction()

_solver_imgui_dir(INCLUDE_DIR SOLVER_IMGUI_INCLUDE_DIR)
_solver_imgui_dir(LIB_DIR SOLVER_IMGUI_LIB_DIR)

find_package(Threads REQUIRED)

# GLFW first: the ImGui archive's GLFW back-end refers to it.
add_library(solver_glfw STATIC IMPORTED GLOBAL)
set_target_properties(solver_glfw PROPERTIES
  IMPORTED_LOCATION "${SOLVER_IMGUI_LIB_DIR}/libglfw3.a"
  INTERFACE_INCLUDE_DIRECTORIES "${SOLVER_IMGUI_INCLUDE_DIR}"
  # The header must not pull in a system GL header: glad provides GL.
  INTERFACE_COMPILE_DEFINITIONS "GLFW_INCLUDE_NONE"
  INTERFACE_LINK_LIBRARIES "Threads::Threads;${CMAKE_DL_LIBS};m")
add_library(solver::glfw ALIAS solver_glfw)

add_library(solver_imgui STATIC IMPORTED GLOBAL)
set_target_properties(solver_imgui PROPERTIES
  IMPORTED_LOCATION "${SOLVER_IMGUI_LIB_DIR}/libimgui.a"
  INTERFACE_INCLUDE_DIRECTORIES "${SOLVER_IMGUI_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
add_library(solver::imgui ALIAS solver_imgui)

# The glad2 loader. A second include folder holds GL/gl.h forwarding to glad,
# for headers that insist on including the system GL header (CUDA's GL interop).
set(SOLVER_GLAD_DIR "${CMAKE_BINARY_DIR}/glad")
set(_glad_outputs
  "${SOLVER_GLAD_DIR}/include/glad/gl.h"
  "${SOLVER_GLAD_DIR}/include/glad/egl.h"
  "${SOLVER_GLAD_DIR}/include/KHR/khrplatform.h"
  "${SOLVER_GLAD_DIR}/include/EGL/eglplatform.h"
  "${SOLVER_GLAD_DIR}/src/gl.c"
  "${SOLVER_GLAD_DIR}/src/egl.c")
add_custom_command(
  OUTPUT ${_glad_outputs}
  COMMAND ${Python_EXECUTABLE} -m glad --api gl:core=4.6,egl=1.5 --out-path "${SOLVER_GLAD_DIR}"
          --quiet --reproducible c --loader
  COMMENT "Generating the GL 4.6 core and EGL 1.5 loader (glad2)"
  VERBATIM)
file(WRITE "${SOLVER_GLAD_DIR}/compat/GL/gl.h.in"
  "#pragma once\n// The GL declarations come from the glad loader.\n#include <glad/gl.h>\n")
configure_file("${SOLVER_GLAD_DIR}/compat/GL/gl.h.in" "${SOLVER_GLAD_DIR}/compat/GL/gl.h" COPYONLY)

add_library(glad STATIC "${SOLVER_GLAD_DIR}/src/gl.c" "${SOLVER_GLAD_DIR}/src/egl.c")
target_include_directories(glad SYSTEM PUBLIC "${SOLVER_GLAD_DIR}/include" "${SOLVER_GLAD_DIR}/compat")
target_link_libraries(glad PUBLIC ${CMAKE_DL_LIBS})
set_target_properties(glad PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET default)
add_library(solver::glad ALIAS glad)
