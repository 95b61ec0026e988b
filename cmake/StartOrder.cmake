# The functions a game's start runs (cmake/start-order.txt, written by
# scripts/start-order) go side by side at the head of the executables' code:
# a start then reads a few neighbouring pages of code, where otherwise it
# reads scattered pages over megabytes of it, each read a fault to the kernel.
# Every function is compiled into a section of its own, named after it, for
# the linker to place; the script below adds one output section ahead of the
# ordinary code that takes the listed ones in order. A name the list holds and
# the code no longer has matches nothing.
add_compile_options(-ffunction-sections)

set(QZ_START_ORDER_LIST ${PROJECT_SOURCE_DIR}/cmake/start-order.txt)
set(QZ_START_ORDER_SCRIPT ${PROJECT_BINARY_DIR}/start-order.ld)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QZ_START_ORDER_LIST})
file(STRINGS ${QZ_START_ORDER_LIST} qz_start_functions)
set(qz_script "SECTIONS\n{\n  .text.start : {\n")
foreach(name IN LISTS qz_start_functions)
  string(APPEND qz_script "    *(.text.${name})\n")
endforeach()
string(APPEND qz_script "  }\n}\nINSERT BEFORE .text;\n")
file(CONFIGURE OUTPUT ${QZ_START_ORDER_SCRIPT} CONTENT "${qz_script}" @ONLY)

function(qz_start_order target)
  target_link_options(${target} PRIVATE -Wl,-T,${QZ_START_ORDER_SCRIPT})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QZ_START_ORDER_SCRIPT})
endfunction()
