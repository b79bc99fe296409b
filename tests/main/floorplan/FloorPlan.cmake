# talmik7_floor_plan(PREFIX <test prefix> DIR <folder of the deliverable>
#                    LEVELS "<folders>" ... INCLUDES <include flags>
#                    [LINKS <name> ...] [REFUSALS "<folder>|<header>" ...])
#
# A floor plan: inside DIR a folder includes only folders on lower levels,
# never one on its own level or above. LEVELS lists them bottom first, the
# folders of one level in one argument.
#
# Each folder gets an include root of its own that holds only itself and the
# folders below its level (links to DIR/<folder>), and a probe that runs
# every header and source of the folder through the preprocessor against that
# root instead of DIR: an include of a folder on its own level or above
# fails with "No such file or directory". The preprocessor is where an include
# is resolved, and it reads Qt's headers once per folder, so a whole plan
# costs seconds rather than a second compile of the program. INCLUDES is the
# rest of the deliverable's include path (without DIR); LINKS names folders of
# the source tree that every root also holds (what the deliverable reaches
# from the tree's top). A folder of DIR with sources that the plan does not
# place fails until it is placed. Each REFUSAL includes a header of a folder
# the probed one may not see, and must fail for that reason.
function(talmik7_floor_plan)
  cmake_parse_arguments(F "" "PREFIX;DIR" "LEVELS;INCLUDES;LINKS;REFUSALS" ${ARGN})
  set(planned)
  list(LENGTH F_LEVELS level_count)
  math(EXPR top "${level_count} - 1")
  foreach(level RANGE ${top})
    list(GET F_LEVELS ${level} names)
    string(REPLACE " " ";" names "${names}")
    foreach(folder ${names})
      list(APPEND planned ${folder})
      # The folders this one sees: itself and those of the levels below.
      set(seen ${folder})
      foreach(below RANGE ${level})
        if(below LESS level)
          list(GET F_LEVELS ${below} lower)
          string(REPLACE " " ";" lower "${lower}")
          list(APPEND seen ${lower})
        endif()
      endforeach()
      list(SORT seen)
      # Named after what it holds, so a changed plan never finds an old link.
      string(MD5 key "${seen};${F_LINKS}")
      string(SUBSTRING "${key}" 0 12 key)
      set(root ${CMAKE_CURRENT_BINARY_DIR}/roots/${folder}-${key})
      foreach(name ${seen})
        if(NOT IS_SYMLINK ${root}/${name})
          file(MAKE_DIRECTORY ${root})
          file(CREATE_LINK ${F_DIR}/${name} ${root}/${name} SYMBOLIC)
        endif()
      endforeach()
      foreach(name ${F_LINKS})
        if(NOT IS_SYMLINK ${root}/${name})
          file(MAKE_DIRECTORY ${root})
          file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
        endif()
      endforeach()
      set(root_${folder} ${root})
      file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${F_DIR}/${folder}/*.h)
      file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${F_DIR}/${folder}/*.cpp)
      file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${F_DIR}/${folder})
      set(unit "// Every header and source of ${shown}/, for its floor-plan probe.\n")
      foreach(file ${headers} ${sources})
        string(APPEND unit "#include \"${file}\"\n")
      endforeach()
      file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/units/${folder}.cpp CONTENT "${unit}")
      add_test(NAME ${F_PREFIX}_${folder}
               COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -E -o /dev/null -I${root} ${F_INCLUDES}
                       ${CMAKE_CURRENT_BINARY_DIR}/units/${folder}.cpp
               COMMAND_EXPAND_LISTS)
      set_tests_properties(${F_PREFIX}_${folder} PROPERTIES LABELS edges)
    endforeach()
  endforeach()

  file(GLOB entries LIST_DIRECTORIES true ${F_DIR}/*)
  foreach(entry ${entries})
    get_filename_component(folder ${entry} NAME)
    if(IS_DIRECTORY ${entry} AND NOT folder IN_LIST planned)
      file(GLOB_RECURSE loose CONFIGURE_DEPENDS ${entry}/*.h ${entry}/*.cpp)
      if(loose)
        file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${entry})
        file(RELATIVE_PATH plan ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
        add_test(NAME ${F_PREFIX}_unplaced_${folder}
                 COMMAND ${CMAKE_COMMAND} -E echo "${shown}/ is on no level of ${plan}")
        set_tests_properties(${F_PREFIX}_unplaced_${folder} PROPERTIES LABELS edges WILL_FAIL TRUE)
      endif()
    endif()
  endforeach()

  foreach(refusal ${F_REFUSALS})
    string(REPLACE "|" ";" fields "${refusal}")
    list(GET fields 0 folder)
    list(GET fields 1 header)
    string(MAKE_C_IDENTIFIER "${folder}_${header}" name)
    add_test(NAME ${F_PREFIX}_refuses_${name}
             COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -E -o /dev/null -I${root_${folder}}
                     "-DPROBE_HEADER=\"${header}\"" ${CMAKE_SOURCE_DIR}/tests/common/edges/Probe.cpp)
    set_tests_properties(${F_PREFIX}_refuses_${name} PROPERTIES LABELS edges
      PASS_REGULAR_EXPRESSION "${header}: No such file or directory;'${header}' file not found")
  endforeach()
endfunction()
