# The functions a game's start runs and the zero-filled, initialised and
# read-only variables it touches (cmake/start-order.txt, written by
# scripts/start-order) go side by side at the head of the executables' code,
# with the code the loader runs at exit ahead of them and the read-only ones
# ahead of the code, and then all the written data (the zero-filled and
# initialised ones the start touches at its head), ahead of the rest of the code: a start then
# touches a few neighbouring pages of each in one span of the address space,
# where otherwise it touches scattered pages over megabytes, each first touch
# a fault to the kernel, and the first touch in each two megabytes costs it a
# page of its page tables. Every function and variable is compiled into a
# section of its own, named after it, for the linker to place; the link
# script below is the linker's own, so rearranged, with one output section
# that takes the listed ones in order ahead of each of the ordinary ones. A
# name the list holds and the program no longer has matches nothing.
add_compile_options(-ffunction-sections -fdata-sections)

set(QZ_START_ORDER_LIST ${PROJECT_SOURCE_DIR}/cmake/start-order.txt)
set(QZ_START_ORDER_SCRIPT ${PROJECT_BINARY_DIR}/start-order.ld)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QZ_START_ORDER_LIST})
file(STRINGS ${QZ_START_ORDER_LIST} qz_start_sections)
set(qz_code "")
set(qz_zeroes "")
set(qz_data "")
set(qz_constants "")
foreach(section IN LISTS qz_start_sections)
  if(section STREQUAL "# large variables")
    # The variables before the mark are small and a start touches them
    # whole; of the larger ones after it, a part. The zero-filled ones
    # before it are backed in one call as the program starts
    # (qz_start_zeroes to qz_start_zeroes_end).
    string(APPEND qz_zeroes "    PROVIDE_HIDDEN(qz_start_zeroes_end = .);\n")
  elseif(section MATCHES "^(\\.text[^ ]*) (.+)$")
    # A piece without a name of its own, named with the file it is in.
    string(APPEND qz_code "    ${CMAKE_MATCH_2}(${CMAKE_MATCH_1})\n")
  elseif(section MATCHES "^\\.text\\.")
    string(APPEND qz_code "    *(${section})\n")
  elseif(section MATCHES "^\\.bss\\.")
    string(APPEND qz_zeroes "    *(${section})\n")
  elseif(section MATCHES "^\\.data\\.")
    string(APPEND qz_data "    *(${section})\n")
  elseif(section MATCHES "^\\.rodata\\.")
    string(APPEND qz_constants "    *(${section})\n")
  endif()
endforeach()
# The linker's default script for these executables, read from the linker,
# with the written data (from the start of the data segment to its end) moved
# ahead of the ordinary code: the loader writes the tables of addresses there
# at every start, so that data is touched whatever a game runs.
set(qz_probe ${PROJECT_BINARY_DIR}/qz_link_probe.cpp)
file(WRITE ${qz_probe} "int main() { return 0; }\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${qz_probe} -o ${PROJECT_BINARY_DIR}/qz_link_probe -Wl,--verbose
                OUTPUT_VARIABLE qz_link_verbose ERROR_QUIET RESULT_VARIABLE qz_probe_failed)
# (The script is printed between two lines of "=".)
set(qz_rule "==================================================")
string(LENGTH "${qz_rule}" qz_rule_length)
string(FIND "${qz_link_verbose}" "${qz_rule}" qz_at)
if(qz_probe_failed OR qz_at LESS 0)
  message(FATAL_ERROR "The linker's default script could not be read")
endif()
math(EXPR qz_at "${qz_at} + ${qz_rule_length}")
string(SUBSTRING "${qz_link_verbose}" ${qz_at} -1 qz_script)
string(FIND "${qz_script}" "${qz_rule}" qz_at)
string(SUBSTRING "${qz_script}" 0 ${qz_at} qz_script)
set(qz_data_end_line "  . = DATA_SEGMENT_END (.);")
string(LENGTH "${qz_data_end_line}" qz_data_end_length)
string(FIND "${qz_script}" "  . = DATA_SEGMENT_ALIGN" qz_data_begin)
string(FIND "${qz_script}" "${qz_data_end_line}" qz_data_end)
string(FIND "${qz_script}" "  .text           :" qz_text)
if(qz_data_begin LESS 0 OR qz_data_end LESS qz_data_begin OR qz_text LESS 0 OR qz_text GREATER qz_data_begin)
  message(FATAL_ERROR "The linker's default script has an unexpected layout")
endif()
math(EXPR qz_data_end "${qz_data_end} + ${qz_data_end_length}")
math(EXPR qz_data_length "${qz_data_end} - ${qz_data_begin}")
string(SUBSTRING "${qz_script}" 0 ${qz_text} qz_head)
math(EXPR qz_cold_length "${qz_data_begin} - ${qz_text}")
string(SUBSTRING "${qz_script}" ${qz_text} ${qz_cold_length} qz_cold)
string(SUBSTRING "${qz_script}" ${qz_data_begin} ${qz_data_length} qz_data_block)
string(SUBSTRING "${qz_script}" ${qz_data_end} -1 qz_tail)
set(qz_ordinary_data "${qz_data_block}")
# Ahead of the start's initialised data go the variables that hold addresses
# (the compiler's .data.rel sections, not the read-only ones, and the few
# pieces named plain .data), which the loader writes at every start, and
# ahead of its zero-filled ones the copies of the C library's variables that
# the loader makes (.dynbss) and the flag the exit code sets: a few pages
# written in all, where they were spread over the whole of the data.
string(REPLACE "  .data           :"
               "  .data.start : {\n    *(.data.rel.local .data.rel.local.* .data.rel .data.rel.[!r]* .data)\n${qz_data}  }\n  .data           :"
               qz_data_block "${qz_data_block}")
string(REPLACE "  .bss            :"
               "  .bss.start (NOLOAD) : {\n    *(.dynbss)\n    *crtbegin*.o(.bss .bss.*)\n    PROVIDE_HIDDEN(qz_start_zeroes = .);\n${qz_zeroes}  }\n  .bss            :"
               qz_data_block "${qz_data_block}")
string(FIND "${qz_data_block}" ".bss.start" qz_at)
if(qz_data_block STREQUAL qz_ordinary_data OR qz_at LESS 0)
  message(FATAL_ERROR "The linker's default script has an unexpected layout")
endif()
# The read-only variables go with the loader's tables, in the segment ahead of
# the code, which the loader reads at every start: one mapping, whatever page
# the code ends on (after the code they shared its mapping only when they
# began within its last page).
set(qz_code_begin "  . = ALIGN(CONSTANT (MAXPAGESIZE));\n  .init           :")
string(FIND "${qz_head}" "${qz_code_begin}" qz_at)
if(qz_at LESS 0)
  message(FATAL_ERROR "The linker's default script has an unexpected layout")
endif()
string(REPLACE "${qz_code_begin}" "  .rodata.start : {\n${qz_constants}  }\n${qz_code_begin}" qz_head "${qz_head}")
file(CONFIGURE OUTPUT ${QZ_START_ORDER_SCRIPT} CONTENT
     "${qz_head}  .text.start : {\n    KEEP (*(SORT_NONE(.fini)))\n${qz_code}  }\n${qz_data_block}\n  . = ALIGN(CONSTANT (MAXPAGESIZE));\n${qz_cold}${qz_tail}" @ONLY)

function(qz_start_order target)
  # The map tells scripts/start-order where the link put what a start reads.
  target_link_options(${target} PRIVATE -Wl,-T,${QZ_START_ORDER_SCRIPT} -Wl,-Map=$<TARGET_FILE:${target}>.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QZ_START_ORDER_SCRIPT})
endfunction()
