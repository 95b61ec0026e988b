# Finds the Debian packages the run-time builds against. Each miss stops the
# configure step with the name of the package that scripts/deps installs.
find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package 'pkg-config' (scripts/deps does)")
endif()

find_package(Threads REQUIRED)

# qz_require_pkg(<target-name> <pkg-config module> <debian package>)
function(qz_require_pkg name module debian)
  pkg_check_modules(${name} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package '${debian}' (scripts/deps does)")
  endif()
endfunction()

# Window, graphics device and images.
qz_require_pkg(SDL2 sdl2 libsdl2-dev)
# Display errors that must not end the game (platform/x_connection.h).
qz_require_pkg(X11 x11 libx11-dev)
qz_require_pkg(EGL egl libegl-dev)
qz_require_pkg(GLHEADERS gl libgl-dev)
qz_require_pkg(PNG libpng libpng-dev)
# JPEG (libjpeg-turbo's libjpeg 6.2 interface) and GIF (giflib 5.2) images that
# games add at run time.
qz_require_pkg(JPEG libjpeg libjpeg62-turbo-dev)
qz_require_pkg(GIF libgif libgif-dev)
# The image files that the decoders of our own do not read: SDL2_image for
# BMP (palettes of 1 and 4 bits, 16 bits a pixel, bit fields, RLE), TGA and
# PNM files, opened with the first such image (platform/image_library.h), as
# it brings SDL; stb_image for Radiance HDR files.
qz_require_pkg(SDL2IMAGE SDL2_image libsdl2-image-dev)
qz_require_pkg(STB stb libstb-dev)
# TrueType fonts added at run time.
qz_require_pkg(FREETYPE freetype2 libfreetype-dev)

# Compressed blocks of memory streams.
qz_require_pkg(ZLIB zlib zlib1g-dev)

# JSON text (json_encode, json_decode, secure maps; the game data tools) and
# zip archives (zip_unzip).
qz_require_pkg(JSONC json-c libjson-c-dev)
qz_require_pkg(LIBZIP libzip libzip-dev)

# Audio: OpenAL Soft for output and capture, freealut (start-up of the device
# and context), Tremor (integer Ogg Vorbis decoding) over libogg, and libmpg123
# (MP3 music behind the media-control layer).
qz_require_pkg(OPENAL openal libopenal-dev)
qz_require_pkg(FREEALUT freealut libalut-dev)
qz_require_pkg(OGG ogg libogg-dev)
qz_require_pkg(TREMOR vorbisidec libvorbisidec-dev)
qz_require_pkg(MPG123 libmpg123 libmpg123-dev)
# HTTP and HTTPS requests (http_get and the rest), behind the platform layer.
qz_require_pkg(CURL libcurl libcurl4-openssl-dev)
# Calls into the game's extension libraries, whose shapes are known only at
# run time (behind the platform layer).
qz_require_pkg(FFI libffi libffi-dev)
# Unicode properties: white space and case of the script object runtime.
qz_require_pkg(UTF8PROC libutf8proc libutf8proc-dev)

# The rigid-body engine under the physics wrapper (Box2D 2.4). Only src/physics
# (and the physics benchmark's bare engine run) see its headers.
qz_require_pkg(BOX2D box2d libbox2d-dev)

# The game's HLSL shaders: glslang (HLSL to SPIR-V; its pkg-config module
# "spirv" brings glslang and SPIRV-Tools) and SPIRV-Cross's C interface
# (SPIR-V to GLSL 330). Only platform/shader_compiler.cpp sees their headers.
qz_require_pkg(GLSLANG spirv glslang-dev)
find_library(QZ_GLSLANG_LIMITS glslang-default-resource-limits)
if(NOT QZ_GLSLANG_LIMITS)
  message(FATAL_ERROR "glslang-default-resource-limits not found: install the Debian package 'glslang-dev' (scripts/deps does)")
endif()
qz_require_pkg(SPIRVCROSS spirv-cross-c-shared libspirv-cross-c-shared-dev)

# The x86-64 assembler under the virtual machine's native code for hot loops
# (only the files of src/vm/jit/ see its headers).
find_package(asmjit CONFIG QUIET)
if(NOT TARGET asmjit::asmjit)
  message(FATAL_ERROR "asmjit not found: install the Debian package 'libasmjit-dev' (scripts/deps does)")
endif()
