# Writes the man page (section 1) from the text of `talvex -h`, so that the
# page and the help screen cannot tell different stories:
#   cmake -DTALVEX=path/to/talvex -DVERSION=4.2 -DOUTPUT=talvex.1 -P man_page.cmake
# NAME comes from the banner's title, SYNOPSIS from its line, DESCRIPTION from
# the text beside the banner's figure; the rest of the screen follows as
# written, line for line, in OPTIONS (up to the example matrix file) and
# EXAMPLES. Change the text in src/control/help.cpp, never here.

foreach(var TALVEX VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${TALVEX} -h OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TALVEX} -h exited with ${rc}")
endif()

# Escapes text for roff: backslashes, minus signs (so that options copied from
# the page are typed with ASCII hyphens), and a dot or quote that would start
# a line as a request.
function(roff_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The banner ends where the synopsis starts.
string(FIND "${help}" "\nSYNOPSIS" synopsis_at)
if(synopsis_at LESS 0)
  message(FATAL_ERROR "talvex -h shows no SYNOPSIS line")
endif()
string(SUBSTRING "${help}" 0 ${synopsis_at} banner)
math(EXPR synopsis_at "${synopsis_at} + 1")
string(SUBSTRING "${help}" ${synopsis_at} -1 body)
string(FIND "${body}" "\n" line_end)
string(SUBSTRING "${body}" 0 ${line_end} synopsis)
string(REGEX REPLACE "^SYNOPSIS *: *" "" synopsis "${synopsis}")
math(EXPR line_end "${line_end} + 1")
string(SUBSTRING "${body}" ${line_end} -1 body)
string(REGEX REPLACE "^\n+" "" body "${body}")

# The banner's text column starts where its title does, beside the figure:
# the title, the last change and the description. (The banner holds no ';';
# its backslashes, which would escape the list separators, are figure only.)
if(NOT banner MATCHES "\n([^\n]*  )[A-Z]+ : ")
  message(FATAL_ERROR "talvex -h shows no title beside its figure")
endif()
string(LENGTH "${CMAKE_MATCH_1}" column)
set(title "")
set(last_modified "")
set(description "")
set(in_description FALSE)
string(REPLACE "\\" "/" banner_lines "${banner}")
string(REPLACE "\n" ";" banner_lines "${banner_lines}")
foreach(line IN LISTS banner_lines)
  string(LENGTH "${line}" length)
  set(text "")
  if(length GREATER column)
    string(SUBSTRING "${line}" ${column} -1 text)
    string(STRIP "${text}" text)
  endif()
  if(text STREQUAL "")
    set(in_description FALSE)
  elseif(text MATCHES "^[A-Z]+ : (.*)$")
    set(title "${CMAKE_MATCH_1}")
  elseif(text MATCHES "^Last Modified (.*)$")
    set(last_modified "${CMAKE_MATCH_1}")
  elseif(text MATCHES "^DESCRIPTION: *(.*)$")
    set(description "${CMAKE_MATCH_1}\n")
    set(in_description TRUE)
  elseif(in_description)
    string(APPEND description "${text}\n")
  endif()
endforeach()
if(description STREQUAL "")
  message(FATAL_ERROR "talvex -h shows no description beside its figure")
endif()

# OPTIONS up to the example matrix file, EXAMPLES from there on.
string(FIND "${body}" "\nExample of ncs.def:" examples_at)
if(examples_at LESS 0)
  set(options "${body}")
  set(examples "")
else()
  string(SUBSTRING "${body}" 0 ${examples_at} options)
  math(EXPR examples_at "${examples_at} + 1")
  string(SUBSTRING "${body}" ${examples_at} -1 examples)
endif()

string(TOLOWER "${title}" title)
foreach(part title synopsis description options examples last_modified)
  roff_escape(${part} "${${part}}")
endforeach()

set(page ".\\\" Made from `talvex -h` by cmake/man_page.cmake: change src/control/help.cpp, not this page.\n")
string(APPEND page ".TH TALVEX 1 \"${last_modified}\" \"talvex ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\ntalvex \\- ${title}\n")
string(APPEND page ".SH SYNOPSIS\n.nf\n${synopsis}\n.fi\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${description}.fi\n")
string(APPEND page ".SH OPTIONS\n.nf\n${options}.fi\n")
if(NOT examples STREQUAL "")
  string(APPEND page ".SH EXAMPLES\n.nf\n${examples}.fi\n")
endif()
file(WRITE "${OUTPUT}" "${page}")
