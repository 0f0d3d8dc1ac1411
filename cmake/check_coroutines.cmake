# cmake -DSOURCE_DIR=… -P check_coroutines.cmake
# A QObject's coroutine in the App is a toolkit::ObjectTask, which ends at an await once its object
# is gone: a plain QCoro::Task there would run on into freed memory unless every await were checked
# by hand. Fails with every member coroutine of a Q_OBJECT class under app/ that returns a plain
# task, and every coroutine lambda that captures `this`.
cmake_minimum_required(VERSION 3.25)

# Objects that tell their callers with an error of their own that they are gone: their callers may
# outlive them and must hear of it, so their coroutines stay plain tasks.
set(reports_its_own_end NativeCommunityClient TurnstileChallenge)

file(GLOB_RECURSE app_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h)
list(SORT app_files)

# The Q_OBJECT classes: the last class opened before each Q_OBJECT line.
set(object_classes "")
foreach(file ${app_files})
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^(class |struct |[ \t]*Q_OBJECT)")
  set(current "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(class|struct) ([A-Za-z_0-9]+)")
      set(current ${CMAKE_MATCH_2})
    elseif(NOT current STREQUAL "")
      list(APPEND object_classes ${current})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES object_classes)
list(REMOVE_ITEM object_classes ${reports_its_own_end})

set(failures "")
foreach(file ${app_files})
  file(STRINGS ${SOURCE_DIR}/${file} lines)
  set(number 0)
  set(inside "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # A definition out of the class: `QCoro::Task<…> Class::member(`.
    if(line MATCHES "QCoro::Task<.*> ([A-Za-z_0-9]+)::([A-Za-z_0-9]+)\\(")
      if(CMAKE_MATCH_1 IN_LIST object_classes)
        string(APPEND failures "${file}:${number}: ${CMAKE_MATCH_1}::${CMAKE_MATCH_2} is a QObject's coroutine: return toolkit::ObjectTask\n")
      endif()
    endif()
    # A declaration inside the class: members of a Q_OBJECT class until its closing brace.
    if(line MATCHES "^(class|struct) ([A-Za-z_0-9]+)[^;]*$")
      set(inside ${CMAKE_MATCH_2})
    elseif(line MATCHES "^};")
      set(inside "")
    elseif(NOT inside STREQUAL "" AND inside IN_LIST object_classes
           AND line MATCHES "^[ \t]+(virtual )?(static )?QCoro::Task<.*> ([A-Za-z_0-9]+)\\(")
      set(member ${CMAKE_MATCH_3})
      if(NOT line MATCHES "^[ \t]+static ")
        string(APPEND failures "${file}:${number}: ${inside}::${member} is a QObject's coroutine: return toolkit::ObjectTask\n")
      endif()
    endif()
    # A lambda that captures `this` and is itself a coroutine: nothing guards its awaits.
    if(line MATCHES "\\[[^]]*this[^]]*\\][^{;]*->[ \t]*QCoro::Task")
      string(APPEND failures "${file}:${number}: a coroutine lambda captures this: make it a member ObjectTask\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Coroutines of the App that can outlive their object:\n${failures}")
endif()
