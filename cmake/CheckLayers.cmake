# Fails when a source file includes a header of a layer it may not use: the
# engine's layers only look down (support <- graphics <- eps, readers, tiff
# <- app), eps, readers and tiff do not see each other, nothing but the
# window sees Qt or the window, and the command line sees only the engine.
# The tests of a layer may use what the layer may use, and tests/common.
# Run as: cmake -DROOT=<source dir> -P CheckLayers.cmake
set(allowed_support   support)
set(allowed_graphics  support graphics)
set(allowed_eps       support graphics eps)
set(allowed_readers   support graphics readers)
set(allowed_tiff      support graphics tiff)
set(allowed_app       support graphics eps readers tiff app)
set(allowed_gui       support graphics eps readers tiff app gui)
set(allowed_cli       support graphics eps readers tiff app)

# Tests follow the layer they test; their shared helpers sit just above graphics.
foreach(layer support graphics eps readers tiff app gui cli)
  set(allowed_tests/${layer} ${allowed_${layer}} common)
endforeach()
set(allowed_tests/common support graphics common)

set(found_layers support graphics eps readers tiff app gui common)
set(problems "")
foreach(layer support graphics eps readers tiff app gui cli
              tests/support tests/graphics tests/eps tests/readers tests/tiff tests/app tests/gui tests/cli tests/common)
  if(layer STREQUAL "cli")
    set(dir ${ROOT}/cli)
  elseif(layer MATCHES "^tests/")
    set(dir ${ROOT}/${layer})
  else()
    set(dir ${ROOT}/src/${layer})
  endif()
  file(GLOB_RECURSE sources ${dir}/*.h ${dir}/*.cpp ${dir}/*.h.in)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      if(line MATCHES "#[ \t]*include[ \t]*\"([A-Za-z_]+)/")
        set(target ${CMAKE_MATCH_1})
        list(FIND found_layers ${target} known)
        list(FIND allowed_${layer} ${target} ok)
        if(known GREATER -1 AND ok EQUAL -1)
          string(APPEND problems "  ${source}: ${layer} may not include ${target}/ (${line})\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]+)" AND NOT layer MATCHES "gui$")
        string(APPEND problems "  ${source}: only src/gui may include Qt (${line})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "Includes against the layers:\n${problems}")
endif()
message(STATUS "Every include goes down the layers")
