# The interpreter core as a static library: core/, frontend/ (with the
# scanner and the grammar flex and bison generate), builtins/, io/ and the
# Qt-free side of the GUI in gui/bridge/. It holds no process entry and no
# GUI host: orv links it with gui/bridge/OrvMain.cpp, the fuzz targets with
# fuzz/host.cpp, the unit tests with a host of their own.
#
#   orv_core_library(TARGET TOP [CURSES LIBRARIES...])
#
# TOP is the source tree's top folder; the terminal library is linked as
# given (orv links the static archives where they are installed), by default
# as found.
# Include folders and libraries are PUBLIC; compile options and definitions
# that differ between the builds (warnings, sanitizers, ORV_FUZZ, the
# library folder) are the caller's.
find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)
find_package(Threads REQUIRED)
find_package(Curses REQUIRED)

function(orv_core_library target top)
  set(curses ${ARGN})
  if(NOT curses)
    set(curses ${CURSES_LIBRARIES})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS
    ${top}/core/*.cpp ${top}/frontend/*.cpp ${top}/builtins/*.cpp ${top}/io/*.cpp ${top}/gui/bridge/*.cpp)
  # The process entry and GUI host is orv's alone.
  list(REMOVE_ITEM sources ${top}/gui/bridge/OrvMain.cpp)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${generated})
  bison_target(${target}_grammar ${top}/frontend/grammar.y ${generated}/grammar.cpp
               DEFINES_FILE ${generated}/grammar.hpp)
  flex_target(${target}_scanner ${top}/frontend/scanner.l ${generated}/scanner.cpp)
  add_flex_bison_dependency(${target}_scanner ${target}_grammar)
  set(parser ${BISON_${target}_grammar_OUTPUTS} ${FLEX_${target}_scanner_OUTPUTS})
  # Generated scanner and parser code is not ours to keep warning-free.
  set_source_files_properties(${parser} PROPERTIES COMPILE_OPTIONS
    "-Wno-unused-function;-Wno-sign-compare;-Wno-unused-parameter")
  add_library(${target} STATIC ${sources} ${parser})
  target_include_directories(${target} PUBLIC ${top}/core ${top}/frontend ${top}/builtins ${top}/io
                             ${top}/gui/bridge ${generated} ${CURSES_INCLUDE_DIRS})
  # Nothing reads errno after a maths function: square roots are then one
  # instruction and need no library.
  target_compile_options(${target} PRIVATE -fno-math-errno)
  # No maths library here: it is loaded at its first use (core/maths.h).
  target_link_libraries(${target} PUBLIC Threads::Threads ${curses} ${CMAKE_DL_LIBS})
endfunction()
