# The one definition of compile flags and of how a source of device code is built.
#
#   solver_library(<name> [STATIC|INTERFACE] SOURCES ... [LINKS ...])
#       adds a subsystem library; .cu sources are compiled by nvcc in the CUDA
#       backend and as C++ by the host compiler in the CPU backend.
#   solver_target_defaults(<target>) applies standard, warnings and optimisation.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

find_program(SOLVER_CCACHE ccache)
if(SOLVER_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${SOLVER_CCACHE})
  set(CMAKE_CUDA_COMPILER_LAUNCHER ${SOLVER_CCACHE})
endif()

if(SOLVER_BACKEND STREQUAL "CUDA")
  if(NOT DEFINED CMAKE_CUDA_ARCHITECTURES)
    # Plain numbers give machine code and PTX for each architecture.
    set(CMAKE_CUDA_ARCHITECTURES 80 86 89 120)
  endif()
  enable_language(CUDA)
  # CMake 3.25 does not know that nvcc 12+ speaks C++20; tell it the flag.
  set(CMAKE_CUDA20_STANDARD_COMPILE_OPTION "-std=c++20")
  set(CMAKE_CUDA20_EXTENSION_COMPILE_OPTION "-std=c++20")
  list(APPEND CMAKE_CUDA_COMPILE_FEATURES cuda_std_20)
  set(CMAKE_CUDA_RUNTIME_LIBRARY Shared)
  set(CMAKE_CUDA_STANDARD 20)
  set(CMAKE_CUDA_STANDARD_REQUIRED ON)
  find_package(CUDAToolkit REQUIRED)
elseif(NOT SOLVER_BACKEND STREQUAL "CPU")
  message(FATAL_ERROR "SOLVER_BACKEND must be CPU or CUDA, not '${SOLVER_BACKEND}'")
endif()

# Sanitizer builds of the CPU backend (scripts/sanitize.sh): "address" adds
# AddressSanitizer and UndefinedBehaviorSanitizer (float-to-integer overflow
# included), "thread" ThreadSanitizer. Every target of the tree takes the flags.
set(SOLVER_SANITIZE "" CACHE STRING "Sanitizer build of the CPU backend: address, thread or empty")
set_property(CACHE SOLVER_SANITIZE PROPERTY STRINGS "" address thread)
if(SOLVER_SANITIZE)
  if(SOLVER_BACKEND STREQUAL "CUDA")
    message(FATAL_ERROR "SOLVER_SANITIZE applies to the CPU backend only")
  endif()
  if(SOLVER_SANITIZE STREQUAL "address")
    set(_sanitize_flags -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  elseif(SOLVER_SANITIZE STREQUAL "thread")
    set(_sanitize_flags -fsanitize=thread)
  else()
    message(FATAL_ERROR "SOLVER_SANITIZE must be address, thread or empty, not '${SOLVER_SANITIZE}'")
  endif()
  # Line tables suffice for the reports and keep the build quick.
  add_compile_options(${_sanitize_flags} -fno-omit-frame-pointer -g1)
  add_link_options(${_sanitize_flags})
endif()

set(SOLVER_X86_64 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(SOLVER_X86_64 ON)
endif()

function(solver_target_defaults target)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>
    $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-O3>
    $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CUDA>>:-O3 -Xcompiler=-O3>
    $<$<COMPILE_LANGUAGE:CUDA>:--expt-relaxed-constexpr -Xcudafe=--diag_suppress=177>
    # nvcc's front end rejects fmt's consteval format-string checks.
    $<$<COMPILE_LANGUAGE:CUDA>:-DFMT_CONSTEVAL=>)
  if(SOLVER_X86_64)
    target_compile_options(${target} PRIVATE
      $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-mfma -mavx2>
      $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CUDA>>:-Xcompiler=-mfma,-mavx2>)
  endif()
  if(SOLVER_BACKEND STREQUAL "CUDA")
    # Relocatable device code everywhere; the device-link step runs where an
    # executable or shared module is linked.
    set_target_properties(${target} PROPERTIES CUDA_SEPARABLE_COMPILATION ON)
  endif()
endfunction()

# Marks .cu sources as C++ for the CPU backend; the CUDA backend compiles them with nvcc.
function(solver_device_sources)
  if(SOLVER_BACKEND STREQUAL "CPU")
    foreach(src IN LISTS ARGN)
      if(src MATCHES "\\.cu$")
        set_source_files_properties(${src} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES LANGUAGE CXX)
      endif()
    endforeach()
  endif()
endfunction()

function(solver_library name)
  cmake_parse_arguments(ARG "INTERFACE" "" "SOURCES;LINKS;PUBLIC_INCLUDE" ${ARGN})
  if(ARG_INTERFACE OR NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    if(ARG_LINKS)
      target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    endif()
  else()
    solver_device_sources(${ARG_SOURCES})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    if(ARG_LINKS)
      target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    endif()
    solver_target_defaults(${name})
  endif()
  add_library(solver::${name} ALIAS ${name})
endfunction()

# A test executable; .cu sources are handled as in the libraries.
function(solver_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;LABELS" ${ARGN})
  solver_device_sources(${ARG_SOURCES})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  solver_target_defaults(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
