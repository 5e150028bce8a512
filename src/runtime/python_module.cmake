# The extension module `solver`, built for the CPython stable ABI (3.12 and
# newer) into <build>/python, with the example folders copied beside it.

find_package(Python 3.12 COMPONENTS Interpreter Development.Module REQUIRED)
# CMake before 3.26 has no Development.SABIModule component; on Linux an
# extension module links no libpython, so the headers are all it needs.
if(NOT TARGET Python::SABIModule)
  add_library(Python::SABIModule INTERFACE IMPORTED)
  target_include_directories(Python::SABIModule INTERFACE ${Python_INCLUDE_DIRS})
  set(Python_SOSABI "abi3")
endif()
execute_process(COMMAND ${Python_EXECUTABLE} -m nanobind --cmake_dir
                OUTPUT_VARIABLE SOLVER_NANOBIND_DIR OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
find_package(nanobind CONFIG REQUIRED PATHS ${SOLVER_NANOBIND_DIR} NO_DEFAULT_PATH)

set(SOLVER_PYTHON_DIR ${CMAKE_BINARY_DIR}/python)
nanobind_add_module(solver_module STABLE_ABI NB_STATIC src/bindings.cpp)
set_target_properties(solver_module PROPERTIES OUTPUT_NAME solver LIBRARY_OUTPUT_DIRECTORY ${SOLVER_PYTHON_DIR})
target_link_libraries(solver_module PRIVATE solver::runtime)
if(SOLVER_BACKEND STREQUAL "CUDA")
  set_target_properties(solver_module PROPERTIES CUDA_RESOLVE_DEVICE_SYMBOLS ON)
endif()

# The built-in cases read their files from "Examples" beside the module.
file(GLOB_RECURSE SOLVER_EXAMPLE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Examples/* ${PROJECT_SOURCE_DIR}/shaders/*)
add_custom_command(
  OUTPUT ${SOLVER_PYTHON_DIR}/Examples.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SOLVER_PYTHON_DIR}/Examples
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/Examples ${SOLVER_PYTHON_DIR}/Examples
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/shaders ${SOLVER_PYTHON_DIR}/Examples/shaders
  COMMAND ${Python_EXECUTABLE} ${PROJECT_SOURCE_DIR}/Examples/CylinderImpact/make_mask.py
          ${SOLVER_PYTHON_DIR}/Examples/CylinderImpact
  COMMAND ${CMAKE_COMMAND} -E touch ${SOLVER_PYTHON_DIR}/Examples.stamp
  DEPENDS ${SOLVER_EXAMPLE_FILES}
  COMMENT "Copying the example cases beside the module; writing the cylinder's boundary files")
add_custom_target(solver_examples ALL DEPENDS ${SOLVER_PYTHON_DIR}/Examples.stamp)
add_dependencies(solver_module solver_examples)
