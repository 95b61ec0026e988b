# Writes a C++ source holding the built-in image table: a u32 count, count
# pairs {u32 size, u32 offset}, then the PNG files image0.png ... in order;
# and beside it each image's width and height, read from its PNG header (a
# start that only asks an image's size then reads nothing of the table).
#   cmake -DIMAGES=<folder> -DCOUNT=<n> -DOUT=<file.cpp> -P EmbedImages.cmake
set(header "")
set(body "")
set(sizes "")
math(EXPR offset "4 + ${COUNT} * 8")
math(EXPR last "${COUNT} - 1")
function(u32_hex value out)
  set(bytes "")
  foreach(shift 0 8 16 24)
    math(EXPR b "(${value} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND bytes "${b},")
  endforeach()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()
u32_hex(${COUNT} table)
foreach(i RANGE ${last})
  file(SIZE "${IMAGES}/image${i}.png" size)
  u32_hex(${size} s)
  u32_hex(${offset} o)
  string(APPEND table "${s}${o}")
  math(EXPR offset "${offset} + ${size}")
  file(READ "${IMAGES}/image${i}.png" hex HEX)
  # The header's IHDR chunk: width and height, big-endian, at bytes 16 and 20.
  string(SUBSTRING "${hex}" 24 8 chunk)
  if(NOT chunk STREQUAL "49484452")
    message(FATAL_ERROR "image${i}.png does not start with a PNG header")
  endif()
  string(SUBSTRING "${hex}" 32 8 width)
  string(SUBSTRING "${hex}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  string(APPEND sizes "{${width}, ${height}},")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "${hex}\n")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from src/gfx/builtin_images by cmake/EmbedImages.cmake.\n"
  "#include \"gfx/builtin_images.h\"\n\nnamespace {\nconst unsigned char kBuiltinImageData[] = {\n${table}\n${body}};\n}  // namespace\n\n"
  "const uint8_t* BuiltinImages_Table() { return kBuiltinImageData; }\nsize_t BuiltinImages_TableSize() { return sizeof kBuiltinImageData; }\n"
  "const BuiltinImageSize kBuiltinImageSizes[kBuiltinImageCount] = {${sizes}};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
