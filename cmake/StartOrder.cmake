# The functions a game's start runs and the zero-filled, initialised and
# read-only variables it touches (cmake/start-order.txt, written by
# scripts/start-order) go side by side at the head of the executables' code,
# zero-filled and initialised data, the read-only ones right after that code
# (with the code the loader runs at exit): a start then touches a few
# neighbouring pages of each, where otherwise it touches scattered pages over
# megabytes, each first touch a fault to the kernel, and the first touch in
# each two megabytes of the address space costs it a page of its page
# tables. Every function and variable is compiled into a section of its own,
# named after it, for the linker to place; the script below adds one output
# section ahead of each of the ordinary ones (the read-only one ahead of the
# code after the start's) that take the listed ones in order. A name the list
# holds and the program no longer has matches nothing.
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
file(CONFIGURE OUTPUT ${QZ_START_ORDER_SCRIPT} CONTENT
     "SECTIONS\n{\n  .text.start : {\n${qz_code}    KEEP (*(SORT_NONE(.fini)))\n  }\n}\nINSERT BEFORE .text;\n\nSECTIONS\n{\n  .rodata.start : {\n${qz_constants}  }\n}\nINSERT BEFORE .text;\n\nSECTIONS\n{\n  .data.start : {\n${qz_data}  }\n}\nINSERT BEFORE .data;\n\nSECTIONS\n{\n  .bss.start (NOLOAD) : {\n    PROVIDE_HIDDEN(qz_start_zeroes = .);\n${qz_zeroes}  }\n}\nINSERT BEFORE .bss;\n" @ONLY)

function(qz_start_order target)
  # The map tells scripts/start-order where the link put what a start reads.
  target_link_options(${target} PRIVATE -Wl,-T,${QZ_START_ORDER_SCRIPT} -Wl,-Map=$<TARGET_FILE:${target}>.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QZ_START_ORDER_SCRIPT})
endfunction()
