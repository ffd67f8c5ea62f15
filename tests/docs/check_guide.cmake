cmake_minimum_required(VERSION 3.25)
# Checks that every cpp and cmake block of the module guide stands word for word in the example
# sources or the files TESTED, which the build compiles, so that the guide's examples compile too;
# and that every block of its chapter CHAPTER stands in one of the files TESTED, tests that the
# suite builds and runs.
# And that the blocks use only names of the installed SDK or names that a block of the guide
# declares: a name that the example sources declare at namespace scope (a module's own function,
# class or constant) is used only where the guide shows its declaration, and no free function or
# other name declared at namespace scope shares a service's name of the object manager.
# Arguments: GUIDE (the guide's file), EXAMPLES (the examples folder), CHAPTER (a heading line),
# TESTED (file names separated by "|"), SDK_HEADERS (the installed headers, separated by "|"),
# SERVICES (the header of the service table).
file(READ "${GUIDE}" guide)

# The text of the files given, one after the other.
function(read_sources out)
  set(sources "")
  foreach(file IN LISTS ARGN)
    file(READ "${file}" content)
    string(APPEND sources "${content}\n")
  endforeach()
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

# Counts the cpp and cmake blocks of text into <out>_blocks and collects those that sources lacks
# into <out>_missing; the cpp blocks' text goes into <out>_cpp.
function(check_blocks out text sources)
  set(blocks 0)
  set(cpp "")
  set(missing "")
  while(TRUE)
    string(FIND "${text}" "```cpp\n" cpp_at)
    string(FIND "${text}" "```cmake\n" cmake_at)
    if(cpp_at EQUAL -1 AND cmake_at EQUAL -1)
      break()
    endif()
    if(cmake_at EQUAL -1 OR (NOT cpp_at EQUAL -1 AND cpp_at LESS cmake_at))
      math(EXPR start "${cpp_at} + 7")
    set(is_cpp TRUE)
    else()
      math(EXPR start "${cmake_at} + 9")
      set(is_cpp FALSE)
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "```" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "a code block of the guide is not closed")
    endif()
    string(SUBSTRING "${text}" 0 ${end} block)
    if(is_cpp)
      string(APPEND cpp "${block}\n")
    endif()
    string(SUBSTRING "${text}" ${end} -1 text)
    string(SUBSTRING "${text}" 3 -1 text)
    math(EXPR blocks "${blocks} + 1")
    string(FIND "${sources}" "${block}" found)
    if(found EQUAL -1)
      string(APPEND missing "----\n${block}")
    endif()
  endwhile()
  set(${out}_blocks ${blocks} PARENT_SCOPE)
  set(${out}_missing "${missing}" PARENT_SCOPE)
  set(${out}_cpp "${cpp}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" tested "${TESTED}")
file(GLOB_RECURSE files "${EXAMPLES}/*.cpp" "${EXAMPLES}/*.h" "${EXAMPLES}/*CMakeLists.txt")
read_sources(sources ${files} ${tested})
# Fails unless check_blocks found blocks under <out> and none missing: what names the part of the
# guide, where the sources the blocks must stand in.
macro(require_blocks out what where)
  if(${out}_blocks EQUAL 0)
    message(FATAL_ERROR "${what} has no code blocks")
  endif()
  if(NOT ${out}_missing STREQUAL "")
    message(FATAL_ERROR "blocks of ${what} that ${where} do not hold:\n${${out}_missing}")
  endif()
  message(STATUS "all ${${out}_blocks} code blocks of ${what} stand in ${where}")
endmacro()

check_blocks(all "${guide}" "${sources}")
require_blocks(all "the guide" "the example sources")

string(FIND "${guide}" "${CHAPTER}\n" chapter_at)
if(chapter_at EQUAL -1)
  message(FATAL_ERROR "the guide has no chapter \"${CHAPTER}\"")
endif()
string(SUBSTRING "${guide}" ${chapter_at} -1 chapter)
string(LENGTH "${CHAPTER}\n" heading_length)
string(SUBSTRING "${chapter}" ${heading_length} -1 chapter)
string(FIND "${chapter}" "\n## " next_at)
if(NOT next_at EQUAL -1)
  string(SUBSTRING "${chapter}" 0 ${next_at} chapter)
endif()
read_sources(tested_sources ${tested})
check_blocks(chapter "${chapter}" "${tested_sources}")
require_blocks(chapter "\"${CHAPTER}\"" "the tests that the suite runs")

# ---- Names --------------------------------------------------------------------------------------

# The code of C++ text: comments, literals, preprocessor lines and specifiers gone, a std:: name as
# the one word std_name, every member reached through "." or "->" gone (its object is what is
# checked), and brackets as parentheses (a "[" would join CMake's list items).
function(code_of out text)
  string(REGEX REPLACE "(^|\n) *//[^\n]*" "\\1" text "${text}")  # whole comment lines first: they may quote
  string(REGEX REPLACE "'(\\\\.|[^'\\\\])'" " " text "${text}")
  string(REGEX REPLACE "\"(\\\\.|[^\"\\\\])*\"" " " text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "(^|\n)#[^\n]*" "\\1" text "${text}")
  string(REGEX REPLACE "std::[A-Za-z0-9_:]*" "std_name" text "${text}")
  string(REGEX REPLACE "(\\.|->) *[A-Za-z_][A-Za-z0-9_]*" " " text "${text}")
  foreach(twice 1 2)
    string(REGEX REPLACE "(^|[^A-Za-z0-9_])(const|static|constexpr|inline|virtual|mutable) +" "\\1" text "${text}")
  endforeach()
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(not_names return else throw new delete case goto public private protected template namespace
    extern static_assert typedef final override const static constexpr)

# The names that the code's lines starting in the first column declare (at namespace scope, as the
# sources are laid out): a line cut before its first "(", "=", "{", ";", "[", " :" or " final"
# ends in the name it declares.
function(outer_names out code)
  string(REPLACE ";" " " code "${code}")
  string(REPLACE "\n" ";" lines "${code}")
  set(names "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[A-Za-z_]" OR line MATCHES "^(namespace|extern|template|using namespace)")
      continue()
    endif()
    string(REGEX REPLACE "( final| :[^:]| *[(={]).*" "" line "${line}")
    string(STRIP "${line}" line)
    string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*$" name "${line}")
    if(name AND NOT name IN_LIST not_names AND NOT name MATCHES "^[A-Z0-9_]+$")  # no macros
      list(APPEND names "${name}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The names that the code declares anywhere: each word that follows a type (a word, maybe with
# template arguments, "*" or "&").
function(declared_names out code)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_:]*(<[^<>;(){}]*>)?[*&]*[ ]+[*&]*[A-Za-z_][A-Za-z0-9_]*" pairs "${code}")
  set(names "")
  foreach(pair IN LISTS pairs)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_:]*" first "${pair}")
    string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*$" name "${pair}")
    if(NOT first IN_LIST not_names)
      list(APPEND names "${name}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" sdk_headers "${SDK_HEADERS}")
read_sources(sdk_text ${sdk_headers})
code_of(sdk_code "${sdk_text}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" sdk_names "${sdk_code}")
list(REMOVE_DUPLICATES sdk_names)

file(READ "${SERVICES}" services_text)
string(REGEX REPLACE "//[^\n]*" "" services_text "${services_text}")
string(REGEX MATCHALL "virtual [^;(]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\(" services "${services_text}")
list(TRANSFORM services REPLACE ".*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\($" "\\1")
list(REMOVE_ITEM services dispatch)  # also the objects' own operation, which the guide calls unqualified
if(NOT services)
  message(FATAL_ERROR "${SERVICES} declares no services")
endif()

code_of(guide_code "${all_cpp}")
outer_names(guide_outer "${guide_code}")
declared_names(guide_declared "${guide_code}")
list(APPEND guide_declared ${guide_outer})
set(cpp_files ${files} ${tested})
list(FILTER cpp_files INCLUDE REGEX "\\.(cpp|h)$")
read_sources(example_text ${cpp_files})
code_of(example_code "${example_text}")
outer_names(example_outer "${example_code}")
list(REMOVE_DUPLICATES example_outer)

set(faults "")
foreach(name IN LISTS example_outer guide_outer)
  if(name IN_LIST services)
    string(APPEND faults "  ${name}: a name at namespace scope that is also a service of the object manager\n")
  endif()
endforeach()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" used "${guide_code}")
list(REMOVE_DUPLICATES used)
foreach(name IN LISTS used)
  if(name IN_LIST example_outer AND NOT name IN_LIST sdk_names AND NOT name IN_LIST guide_declared)
    string(APPEND faults "  ${name}: the examples' own, and no block of the guide declares it\n")
  endif()
endforeach()
list(REMOVE_DUPLICATES faults)
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "the guide's blocks use names that are neither the installed SDK's nor shown:\n${faults}")
endif()
list(LENGTH used used_count)
message(STATUS "the ${used_count} names of the guide's blocks are the installed SDK's or shown in the guide")
