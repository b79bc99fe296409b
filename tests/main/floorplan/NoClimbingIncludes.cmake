# cmake -DROOTS="<folder>;..." [-DEXCEPT="<folder>;..."] -P NoClimbingIncludes.cmake
# Fails, naming each, on an include that climbs with "..": such an include
# reaches a folder above or beside the including one past any include root
# ("../shell/X.h" from the file's own folder, "graph/../shell/X.h" through a
# root's link to main/graph), so the floor plan could not see it. The files
# under an EXCEPT folder (the probe's own fixtures, which climb on purpose)
# are not read.
set(found "")
foreach(root ${ROOTS})
  file(GLOB_RECURSE files ${root}/*.h ${root}/*.c ${root}/*.cpp)
  foreach(file ${files})
    set(excepted FALSE)
    foreach(except ${EXCEPT})
      string(FIND "${file}" "${except}/" at)
      if(at EQUAL 0)
        set(excepted TRUE)
      endif()
    endforeach()
    if(excepted)
      continue()
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
    foreach(line ${lines})
      # Indented, so the message keeps each on one line however long the path.
      string(APPEND found "  ${file}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Includes that climb with \"..\" (name the folder from its root instead):\n${found}")
endif()
